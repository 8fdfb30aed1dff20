// Chess960: the start positions by their number, 0 to 959, in the usual
// numbering (518 is the standard position), and a new game from one.
//
//   position960(n)   the FEN of start position n (X-FEN: castling as KQkq,
//                    each side having one rook either side of its king)
//   random960()      a number drawn at random
export function position960(n) {
  const rank = Array(8).fill('');
  const free = () => rank.flatMap((p, i) => (p ? [] : [i]));
  let k = n;
  rank[[1, 3, 5, 7][k % 4]] = 'B';
  k = Math.floor(k / 4);
  rank[[0, 2, 4, 6][k % 4]] = 'B';
  k = Math.floor(k / 4);
  rank[free()[k % 6]] = 'Q';
  k = Math.floor(k / 6);
  const [a, b] = [[0, 1], [0, 2], [0, 3], [0, 4], [1, 2], [1, 3], [1, 4], [2, 3], [2, 4], [3, 4]][k];
  const f = free();
  rank[f[a]] = 'N';
  rank[f[b]] = 'N';
  const [r1, king, r2] = free();
  rank[r1] = 'R';
  rank[king] = 'K';
  rank[r2] = 'R';
  const white = rank.join('');
  return `${white.toLowerCase()}/pppppppp/8/8/8/8/PPPPPPPP/${white} w KQkq - 0 1`;
}

export const random960 = () => Math.floor(Math.random() * 960);

// The number of a start position given as a FEN, or -1.
export function number960(fen) {
  const board = String(fen).split(' ')[0];
  const m = /^([rnbqk]{8})\/pppppppp\/8\/8\/8\/8\/PPPPPPPP\/([RNBQK]{8})$/.exec(board);
  if (!m || m[1].toUpperCase() !== m[2]) return -1;
  for (let n = 0; n < 960; ++n) if (position960(n).startsWith(board + ' ')) return n;
  return -1;
}
