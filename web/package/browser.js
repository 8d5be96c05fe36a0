// In a browser the engine runs in a Web Worker (engine-worker.js), one line
// per message each way. Its search threads share the worker's memory,
// which a page may have only when it is cross-origin isolated (served with
// Cross-Origin-Opener-Policy: same-origin and
// Cross-Origin-Embedder-Policy: require-corp). A page without isolation
// gets the one-thread build, whose search runs on the worker's own thread:
// there, a "stop" during a search ends the worker, the best move is the
// first move of the last principal variation it reported, and a new worker
// takes the options over.
import {Engine} from './lines.js';

export function threadsAvailable() {
  return typeof crossOriginIsolated !== 'undefined' && crossOriginIsolated && typeof SharedArrayBuffer === 'function';
}

export async function createEngine(options = {}) {
  const threads = options.threads ?? threadsAvailable();
  const base = options.baseUrl ?? new URL('./', import.meta.url);
  const workerUrl = new URL('engine/engine-worker.js', base);
  workerUrl.searchParams.set('engine', threads ? 'brantoxel.js' : 'brantoxel-single.js');
  return threads ? startThreaded(workerUrl) : startSingle(workerUrl);
}

function startWorker(url, onLine, onEnd) {
  const worker = new Worker(url);
  worker.onmessage = (event) => {
    if (typeof event.data === 'string') onLine(event.data);
    else if (event.data && event.data.exit !== undefined) onEnd(event.data.exit);
  };
  worker.onerror = (event) => {
    onLine(`info string engine error: ${event.message}`);
    onEnd(1);
  };
  return worker;
}

async function startThreaded(url) {
  let worker;
  const engine = new Engine((line) => worker.postMessage(line), () => {
    worker.terminate();
    engine.finish(null);
  });
  worker = startWorker(url, (line) => engine.receive(line), (status) => {
    worker.terminate();
    engine.finish(status);
  });
  engine.threads = true;
  engine.send('isready');
  await engine.waitFor('readyok');
  return engine;
}

// The one-thread engine cannot read a line while it searches. The options
// and the position are kept here, so that a stopped worker's successor
// starts where it left off.
async function startSingle(url) {
  let worker, searching = false, lastPv = null, position = null;
  const settings = new Map();
  let engine;
  const start = () => {
    worker = startWorker(url, (line) => {
      if (line.startsWith('info ') && / multipv 1 /.test(line + ' ') && line.includes(' pv ')) lastPv = line;
      if (line.startsWith('info ') && !line.includes(' multipv ') && line.includes(' pv ')) lastPv = line;
      if (line.startsWith('bestmove')) searching = false;
      engine.receive(line);
    }, (status) => {
      worker.terminate();
      engine.finish(status);
    });
    for (const line of settings.values()) worker.postMessage(line);
    if (position) worker.postMessage(position);
  };
  engine = new Engine((line) => {
    const word = line.trim().split(/\s+/)[0];
    if (word === 'stop' && searching) {
      const moves = lastPv ? lastPv.split(' pv ')[1].split(' ') : [];
      worker.terminate();
      searching = false;
      start();
      engine.receive(moves.length ? `bestmove ${moves[0]}${moves[1] ? ` ponder ${moves[1]}` : ''}` : 'bestmove 0000');
      return;
    }
    if (word === 'setoption') {
      const name = /^\s*setoption\s+name\s+(.*?)(\s+value\s|$)/i.exec(line)?.[1].toLowerCase();
      if (name && name !== 'threads') settings.set(name, line);
    }
    if (word === 'position') position = line;
    if (word === 'go') {
      searching = true;
      lastPv = null;
    }
    worker.postMessage(line);
  }, () => {
    worker.terminate();
    engine.finish(null);
  });
  start();
  engine.threads = false;
  engine.send('isready');
  await engine.waitFor('readyok');
  return engine;
}
