// The WebAssembly engine as a GUI meets it under Node.js: `node brantoxel.js`
// as a child process, lines to its standard input, lines back from its
// standard output. Waits are bounded only to end a hung engine, never to
// time it: a loaded machine may take many times the usual time.
import {spawn} from 'node:child_process';
import {existsSync} from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repository = path.resolve(here, '../..');
export const engineScript = process.env.BRANTOXEL_WASM_ENGINE ?? path.join(repository, 'build-wasm/brantoxel.js');
if (!existsSync(engineScript)) throw new Error(`${engineScript} not found: run make wasm first`);

export const HangMs = 120_000;

export class EngineProcess {
  constructor(args = []) {
    this.child = spawn(process.execPath, [engineScript, ...args], {stdio: ['pipe', 'pipe', 'pipe']});
    // An engine left running by a failed test must not outlive the run.
    const child = this.child;
    process.once('exit', () => child.exitCode === null && child.kill());
    this.lines = [];
    this.waiters = [];
    this.errors = '';
    let partial = '';
    this.child.stdout.setEncoding('utf8');
    this.child.stdout.on('data', (chunk) => {
      const parts = (partial + chunk).split('\n');
      partial = parts.pop();
      for (const line of parts) this.lines.push(line);
      this.wake();
    });
    this.child.stderr.setEncoding('utf8');
    this.child.stderr.on('data', (chunk) => (this.errors += chunk));
    this.exited = new Promise((resolve) => this.child.on('exit', (code) => {
      this.ended = true;
      this.wake();
      resolve(code);
    }));
  }

  wake() {
    for (const waiter of this.waiters.splice(0)) waiter();
  }

  send(line) {
    this.child.stdin.write(line + '\n');
  }

  closeInput() {
    this.child.stdin.end();
  }

  // Lines up to and including the first that `matches` accepts (a string is
  // a line's start); rejects when the engine ends or hangs first.
  async readUntil(matches, timeoutMs = HangMs) {
    const accept = typeof matches === 'string' ? (line) => line.startsWith(matches) : matches;
    const deadline = Date.now() + timeoutMs;
    const taken = [];
    for (;;) {
      while (this.lines.length) {
        const line = this.lines.shift();
        taken.push(line);
        if (accept(line)) return taken;
      }
      if (this.ended) throw new Error(`engine ended before the line; it said:\n${taken.join('\n')}\n${this.errors}`);
      const left = deadline - Date.now();
      if (left <= 0) throw new Error(`no such line after ${timeoutMs} ms; the engine said:\n${taken.join('\n')}`);
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, left);
        this.waiters.push(() => {
          clearTimeout(timer);
          resolve();
        });
      });
    }
  }

  // The legal moves of a position, from the engine's own perft.
  async legalMoves(position) {
    this.send(position);
    this.send('go perft 1');
    const lines = await this.readUntil('Nodes searched');
    return lines.filter((line) => /^[a-h][1-8][a-h][1-8][qrbn]?: 1$/.test(line)).map((line) => line.split(':')[0]);
  }

  async quit() {
    this.send('quit');
    return this.exited;
  }
}
