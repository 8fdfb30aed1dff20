// Tunes the full evaluation's weights on labelled positions (Texel's
// method): the score of each position, as a win chance through a logistic
// curve, against its label; the curve's steepness K fitted first, then every
// weight by gradient descent (Adam) on the mean squared error. The score is
// linear in the weights (fullevaltrace), so the positions are read once.
//
//   qchess-tune --data FILE [--iterations N] [--lambda L] [--holdout N]
//               [--rate R] [--ridge R] [--out FILE] [--fen FEN]
//
// FILE: one position a line, "FEN;score;result", score in centipawns and
// result 1, 0.5 or 0 from white's view (scripts/make-tune-data.py). The
// label is lambda * result + (1 - lambda) * the score's win chance. Every
// Nth run of 1000 positions is held out of the fit and only measured.
// --out writes the tuned weights as src/eval/fullweights.h; --fen prints
// the score and the terms of one position; --speed times fulleval against
// the documented evalposition on the first 20000 positions of a file.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"

namespace {

struct Entry {
  std::uint16_t pair;
  float coef;
};

struct Position {
  std::uint32_t first;  // its entries in the shared list
  std::uint16_t count;
  std::uint8_t phase;
  std::uint8_t scale;
  float label;
};

struct Set {
  std::vector<Position> positions;
  std::vector<Entry> entries;
};

double winchance(double cp) { return 1.0 / (1.0 + std::pow(10.0, -cp / 400.0)); }

void newgame() {
  seedrandom(1);
  drawkeys();
  initboard();
  initattacktab();
}

// Score from white's view and its entries, for the position set up.
int traceposition(int side) {
  const int v = fullevaltrace(side);
  return side == WHITE ? v : -v;
}

// White's view through the linear form, with weights w.
double linearscore(const Set& set, const Position& p, const std::vector<double>& w) {
  double mg = 0, eg = 0;
  for (std::uint32_t i = p.first; i < p.first + p.count; ++i) {
    const Entry& e = set.entries[i];
    mg += e.coef * w[2u * e.pair];
    eg += e.coef * w[2u * e.pair + 1];
  }
  return (mg * p.phase + eg * (24 - p.phase)) / 24.0 * p.scale / 64.0;
}

double meansquared(const Set& set, const std::vector<double>& w, double k) {
  double sum = 0;
  for (const Position& p : set.positions) {
    const double d = winchance(k * linearscore(set, p, w)) - p.label;
    sum += d * d;
  }
  return set.positions.empty() ? 0 : sum / static_cast<double>(set.positions.size());
}

bool readdata(const char* path, double lambda, int holdout, Set& train, Set& test, double& worstgap) {
  FILE* f = std::fopen(path, "r");
  if (!f) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return false;
  }
  char line[512];
  long n = 0, refused = 0;
  worstgap = 0;
  const std::vector<double> w(fullweights.begin(), fullweights.end());
  while (std::fgets(line, sizeof line, f)) {
    char* a = std::strchr(line, ';');
    if (!a) continue;
    *a = '\0';
    char* b = std::strchr(a + 1, ';');
    if (!b) continue;
    const double cp = std::atof(a + 1);
    const double result = std::atof(b + 1);
    newgame();
    int side = WHITE;
    if (!loadfen(line, &side)) {
      ++refused;
      continue;
    }
    const int v = traceposition(side);
    // Held out in runs of 1000 lines, so that positions of one game seldom
    // fall on both sides.
    Set& set = holdout > 0 && n / 1000 % holdout == holdout - 1 ? test : train;
    ++n;
    Position p{};
    p.first = static_cast<std::uint32_t>(set.entries.size());
    for (int k = 0; k < FULLPAIRS; ++k)
      if (fulltrace.coef[k] != 0) set.entries.push_back({static_cast<std::uint16_t>(k), static_cast<float>(fulltrace.coef[k])});
    p.count = static_cast<std::uint16_t>(set.entries.size() - p.first);
    p.phase = static_cast<std::uint8_t>(fulltrace.phase);
    p.scale = static_cast<std::uint8_t>(fulltrace.scale);
    p.label = static_cast<float>(lambda * result + (1 - lambda) * winchance(cp));
    set.positions.push_back(p);
    // The linear form must give the evaluation's own score, up to rounding.
    const double gap = std::fabs(linearscore(set, p, w) - v);
    if (gap > worstgap) worstgap = gap;
  }
  std::fclose(f);
  std::fprintf(stderr, "%ld positions read (%zu to fit, %zu held out), %ld refused\n", n, train.positions.size(),
               test.positions.size(), refused);
  return true;
}

// The K of the least error, by golden-section search.
double fitk(const Set& set, const std::vector<double>& w) {
  double lo = 0.1, hi = 3.0;
  const double g = (std::sqrt(5.0) - 1) / 2;
  for (int i = 0; i < 40; ++i) {
    const double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
    if (meansquared(set, w, a) < meansquared(set, w, b)) {
      hi = b;
    } else {
      lo = a;
    }
  }
  return (lo + hi) / 2;
}

// Each weight is also pulled toward its starting value by a penalty of
// ridge * (w - w0)^2, which keeps the rarely seen ones from running off.
void adam(const Set& set, std::vector<double>& w, double k, int iterations, double rate, double ridge, const Set& test) {
  const std::size_t n = w.size();
  const std::vector<double> w0 = w;
  std::vector<double> grad(n), m(n, 0), v(n, 0);
  const double b1 = 0.9, b2 = 0.999;
  const double c = std::log(10.0) / 400.0 * k;
  for (int it = 1; it <= iterations; ++it) {
    std::fill(grad.begin(), grad.end(), 0);
    for (const Position& p : set.positions) {
      const double s = winchance(k * linearscore(set, p, w));
      const double d = 2 * (s - p.label) * s * (1 - s) * c * p.scale / 64.0 / 24.0;
      const double gm = d * p.phase, ge = d * (24 - p.phase);
      for (std::uint32_t i = p.first; i < p.first + p.count; ++i) {
        const Entry& e = set.entries[i];
        grad[2u * e.pair] += gm * e.coef;
        grad[2u * e.pair + 1] += ge * e.coef;
      }
    }
    const double scale = 1.0 / static_cast<double>(set.positions.size());
    for (std::size_t i = 0; i < n; ++i) {
      const double g = grad[i] * scale + 2 * ridge * (w[i] - w0[i]);
      m[i] = b1 * m[i] + (1 - b1) * g;
      v[i] = b2 * v[i] + (1 - b2) * g * g;
      const double mh = m[i] / (1 - std::pow(b1, it));
      const double vh = v[i] / (1 - std::pow(b2, it));
      w[i] -= rate * mh / (std::sqrt(vh) + 1e-12);
    }
    if (it % 100 == 0 || it == iterations)
      std::fprintf(stderr, "iteration %d: error %.7f fitted, %.7f held out\n", it, meansquared(set, w, k),
                   meansquared(test, w, k));
  }
}

bool writeweights(const char* path, const std::vector<double>& w) {
  FILE* f = std::fopen(path, "w");
  if (!f) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return false;
  }
  std::fprintf(f,
               "// The full evaluation's default weights, written by tools/tune from its\n"
               "// data (see the README); pairs (middle game, end game) laid out as in\n"
               "// eval/eval.h.\n#pragma once\n\n#include <array>\n\n#include \"eval/eval.h\"\n\n"
               "// clang-format off\ninline constexpr std::array<int, FULLWEIGHTS> defaultweights{\n");
  for (const WeightBlock& b : weightblocks) {
    std::fprintf(f, "    // %s\n", b.name);
    for (int i = 0; i < b.count; i += b.row) {
      std::fprintf(f, "   ");
      for (int j = i; j < i + b.row && j < b.count; ++j) {
        const std::size_t k = static_cast<std::size_t>(b.first + j);
        std::fprintf(f, " %ld, %ld,", std::lround(w[2 * k]), std::lround(w[2 * k + 1]));
      }
      std::fprintf(f, "\n");
    }
  }
  std::fprintf(f, "};\n// clang-format on\n");
  std::fclose(f);
  return true;
}

int showfen(const char* fen) {
  newgame();
  int side = WHITE;
  const char* why = nullptr;
  if (!loadfen(fen, &side, &why)) {
    std::fprintf(stderr, "not a position: %s\n", why ? why : fen);
    return 1;
  }
  const int v = traceposition(side);
  std::printf("score %d (white's view), phase %d, scale %d\n", v, fulltrace.phase, fulltrace.scale);
  for (const WeightBlock& b : weightblocks)
    for (int j = 0; j < b.count; ++j) {
      const int k = b.first + j;
      if (fulltrace.coef[k] != 0) std::printf("  %s [%d]: %g\n", b.name, j, fulltrace.coef[k]);
    }
  return 0;
}

// Time per call of fulleval and of the documented evalposition over the
// first positions of a data file, each position restored before each call.
struct Snapshot {
  Board b;
  int pieces[3][16];
  int pawns[3][8];
  int side;
};

void restore(const Snapshot& s) {
  board = s.b;
  std::memcpy(piecetable, s.pieces, sizeof piecetable);
  std::memcpy(pawnfield, s.pawns, sizeof pawnfield);
}

int speed(const char* path) {
  FILE* f = std::fopen(path, "r");
  if (!f) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return 1;
  }
  std::vector<Snapshot> snaps;
  char line[512];
  newgame();
  initsquaretable();
  flaglist[0] = board.h;
  while (snaps.size() < 20000 && std::fgets(line, sizeof line, f)) {
    if (char* a = std::strchr(line, ';')) *a = '\0';
    Snapshot s{};
    if (!loadfen(line, &s.side)) continue;
    s.b = board;
    std::memcpy(s.pieces, piecetable, sizeof piecetable);
    std::memcpy(s.pawns, pawnfield, sizeof pawnfield);
    snaps.push_back(s);
  }
  std::fclose(f);
  if (snaps.empty()) return 1;
  gamestate = 1;
  auto timeit = [&](int which) {
    long sum = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int round = 0; round < 20; ++round)
      for (const Snapshot& s : snaps) {
        restore(s);
        sum += which == 0 ? 0 : which == 1 ? evalposition(s.side) : fulleval(s.side);
      }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    return std::make_pair(ns / (20.0 * static_cast<double>(snaps.size())), sum);
  };
  const auto base = timeit(0), classic = timeit(1), full = timeit(2);
  // The sums keep the calls from being optimised away.
  std::printf("%zu positions: restore %.0f ns, evalposition %.0f ns, fulleval %.0f ns a call (net %.0f / %.0f ns, %.1fx; sums %ld %ld)\n",
              snaps.size(), base.first, classic.first, full.first, classic.first - base.first, full.first - base.first,
              (full.first - base.first) / (classic.first - base.first), classic.second, full.second);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* data = nullptr;
  const char* out = nullptr;
  int iterations = 4000;
  int holdout = 10;
  double lambda = 0.2;
  double rate = 1.0;
  double ridge = 3e-9;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--data" && more) {
      data = argv[++i];
    } else if (a == "--out" && more) {
      out = argv[++i];
    } else if (a == "--iterations" && more) {
      iterations = std::atoi(argv[++i]);
    } else if (a == "--holdout" && more) {
      holdout = std::atoi(argv[++i]);
    } else if (a == "--lambda" && more) {
      lambda = std::atof(argv[++i]);
    } else if (a == "--rate" && more) {
      rate = std::atof(argv[++i]);
    } else if (a == "--ridge" && more) {
      ridge = std::atof(argv[++i]);
    } else if (a == "--speed" && more) {
      return speed(argv[++i]);
    } else if (a == "--fen" && more) {
      return showfen(argv[++i]);
    } else {
      std::fprintf(stderr,
                   "usage: %s --data FILE [--iterations N] [--lambda L] [--holdout N] [--rate R] [--ridge R] [--out FILE]\n"
                   "       %s --fen FEN\n       %s --speed FILE\n",
                   argv[0], argv[0], argv[0]);
      return 2;
    }
  }
  if (!data) {
    std::fprintf(stderr, "--data FILE is needed\n");
    return 2;
  }
  Set train, test;
  double gap = 0;
  if (!readdata(data, lambda, holdout, train, test, gap)) return 1;
  if (train.positions.empty()) {
    std::fprintf(stderr, "no positions to fit\n");
    return 1;
  }
  std::fprintf(stderr, "linear form within %.1f cp of the evaluation\n", gap);
  std::vector<double> w(fullweights.begin(), fullweights.end());
  const double k = fitk(train, w);
  const double before = meansquared(train, w, k), beforetest = meansquared(test, w, k);
  std::fprintf(stderr, "K %.4f; error before %.7f fitted, %.7f held out\n", k, before, beforetest);
  adam(train, w, k, iterations, rate, ridge, test);
  std::printf("K %.4f\nerror fitted %.7f -> %.7f\nerror held out %.7f -> %.7f\n", k, before,
              meansquared(train, w, k), beforetest, meansquared(test, w, k));
  if (out && !writeweights(out, w)) return 1;
  return 0;
}
