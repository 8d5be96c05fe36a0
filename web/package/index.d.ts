// The Brantoxel engine as WebAssembly, spoken to in UCI lines.

export interface Engine {
  /** True when the engine searches on threads of its own (Threads above 1 has effect). */
  readonly threads: boolean;
  /** True once the engine has ended (after "quit", an error, or terminate()). */
  readonly ended: boolean;
  /** Resolves with the exit status when the engine ends. */
  readonly exited: Promise<number | string | null>;
  /** Sends one UCI line ("uci", "position startpos moves e2e4", "go depth 12", "stop", ...). */
  send(line: string): void;
  /** Calls the listener with every line the engine prints; returns a function that removes it. */
  onLine(listener: (line: string) => void): () => void;
  /**
   * Resolves with the lines printed from now on, up to and including the first that matches
   * (a string matches a line's start); rejects when the engine ends first, or after timeoutMs
   * milliseconds when that is above 0.
   */
  waitFor(match: string | RegExp | ((line: string) => boolean), timeoutMs?: number): Promise<string[]>;
  /** Sends "quit" and resolves with the exit status. */
  quit(): Promise<number | string | null>;
  /** Ends the engine at once. */
  terminate(): void;
}

export interface EngineOptions {
  /** Node.js: the node program to run the engine with (default: the running one). */
  node?: string;
  /** Browser: whether to use the threaded build (default: when the page is cross-origin isolated). */
  threads?: boolean;
  /** Browser: the folder that holds engine/ (default: the package's own). */
  baseUrl?: string | URL;
}

/** Starts an engine; resolves once it has answered "isready". */
export function createEngine(options?: EngineOptions): Promise<Engine>;

/** Browser: whether this page may run the threaded build (it is cross-origin isolated). */
export function threadsAvailable(): boolean;
