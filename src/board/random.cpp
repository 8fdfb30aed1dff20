// The program's own random numbers: the additive feedback generator of
// glibc's srand/rand (degree 31, separation 3), so that every build on every
// platform draws the same keys and evaluation noise, and the bench signature
// and the seeded transcripts hold everywhere.
#include <array>
#include <cstddef>
#include <cstdint>

#include "board/board.h"

namespace {

struct Generator {
  std::array<std::uint32_t, 31> r;  // the feedback register: r[i] = r[i-3] + r[i-31]
  std::size_t front;                // the entry the next draw adds into
  std::size_t rear;                 // the entry it adds, 3 behind

  constexpr int draw() {
    r[front] += r[rear];
    const std::uint32_t v = r[front];
    front = front == 30 ? 0 : front + 1;
    rear = rear == 30 ? 0 : rear + 1;
    return static_cast<int>(v >> 1);
  }
};

constexpr Generator seeded(unsigned seed) {
  if (seed == 0) seed = 1;
  Generator g{};
  // The minimal standard generator (16807 modulo 2^31 - 1) fills the
  // register, in 32-bit signed words as glibc holds them; 310 draws mix it.
  auto word = static_cast<std::int32_t>(seed);
  g.r[0] = static_cast<std::uint32_t>(word);
  for (std::size_t i = 1; i < g.r.size(); ++i) {
    const std::int64_t hi = word / 127773;
    const std::int64_t lo = word % 127773;
    word = static_cast<std::int32_t>(16807 * lo - 2836 * hi);
    if (word < 0) word += 2147483647;
    g.r[i] = static_cast<std::uint32_t>(word);
  }
  g.front = 3;
  g.rear = 0;
  for (int i = 0; i < 310; ++i) g.draw();
  return g;
}

// glibc's first number without srand, that of seed 1.
static_assert(Generator(seeded(1)).draw() == 1804289383);

Generator generator = seeded(1);  // unseeded, a run draws what seed 1 gives

}  // namespace

void seedrandom(unsigned seed) { generator = seeded(seed); }

int drawrandom() { return generator.draw(); }

RandomState randomstate() {
  RandomState s{};
  for (std::size_t i = 0; i < generator.r.size(); ++i) s.r[i] = generator.r[i];
  s.front = static_cast<std::uint32_t>(generator.front);
  s.rear = static_cast<std::uint32_t>(generator.rear);
  return s;
}

void setrandomstate(const RandomState& state) {
  for (std::size_t i = 0; i < generator.r.size(); ++i) generator.r[i] = state.r[i];
  generator.front = state.front % generator.r.size();
  generator.rear = state.rear % generator.r.size();
}
