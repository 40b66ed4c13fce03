#include "system/program_module.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace depot {

std::string executableDirectory() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size())
    return {};
  path.resize(static_cast<std::size_t>(length));
  return path.substr(0, path.find_last_of('/') + 1);
}

LoadedModule loadProgramModule(std::string_view fileName) {
  LoadedModule module;
  const std::string here = executableDirectory();
  if (here.empty()) {
    module.missing = true;
    module.problem = "program directory unknown";
    return module;
  }
  const std::string name(fileName);
  for (const std::string& candidate : {here + name, here + DEPOT_MODULE_DIR + "/" + name}) {
    module.path = candidate;
    struct stat info {};
    if (stat(candidate.c_str(), &info) != 0)
      continue;
    module.handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module.handle == nullptr) {
      // The loader names the module's path first; the reason is what tells (a library the
      // module needs, a file that is no module).
      const char* said = dlerror();
      module.problem = said != nullptr ? said : "";
      if (module.problem.rfind(candidate + ": ", 0) == 0)
        module.problem.erase(0, candidate.size() + 2);
    }
    return module;
  }
  module.missing = true;
  return module;
}

}  // namespace depot
