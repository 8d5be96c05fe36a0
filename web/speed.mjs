// Nodes per second of the WebAssembly engine under Node.js and in headless
// Chromium (the analysis page's engine object), on one thread and on four,
// against a native engine (by default the portable x86-64 build,
// build-portable/brantoxel) on the same positions: the default bench list
// with the network in every position. The runs take turns, round after
// round, so that a machine's changing load falls on every side alike; the
// table gives each side's median and range.
//   node web/speed.mjs [--rounds N] [--native PATH] [--depth D]
// (Needs make wasm and make portable, and playwright-core from web/test/.)
import {execFileSync, spawnSync} from 'node:child_process';
import {createRequire} from 'node:module';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {startServer} from './serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repository = path.resolve(here, '..');
const args = process.argv.slice(2);
const option = (name, fallback) => (args.includes(name) ? args[args.indexOf(name) + 1] : fallback);
const rounds = Number(option('--rounds', 3));
const depth = option('--depth', '13');
const native = option('--native', path.join(repository, 'build-portable/brantoxel'));
const wasm = path.join(repository, 'build-wasm/brantoxel.js');

const benchWords = (threads) => ['bench', '64', String(threads), depth, 'default', 'depth', 'NNUE'];
const npsOf = (text) => Number(/Nodes\/second\s*:\s*(\d+)/.exec(text)?.[1]);

function runProgram(command, threads) {
  const result = spawnSync(command[0], [...command.slice(1), ...benchWords(threads)], {encoding: 'utf8'});
  const nps = npsOf(result.stderr + result.stdout);
  if (!nps) throw new Error(`${command.join(' ')}: no Nodes/second in\n${result.stderr}`);
  return nps;
}

const require = createRequire(path.join(here, 'test/package.json'));
const {chromium} = require('playwright-core');
const server = await startServer({isolation: true});
const browser = await chromium.launch({
  executablePath: process.env.BRANTOXEL_CHROMIUM ??
    execFileSync('sh', ['-c', 'command -v chromium'], {encoding: 'utf8'}).trim(),
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
const page = await browser.newPage();
await page.goto(`http://127.0.0.1:${server.address().port}/`);
await page.waitForSelector('body[data-ready="true"]');

// The bench reports on standard error, which reaches the page as info strings.
async function runChromium(threads) {
  const lines = await page.evaluate(async (line) => {
    const seen = [];
    const stopListening = window.engine.onLine((l) => seen.push(l));
    try {
      const waiting = window.engine.waitFor((l) => l.includes('Nodes/second'));
      window.engine.send(line);
      await waiting;
    } catch (error) {
      seen.push(`failed: ${error.message}`);
    }
    stopListening();
    return seen.filter((l) => !l.startsWith('info depth'));
  }, benchWords(threads).join(' '));
  const nps = npsOf(lines.join('\n'));
  if (!nps) throw new Error(`Chromium, ${threads} threads: no Nodes/second in\n${lines.slice(-10).join('\n')}`);
  return nps;
}

const sides = [
  ['native x86-64, 1 thread', () => runProgram([native], 1)],
  ['wasm under Node.js, 1 thread', () => runProgram([process.execPath, wasm], 1)],
  ['wasm in Chromium, 1 thread', () => runChromium(1)],
  ['native x86-64, 4 threads', () => runProgram([native], 4)],
  ['wasm under Node.js, 4 threads', () => runProgram([process.execPath, wasm], 4)],
  ['wasm in Chromium, 4 threads', () => runChromium(4)],
];
const figures = new Map(sides.map(([name]) => [name, []]));
for (let round = 0; round < rounds; ++round)
  for (const [name, run] of sides) figures.get(name).push(await run());
await browser.close();
server.close();

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const nativeOne = median(figures.get(sides[0][0]));
console.log('| engine | median nps | range | share of native x86-64 on 1 thread |');
console.log('|---|---|---|---|');
for (const [name, values] of figures) {
  const m = median(values);
  console.log(`| ${name} | ${m.toLocaleString('en')} | ${Math.min(...values).toLocaleString('en')} to ` +
              `${Math.max(...values).toLocaleString('en')} | ${(m / nativeOne).toFixed(2)} |`);
}
