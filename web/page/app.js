// The analysis page: a position from a FEN and moves, the engine's lines
// for it while it thinks, and its speed. The engine works out the position
// after the moves (its "d" command prints the FEN), so the page needs no
// rules of its own.
import {createEngine, threadsAvailable} from '/engine/browser.js';
import {drawBoard} from './board.js';

const $ = (id) => document.getElementById(id);
const status = $('status');

const isolated = threadsAvailable();
if (!isolated) {
  $('threads').value = 1;
  $('threads').disabled = true;
}

const engine = await createEngine();
window.engine = engine;
const threadNote = engine.threads
  ? 'threads available (the page is cross-origin isolated)'
  : 'one thread only: this page is not cross-origin isolated (it needs the headers ' +
    'Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: require-corp), ' +
    'so the engine runs without threads';
status.textContent = `Engine ready; ${threadNote}.`;
status.classList.toggle('warning', !engine.threads);

let searching = false;
const lines = new Map();

function positionCommand() {
  const fen = $('fen').value.trim();
  const moves = $('moves').value.trim();
  const base = fen === '' || fen === 'startpos' ? 'position startpos' : `position fen ${fen}`;
  return moves ? `${base} moves ${moves}` : base;
}

async function setPosition() {
  engine.send(positionCommand());
  engine.send('d');
  const printed = await engine.waitFor('Checkers:');
  const fen = printed.find((line) => line.startsWith('Fen: '));
  const problem = printed.find((line) => line.startsWith('info string'));
  if (fen) drawBoard($('board'), fen.slice(5));
  if (problem) status.textContent = problem.replace('info string ', '');
  return fen ? fen.slice(5) : null;
}

function scoreText(words, i) {
  if (words[i] === 'cp') return (Number(words[i + 1]) / 100).toFixed(2);
  if (words[i] === 'mate') return `mate ${words[i + 1]}`;
  return '';
}

function showLine(line) {
  const words = line.split(' ');
  const at = (word) => words.indexOf(word);
  if (at('pv') < 0 || at('depth') < 0) return;
  const rank = at('multipv') >= 0 ? Number(words[at('multipv') + 1]) : 1;
  lines.set(rank, {
    depth: words[at('depth') + 1],
    score: scoreText(words, at('score') + 1),
    pv: words.slice(at('pv') + 1).join(' '),
  });
  if (at('nps') >= 0) $('speed').textContent = `${Number(words[at('nps') + 1]).toLocaleString('en')} nodes per second`;
  $('lines').tBodies[0].replaceChildren(...[...lines.keys()].sort((a, b) => a - b).map((key) => {
    const row = document.createElement('tr');
    for (const text of [key, lines.get(key).depth, lines.get(key).score, lines.get(key).pv]) {
      const cell = document.createElement('td');
      cell.textContent = text;
      row.append(cell);
    }
    return row;
  }));
}

engine.onLine((line) => {
  if (line.startsWith('info depth')) showLine(line);
  if (line.startsWith('bestmove')) {
    searching = false;
    $('start').disabled = false;
    $('stop').disabled = true;
  }
});

async function start() {
  if (searching) return;
  if (engine.threads) engine.send(`setoption name Threads value ${Math.max(1, Number($('threads').value) || 1)}`);
  engine.send(`setoption name MultiPV value ${Math.max(1, Number($('multipv').value) || 1)}`);
  if (!(await setPosition())) return;
  lines.clear();
  $('lines').tBodies[0].replaceChildren();
  searching = true;
  $('start').disabled = true;
  $('stop').disabled = false;
  engine.send('go infinite');
}

$('set').onclick = setPosition;
$('start').onclick = start;
$('stop').onclick = () => searching && engine.send('stop');
await setPosition();
document.body.dataset.ready = 'true';
