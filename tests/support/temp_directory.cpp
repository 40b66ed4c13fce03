#include "support/temp_directory.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace depot::testing {

namespace fs = std::filesystem;

TempDirectory::TempDirectory() {
  previous_ = fs::current_path().string();
  std::string pattern = (fs::temp_directory_path() / "depot-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("mkdtemp failed");
  path_ = fs::canonical(pattern).string();
  fs::current_path(path_);
}

TempDirectory::~TempDirectory() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
  // Tests may leave read-only corners behind; open them up so the tree can go.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

std::string TempDirectory::dosPath() const {
  return dosPathOf(path_);
}

void TempDirectory::writeFile(std::string_view relative, std::string_view content) const {
  const fs::path file = fs::path(path_) / relative;
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out)
    throw std::runtime_error("cannot write " + file.string());
}

void TempDirectory::makeDirectory(std::string_view relative) const {
  fs::create_directories(fs::path(path_) / relative);
}

std::string TempDirectory::readFile(std::string_view relative) const {
  std::ifstream in(fs::path(path_) / relative, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + std::string(relative));
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool TempDirectory::exists(std::string_view relative) const {
  return fs::exists(fs::symlink_status(fs::path(path_) / relative));
}

std::vector<std::string> TempDirectory::list(std::string_view relative) const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::path(path_) / relative)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string dosPathOf(std::string_view posix) {
  std::string dos = "C:" + std::string(posix);
  std::replace(dos.begin(), dos.end(), '/', '\\');
  return dos;
}

std::vector<std::string> withoutJournal(const std::vector<std::string>& names) {
  std::vector<std::string> kept;
  for (const std::string& name : names) {
    // A kept state beside a long name is cut to ".NAME~HASH.7": a hidden name ending in digits.
    const std::size_t dot = name.rfind('.');
    const bool numbered = name.front() == '.' && dot + 1 < name.size() &&
                          name.find_first_not_of("0123456789", dot + 1) == std::string::npos;
    const bool journal = name.ends_with("jnl") || numbered ||
                         (name.front() == '.' && name.find("jnl.") != std::string::npos);
    if (!journal)
      kept.push_back(name);
  }
  return kept;
}

}  // namespace depot::testing
