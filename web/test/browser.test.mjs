// The analysis page in headless Chromium (Debian's, or the one that
// BRANTOXEL_CHROMIUM names), served on 127.0.0.1 with and without the
// cross-origin isolation headers: the engine in its Web Worker, driven
// through the page's own controls and through the engine object the page
// holds. A screenshot of the page is kept beside the build's test output.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdirSync} from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {chromium} from 'playwright-core';

import {startServer} from '../serve.mjs';
import {repository} from './engine_process.mjs';

const HangMs = 120_000;
const outputDir = path.join(repository, 'build-wasm/test-output');

function chromiumPath() {
  if (process.env.BRANTOXEL_CHROMIUM) return process.env.BRANTOXEL_CHROMIUM;
  return execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'], {encoding: 'utf8'}).trim();
}

let browser;
const servers = {};

before(async () => {
  // The machine's network is closed: Chromium's own calls home only fail,
  // many at a time, so they are turned off.
  browser = await chromium.launch({
    executablePath: chromiumPath(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  servers.isolated = await startServer({isolation: true});
  servers.plain = await startServer({isolation: false});
  mkdirSync(outputDir, {recursive: true});
});

after(async () => {
  await browser?.close();
  for (const server of Object.values(servers)) server.close();
});

async function openPage(server) {
  const page = await browser.newPage({viewport: {width: 1200, height: 700}});
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForSelector('body[data-ready="true"]', {timeout: HangMs}).catch((error) => {
    throw new Error(`${error.message}\n${problems.join('\n')}`);
  });
  return page;
}

// Runs a conversation with the page's engine: each step sends its lines and
// waits for the line it names; returns every step's lines.
function converse(page, steps) {
  return page.evaluate(async ([steps, hangMs]) => {
    const results = [];
    for (const [lines, until] of steps) {
      const waiting = window.engine.waitFor(until, hangMs);
      for (const line of lines) window.engine.send(line);
      const started = performance.now();
      results.push({lines: await waiting, ms: performance.now() - started});
    }
    return results;
  }, [steps, HangMs]);
}

const legalMoveLines = (lines) => lines.filter((l) => /^[a-h][1-8][a-h][1-8][qrbn]?: 1$/.test(l)).map((l) => l.split(':')[0]);

async function checkSearches(page) {
  const position = 'position fen r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3';
  const [uci, perft, search] = await converse(page, [
    [['uci'], 'uciok'],
    [[position, 'go perft 1'], 'Nodes searched'],
    [['go depth 12'], 'bestmove'],
  ]);
  assert.equal(uci.lines[0].startsWith('id name Brantoxel'), true, uci.lines.join('\n'));
  const legal = legalMoveLines(perft.lines);
  assert.equal(legal.length, 27);
  assert.ok(search.lines.some((line) => line.startsWith('info depth 12 ')), search.lines.join('\n'));
  const best = search.lines.at(-1).split(' ')[1];
  assert.ok(legal.includes(best), `${best} is not among ${legal}`);

  // A hang, not a slow machine, fails the bound; the time is reported.
  const [, stopped] = await converse(page, [
    [['position startpos', 'go infinite'], 'info depth 8'],
    [['stop'], 'bestmove'],
  ]);
  assert.match(stopped.lines.at(-1), /^bestmove [a-h][1-8][a-h][1-8]/);
  assert.ok(stopped.ms < 10_000, `stop answered after ${stopped.ms} ms`);
  return stopped.ms;
}

test('with cross-origin isolation: the page analyses on four threads', async () => {
  const page = await openPage(servers.isolated);
  assert.equal(await page.evaluate(() => crossOriginIsolated && window.engine.threads), true);
  assert.match(await page.textContent('#status'), /threads available/);
  const stopMs = await checkSearches(page);
  console.log(`# isolated: stop answered in ${Math.round(stopMs)} ms`);

  // Through the page's controls: three lines on four threads, then stop.
  await page.fill('#fen', 'r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3');
  await page.fill('#moves', 'f1b5 a7a6');
  await page.fill('#multipv', '3');
  await page.fill('#threads', '4');
  await page.click('#start');
  await page.waitForFunction(() => {
    const rows = document.querySelectorAll('#lines tbody tr');
    return rows.length === 3 && [...rows].every((row) => Number(row.cells[1].textContent) >= 10);
  }, null, {timeout: HangMs});
  assert.equal(await page.getAttribute('#board [data-square="b5"]', 'data-piece'), 'B');
  assert.equal(await page.getAttribute('#board [data-square="a6"]', 'data-piece'), 'p');
  assert.match(await page.textContent('#speed'), /nodes per second/);
  await page.screenshot({path: path.join(outputDir, 'analysis-page.png')});
  await page.click('#stop');
  await page.waitForSelector('#start:not([disabled])', {timeout: HangMs});
  console.log(`# isolated, four threads: ${await page.textContent('#speed')}`);
  await page.close();
});

test('without cross-origin isolation: one thread, and the page says so', async () => {
  const page = await openPage(servers.plain);
  assert.equal(await page.evaluate(() => crossOriginIsolated || window.engine.threads), false);
  assert.match(await page.textContent('#status'), /one thread only: this page is not cross-origin isolated/);
  assert.equal(await page.isDisabled('#threads'), true);
  const stopMs = await checkSearches(page);
  console.log(`# not isolated: stop answered in ${Math.round(stopMs)} ms`);
  await page.close();
});
