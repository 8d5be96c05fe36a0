// The WebAssembly engine under Node.js, end to end through its standard
// input and output, as a GUI drives the native one.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {copyFileSync, mkdtempSync, readFileSync, readdirSync, rmSync} from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {test} from 'node:test';

import {EngineProcess, repository} from './engine_process.mjs';

const Fen = 'r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3';

test('identifies itself, answers uci and isready, and ends with quit', async () => {
  const engine = new EngineProcess();
  const [banner] = await engine.readUntil(() => true);
  assert.match(banner, /^Brantoxel \d{6} by the Brantoxel developers/);
  engine.send('uci');
  const listing = await engine.readUntil('uciok');
  assert.ok(listing.includes('option name Threads type spin default 1 min 1 max 512'), listing.join('\n'));
  engine.send('isready');
  await engine.readUntil('readyok');
  engine.send('compiler');
  const compiler = await engine.readUntil((line) => line.includes('level wasm'));
  assert.ok(compiler.some((line) => line.includes('on WebAssembly')), compiler.join('\n'));
  assert.equal(await engine.quit(), 0);
});

test('searches to a depth and plays a legal move', async () => {
  const engine = new EngineProcess();
  const legal = await engine.legalMoves(`position fen ${Fen}`);
  assert.equal(legal.length, 27);
  engine.send('go depth 10');
  const lines = await engine.readUntil('bestmove');
  assert.ok(lines.some((line) => /^info depth 10 .* pv /.test(line)), lines.join('\n'));
  const best = lines.at(-1).split(' ')[1];
  assert.ok(legal.includes(best), `${best} is not among ${legal}`);
  assert.equal(await engine.quit(), 0);
});

// A search that would never end by itself ends on stop; a hang is caught by
// the bound, which is far beyond what any load explains.
test('stop ends an infinite search with a best move', async () => {
  const engine = new EngineProcess();
  engine.send('position startpos moves e2e4');
  engine.send('go infinite');
  await engine.readUntil('info depth 5');
  const sent = Date.now();
  engine.send('stop');
  const lines = await engine.readUntil('bestmove', 10_000);
  assert.match(lines.at(-1), /^bestmove [a-h][1-8][a-h][1-8]/);
  console.log(`# stop answered in ${Date.now() - sent} ms`);
  assert.equal(await engine.quit(), 0);
});

test('bad input is answered or ignored and the engine goes on', async () => {
  const engine = new EngineProcess();
  const rows = [
    ['position fen garbage', 'info string Invalid FEN'],
    ['frobnicate', 'Unknown command: frobnicate'],
    ['setoption name Threads value many', null],
    ['position startpos moves e2e5', null],
    ['setoption name Hash value -5', null],
    ['position startpos moves e2e4 zzzz', null],
    ['\u00ff\u0000\u0007', null],
  ];
  for (const [line, reply] of rows) {
    engine.send(line);
    if (reply) await engine.readUntil(reply);
    engine.send('isready');
    await engine.readUntil('readyok');
  }
  engine.send('position startpos');
  engine.send('go depth 4');
  assert.match((await engine.readUntil('bestmove')).at(-1), /^bestmove /);
  assert.equal(await engine.quit(), 0);
});

test('the end of input ends the engine as quit does', async () => {
  const engine = new EngineProcess();
  engine.send('isready');
  engine.closeInput();
  await engine.readUntil('readyok');
  assert.equal(await engine.exited, 0);
});

// Each search thread is a worker of Node's, an operating-system thread of
// the engine's process.
test('Threads above one search on threads of their own', {skip: process.platform !== 'linux'}, async () => {
  const engine = new EngineProcess();
  const threadsNow = () => readdirSync(`/proc/${engine.child.pid}/task`).length;
  engine.send('position startpos');
  engine.send('go depth 6');
  await engine.readUntil('bestmove');
  const before = threadsNow();
  engine.send('setoption name Threads value 4');
  engine.send('go depth 12');
  const lines = await engine.readUntil('bestmove');
  assert.ok(threadsNow() >= before + 3, `${threadsNow()} threads, ${before} with one search thread`);
  const last = lines.filter((line) => line.startsWith('info depth')).at(-1);
  console.log(`# four threads: ${last}`);
  assert.equal(await engine.quit(), 0);
});

// WebAssembly's 4 GiB address space caps the table: a size beyond it is
// refused with a line of its own, and the engine searches on with the table
// it had.
test('Hash up to the memory limit, and beyond it an info string', async () => {
  const engine = new EngineProcess();
  engine.send('setoption name Hash value 1024');
  engine.send('isready');
  const accepted = await engine.readUntil('readyok');
  assert.ok(!accepted.some((line) => line.startsWith('info string Hash')), accepted.join('\n'));
  for (const size of [5000, 33554432]) {
    engine.send(`setoption name Hash value ${size}`);
    const [refusal] = await engine.readUntil('info string Hash');
    assert.match(refusal, new RegExp(`^info string Hash ${size} MB cannot be allocated .*stays at 1024 MB$`));
  }
  engine.send('position startpos');
  engine.send('go depth 8');
  assert.match((await engine.readUntil('bestmove')).at(-1), /^bestmove /);
  assert.equal(await engine.quit(), 0);
});

// The built-in network needs nothing from the user; EvalFile still reads a
// network from the host's files, here a copy under another name.
test('EvalFile loads a network file from the host', async () => {
  const folder = mkdtempSync(path.join(os.tmpdir(), 'brantoxel-wasm-'));
  try {
    const [builtIn] = readdirSync(path.join(repository, 'nets')).filter((name) => name.endsWith('.nnue'));
    const copy = path.join(folder, 'other.nnue');
    copyFileSync(path.join(repository, 'nets', builtIn), copy);
    const engine = new EngineProcess();
    engine.send('position startpos');
    engine.send('go depth 1');
    assert.ok((await engine.readUntil('bestmove')).includes(`info string NNUE evaluation using ${builtIn} enabled`));
    engine.send(`setoption name EvalFile value ${copy}`);
    engine.send('go depth 1');
    const lines = await engine.readUntil('bestmove');
    assert.ok(lines.includes(`info string NNUE evaluation using ${copy} enabled`), lines.join('\n'));
    // As natively, a search without the network asked for is refused and
    // the engine ends, saying why.
    engine.send('setoption name EvalFile value /no/such/network.nnue');
    engine.send('go depth 1');
    await engine.readUntil((line) => line.includes('/no/such/network.nnue was not loaded'));
    assert.equal(await engine.exited, 1);
  } finally {
    rmSync(folder, {recursive: true, force: true});
  }
});

// The build without threads (for pages without cross-origin isolation)
// searches on the command loop's own thread: the same search, so the same
// bench signature as the README's, and the command loop still answers
// between searches.
test('the build without threads searches the same', async () => {
  const single = path.join(repository, 'build-wasm-single/brantoxel-single.js');
  const expected = /Bench: (\d+)/.exec(readFileSync(path.join(repository, 'README.md'), 'utf8'))[1];
  const bench = spawnSync(process.execPath, [single, 'bench'], {encoding: 'utf8', timeout: 600_000});
  assert.equal(/Nodes searched\s*:\s*(\d+)/.exec(bench.stderr)?.[1], expected, bench.stderr);
  const session = spawnSync(process.execPath, [single], {
    encoding: 'utf8', timeout: 120_000,
    input: 'uci\nposition startpos moves e2e4\ngo depth 8\nisready\nsetoption name Threads value 2\ngo depth 6\nisready\n',
  });
  const lines = session.stdout.split('\n');
  assert.equal(lines.filter((line) => line === 'readyok').length, 2, session.stdout);
  assert.equal(lines.filter((line) => line.startsWith('bestmove ')).length, 2, session.stdout);
  assert.equal(session.status, 0);
});
