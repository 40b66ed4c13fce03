#include "operations/operations.h"

namespace depot {

// Not built yet: the menu item does nothing.
void enterQuotes(Session&) {}

}  // namespace depot
