#include "operations/operations.h"

namespace depot {

// Not built yet: the menu item does nothing.
void sellShares(Session&) {}

}  // namespace depot
