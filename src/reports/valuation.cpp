#include "reports/reports.h"

namespace depot {

// Not built yet: the menu item does nothing.
void showValuation(Session&) {}

}  // namespace depot
