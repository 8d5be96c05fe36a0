// Under Node.js the engine is a program of its own, `node brantoxel.js`,
// run as a child process: its threads are Node's workers, and its standard
// input and output carry the lines, as for a native engine.
import {spawn} from 'node:child_process';
import {fileURLToPath} from 'node:url';

import {Engine} from './lines.js';

export const engineScript = fileURLToPath(new URL('./engine/brantoxel.js', import.meta.url));

export async function createEngine(options = {}) {
  const child = spawn(options.node ?? process.execPath, [engineScript], {stdio: ['pipe', 'pipe', 'inherit']});
  const engine = new Engine((line) => child.stdin.write(line + '\n'), () => child.kill());
  let partial = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => {
    const lines = (partial + chunk).split('\n');
    partial = lines.pop();
    for (const line of lines) engine.receive(line);
  });
  child.on('exit', (code, signal) => engine.finish(code ?? signal));
  child.stdin.on('error', () => {});
  engine.threads = true;
  engine.send('isready');
  await engine.waitFor('readyok');
  return engine;
}

// Node.js always has shared memory for the engine's threads.
export function threadsAvailable() {
  return true;
}
