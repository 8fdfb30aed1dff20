// qchess-perft DEPTH FEN [--divide] [--960]: leaf count of the legal-move
// tree. The position is read as Chess960 with --960 or when its castling
// field names rook files (Shredder-FEN, X-FEN).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "eval/eval.h"

static const char* const promoletter[6] = {"", "", "n", "b", "r", "q"};

// The castling field (the third word) has a file letter.
static bool namesfiles(const char* fen) {
  const char* p = fen;
  for (int word = 0; word < 2; ++word) {
    while (*p == ' ') ++p;
    while (*p != '\0' && *p != ' ') ++p;
  }
  while (*p == ' ') ++p;
  for (; *p != '\0' && *p != ' '; ++p)
    if ((*p >= 'A' && *p <= 'H') || (*p >= 'a' && *p <= 'h')) return true;
  return false;
}

int main(int argc, char** argv) {
  bool divide = false;
  bool c960 = false;
  const char* args[2] = {nullptr, nullptr};
  int n = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--divide") == 0)
      divide = true;
    else if (std::strcmp(argv[i], "--960") == 0)
      c960 = true;
    else if (n < 2)
      args[n++] = argv[i];
  }
  if (n != 2) {
    std::fprintf(stderr, "usage: qchess-perft DEPTH FEN [--divide] [--960]\n");
    return 2;
  }
  // The depth is a whole number, digits only.
  const char* d = args[0];
  bool digits = *d != '\0' && std::strlen(d) <= 2;
  for (const char* c = d; *c != '\0'; ++c) digits = digits && *c >= '0' && *c <= '9';
  const int depth = digits ? std::atoi(d) : -1;
  if (depth < 0 || depth > 12) {
    std::fprintf(stderr, "qchess-perft: the depth must be a whole number from 0 to 12, not '%s'\n",
                 d);
    return 2;
  }
  seedrandom(1);
  drawkeys();
  initattacktab();
  initsquaretable();
  int side = WHITE;
  const char* why = "not a legal position";
  setchess960(c960 || namesfiles(args[1]));
  if (!loadfen(args[1], &side, &why)) {
    std::fprintf(stderr, "qchess-perft: bad FEN (%s)\n", why);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  std::uint64_t total = 0;
  if (divide && depth >= 1) {
    MoveList list;
    list.last = -1;
    genmoves(side, list);
    for (int i = 0; i <= list.last; ++i) {
      const Move& m = list.moves[i];
      const Header saved = board.h;
      playmove(side, m);
      const std::uint64_t c = perft(opponent[side], depth - 1);
      unplaymove(side, m);
      board.h = saved;
      // Castling by the Chess960 rule shows king takes rook, as UCI writes it.
      std::printf("%c%d%c%d%s %llu\n", 'a' + m.from % 16, m.from / 16 + 1, 'a' + m.to % 16,
                  m.to / 16 + 1, promoletter[m.special > 1 ? m.special : 0],
                  static_cast<unsigned long long>(c));
      total += c;
    }
  } else {
    total = perft(side, depth);
  }
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "%.3f s, %.1f million leaves per second\n", secs,
               secs > 0 ? static_cast<double>(total) / secs / 1e6 : 0.0);
  std::printf("%llu\n", static_cast<unsigned long long>(total));
  return 0;
}
