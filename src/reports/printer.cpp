#include "reports/printer.h"

namespace depot {

// Not built yet: the statement goes nowhere.
void deliverToPrinter(Session&, std::string_view) {}

}  // namespace depot
