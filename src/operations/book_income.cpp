#include "operations/operations.h"

namespace depot {

// Not built yet: the menu item does nothing.
void bookIncome(Session&) {}

}  // namespace depot
