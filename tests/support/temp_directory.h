#pragma once
// A fresh directory tree under /tmp that a test works in: the working directory moves into it
// and comes back, and the tree is removed, when the object goes.

#include <string>
#include <string_view>
#include <vector>

namespace depot::testing {

class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::string& path() const { return path_; }  // POSIX, absolute
  // The same place as a DOS path ("C:\tmp\depot-abc123").
  std::string dosPath() const;

  // Files and directories relative to the tree (POSIX names, parents created as needed).
  void writeFile(std::string_view relative, std::string_view content = "") const;
  void makeDirectory(std::string_view relative) const;
  std::string readFile(std::string_view relative) const;
  bool exists(std::string_view relative) const;
  // The names in a directory of the tree, hidden ones included, sorted.
  std::vector<std::string> list(std::string_view relative = ".") const;

 private:
  std::string path_;
  std::string previous_;
};

// An absolute POSIX path as the program's DOS path for it ("/tmp/a" is "C:\tmp\a").
std::string dosPathOf(std::string_view posix);

// names without the journal and the hidden states it keeps for undo ("Depot.jnl",
// ".Depot.jnl.7"), which every save beside a pair now writes.
std::vector<std::string> withoutJournal(const std::vector<std::string>& names);

}  // namespace depot::testing
