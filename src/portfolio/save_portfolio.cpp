#include "portfolio/portfolio_files.h"

namespace depot {

// Not built yet: the menu item does nothing.
void savePortfolio(Session&) {}

}  // namespace depot
