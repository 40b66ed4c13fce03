#include "reports/reports.h"

namespace depot {

// Not built yet: the menu item does nothing.
void showTransactions(Session&) {}

}  // namespace depot
