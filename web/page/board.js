// The board drawn from the placement field of a FEN: ranks from the eighth
// down, digits for runs of empty squares, letters for pieces (white in
// capitals). Nothing here knows the rules; the engine works out positions.
const Glyphs = {K: '♔', Q: '♕', R: '♖', B: '♗', N: '♘', P: '♙', k: '♚', q: '♛', r: '♜', b: '♝', n: '♞', p: '♟'};

// The 64 squares from a8 to h1, a piece letter or '' each; null for a
// placement that is not eight ranks of eight squares.
export function squaresOf(fen) {
  const ranks = fen.trim().split(/\s+/)[0].split('/');
  if (ranks.length !== 8) return null;
  const squares = [];
  for (const rank of ranks) {
    let count = 0;
    for (const c of rank) {
      if (/[1-8]/.test(c)) {
        for (let i = 0; i < Number(c); ++i) squares.push('');
        count += Number(c);
      } else if (c in Glyphs) {
        squares.push(c);
        count += 1;
      } else return null;
    }
    if (count !== 8) return null;
  }
  return squares;
}

export function drawBoard(element, fen) {
  const squares = squaresOf(fen);
  if (!squares) return false;
  element.replaceChildren(...squares.map((piece, i) => {
    const square = document.createElement('div');
    square.className = (Math.floor(i / 8) + i) % 2 === 0 ? 'light' : 'dark';
    square.textContent = piece ? Glyphs[piece] : '';
    square.dataset.square = 'abcdefgh'[i % 8] + (8 - Math.floor(i / 8));
    if (piece) square.dataset.piece = piece;
    return square;
  }));
  return true;
}
