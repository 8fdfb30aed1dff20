// The weights in force for the full evaluation.
#include "eval/fullweights.h"

std::array<int, FULLWEIGHTS> fullweights = defaultweights;
