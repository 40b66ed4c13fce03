#pragma once
// The program's modules: shared objects loaded only when a run needs what they hold (the PDF
// drawing, the commands), so that the screen program neither loads nor maps their libraries.
// A module is looked for beside the executable (the build tree), then in the program's library
// directory relative to it (an installed copy).

#include <string>
#include <string_view>

namespace depot {

// The module's directory in an installation, relative to the executable's (set by the build).
#ifndef DEPOT_MODULE_DIR
#define DEPOT_MODULE_DIR "../lib/depot"
#endif

// The directory of the running executable, with its final "/"; empty when it cannot be told.
std::string executableDirectory();

struct LoadedModule {
  void* handle = nullptr;  // dlopen's, kept for the rest of the run; null when not loaded
  std::string path;        // where it was found, or the last place looked at
  bool missing = false;    // found nowhere (an empty path: the program's directory is unknown)
  std::string problem;     // why it could not be loaded: the loader's reason without the path
};

// Finds and loads the module fileName (RTLD_NOW | RTLD_LOCAL).
LoadedModule loadProgramModule(std::string_view fileName);

}  // namespace depot
