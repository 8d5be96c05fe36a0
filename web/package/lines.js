// The engine's side of a conversation in lines, whatever carries them (a
// child process's pipes under Node.js, a Web Worker's messages in a
// browser): listeners for every line, and waits for a line to come.
export class Engine {
  #listeners = new Set();
  #waiters = new Set();
  #send;
  #end;

  constructor(send, end) {
    this.#send = send;
    this.#end = end;
    this.ended = false;
    this.exited = new Promise((resolve) => (this.resolveExit = resolve));
  }

  // Called by the carrier with each line the engine prints.
  receive(line) {
    for (const listener of this.#listeners) listener(line);
    for (const waiter of this.#waiters) waiter.take(line);
  }

  // Called by the carrier when the engine has gone, with its exit status.
  finish(status) {
    if (this.ended) return;
    this.ended = true;
    for (const waiter of this.#waiters) waiter.fail(new Error(`the engine ended (status ${status})`));
    this.resolveExit(status);
  }

  send(line) {
    if (this.ended) throw new Error('the engine has ended');
    this.#send(String(line));
  }

  onLine(listener) {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  waitFor(match, timeoutMs = 0) {
    const accept = typeof match === 'string' ? (line) => line.startsWith(match)
                 : match instanceof RegExp ? (line) => match.test(line) : match;
    return new Promise((resolve, reject) => {
      const lines = [];
      let timer;
      const waiter = {
        take: (line) => {
          lines.push(line);
          if (!accept(line)) return;
          this.#waiters.delete(waiter);
          clearTimeout(timer);
          resolve(lines);
        },
        fail: (error) => {
          this.#waiters.delete(waiter);
          clearTimeout(timer);
          reject(error);
        },
      };
      if (this.ended) return reject(new Error('the engine has ended'));
      this.#waiters.add(waiter);
      if (timeoutMs > 0)
        timer = setTimeout(() => waiter.fail(new Error(`no matching line within ${timeoutMs} ms`)), timeoutMs);
    });
  }

  async quit() {
    if (!this.ended) this.send('quit');
    return this.exited;
  }

  terminate() {
    this.#end();
  }
}
