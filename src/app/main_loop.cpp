#include "app/app.h"

namespace depot {

// Not built yet: the program ends after the title screens.
void runMainLoop(Session&) {}

}  // namespace depot
