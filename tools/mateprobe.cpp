// qchess-mateprobe [MAXMOVES [NODES]]: the mate-distance probe on FENs read one a
// line from standard input, each after an optional "+ " or "- " (the side to
// move is expected to mate, or to be mated); prints per line the distance (N
// mates, -N is mated, 0 none), whether it is exact, the probe's nodes and
// milliseconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "search/search.h"

int main(int argc, char** argv) {
  const int maxmoves = argc > 1 ? std::atoi(argv[1]) : MATEMAXMOVES;
  const std::int64_t limit = argc > 2 ? std::atoll(argv[2]) : MATENODES;
  char fen[512];
  while (std::fgets(fen, sizeof fen, stdin) != nullptr) {
    fen[std::strcspn(fen, "\r\n")] = '\0';
    if (fen[0] == '\0') continue;
    int expect = 0;
    const char* text = fen;
    if ((fen[0] == '+' || fen[0] == '-') && fen[1] == ' ') {
      expect = fen[0] == '+' ? 1 : -1;
      text = fen + 2;
    }
    seedrandom(1);
    startgame();
    int side = WHITE;
    if (!loadfen(text, &side)) {
      std::printf("error bad FEN: %s\n", fen);
      continue;
    }
    initsquaretable();
    flaglist[board.h.ply] = board.h;
    PvLine line;
    bool exact = false;
    const auto start = std::chrono::steady_clock::now();
    const int n = matedistance(side, maxmoves, limit, line, exact, expect);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d %s %lld %.1f\n", n, exact ? "exact" : "bound", static_cast<long long>(matenodes), ms);
    std::fflush(stdout);
  }
  return 0;
}
