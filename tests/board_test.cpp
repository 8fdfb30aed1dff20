#include <gtest/gtest.h>

#include "board/board.h"
#include "fen.h"

TEST(Smoke, InitialPosition) {
  std::srand(1);
  drawkeys();
  initboard();
  initattacktab();
  MoveList list;
  list.last = -1;
  genmoves(WHITE, list);
  EXPECT_EQ(list.last, 19);
}
