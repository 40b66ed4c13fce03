#pragma once
// What a new quote does to a holding, wherever it comes from: the quote entry's field or a file
// of quotes.

#include "portfolio/position.h"

namespace depot {

// The old quote becomes the previous one; the trailing stop-loss only ever rises.
void takeNewQuote(Position& holding, float quote);

}  // namespace depot
