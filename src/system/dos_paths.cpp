#include "system/dos_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <optional>
#include <system_error>

#include "strings/cp437.h"
#include "strings/string_helpers.h"
#include "system/failures.h"
#include "system/guarded_files.h"

namespace depot {

namespace {

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

// A name on disk as the program shows it: CP437, characters it lacks as '?'. A backslash inside
// a Linux name would split the DOS path, so it is shown as '?' as well; resolution compares
// against this same form, so such names still lead back to their files.
//
// Names on disk need not be valid UTF-8 (a Latin-1 name from an old archive): every byte that
// does not begin a complete, well-formed sequence stands for one '?' of its own.
std::string displayName(std::string_view realName) {
  std::string shown = cp437::fromUtf8(realName);
  std::replace(shown.begin(), shown.end(), '\\', '?');
  return shown;
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// The names in posixDir except "." and "..", in byte order; nothing when it cannot be opened.
std::optional<std::vector<std::string>> tryEntryNames(const std::string& posixDir) {
  DirHandle dir(opendir(posixDir.c_str()));
  if (!dir)
    return std::nullopt;
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..")
      names.emplace_back(name);
    errno = 0;
  }
  if (errno != 0)
    failErrno("cannot list " + posixDir);
  std::sort(names.begin(), names.end());
  return names;
}

bool isDirectoryPath(const std::string& posixPath) {
  struct stat info {};
  return stat(posixPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The real name in posixDir that the DOS component stands for. Preference: the very bytes
// typed, then the shown form exactly, then the shown form without regard to case. Among equals
// (two names CP437 shows alike) the kind the caller needs wins, a directory or a file, then the
// first in byte order, so the choice never depends on the order of the directory. The bytes
// typed are tried first by name alone: only a name that is not there costs a listing.
std::optional<std::string> matchEntry(const std::string& posixDir, std::string_view component,
                                      bool wantDirectory) {
  const std::string typed = cp437::toUtf8(component);
  struct stat exact {};
  if (lstat(joinPosix(posixDir, typed).c_str(), &exact) == 0)
    return typed;
  const auto listed = tryEntryNames(posixDir);
  if (!listed)
    return std::nullopt;  // the operation on the whole path reports the real error
  const std::vector<std::string>& names = *listed;
  if (std::binary_search(names.begin(), names.end(), typed))
    return typed;
  const std::string wanted = toUpper(component);
  std::vector<const std::string*> shownAlike, caseless;
  for (const std::string& name : names) {
    const std::string shown = displayName(name);
    if (shown == component)
      shownAlike.push_back(&name);
    else if (toUpper(shown) == wanted)
      caseless.push_back(&name);
  }
  for (const auto* group : {&shownAlike, &caseless}) {
    if (group->empty())
      continue;
    for (const std::string* name : *group) {
      if (isDirectoryPath(joinPosix(posixDir, *name)) == wantDirectory)
        return *name;
    }
    return *group->front();
  }
  return std::nullopt;
}

std::string workingDirectory() {
  std::string buffer(PATH_MAX, '\0');
  if (!getcwd(buffer.data(), buffer.size()))
    failErrno("cannot read the working directory");
  buffer.resize(buffer.find('\0'));
  return buffer;
}

// DOS wildcard matching without regard to case, of a mask already in capitals: '*' any run, '?'
// one character. A mask ending in ".*" also matches names without a dot, so "*.*" lists every
// name and "depot.*" finds "depot".
bool wildcardMatch(std::string_view mask, std::string_view name) {
  std::size_t m = 0, n = 0, starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (m < mask.size() && (mask[m] == '?' || mask[m] == upperChar(name[n]))) {
      ++m;
      ++n;
    } else if (starMask != std::string_view::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*')
    ++m;
  if (m == mask.size())
    return true;
  return mask.substr(m) == ".*" && name.find('.') == std::string_view::npos;
}

// Most names on disk are printable ASCII without a backslash, which CP437 shows as they are.
bool shownAsItIs(std::string_view realName) {
  return std::all_of(realName.begin(), realName.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\\'; });
}

// resolvePath, with the last component taken for a directory when lastIsDirectory.
std::string resolveDosPath(std::string_view dosPath, bool lastIsDirectory);

}  // namespace

std::string joinPosix(const std::string& dir, std::string_view name) {
  if (dir.empty())
    return std::string(name);
  if (dir.back() == '/')
    return dir + std::string(name);
  return dir + "/" + std::string(name);
}

std::string currentDrive() {
  return "C";
}

std::string currentDirectory() {
  std::string path = displayName(workingDirectory());
  std::replace(path.begin(), path.end(), '/', '\\');
  while (!path.empty() && path.front() == '\\')
    path.erase(0, 1);
  return path;
}

SavedWorkingDirectory::SavedWorkingDirectory() {
  fd_ = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0)
    failErrno("cannot hold on to the working directory");
}

SavedWorkingDirectory::~SavedWorkingDirectory() {
  if (fd_ < 0)
    return;
  [[maybe_unused]] const int ignored = fchdir(fd_);  // already on the way out of a failure
  ::close(fd_);
}

void SavedWorkingDirectory::restore() {
  if (fd_ < 0)
    return;
  const int fd = fd_;
  fd_ = -1;
  const int result = fchdir(fd);
  const int error = errno;
  ::close(fd);
  if (result != 0)
    fail(error, "cannot return to the starting directory");
}

void SavedWorkingDirectory::release() {
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = -1;
}

void changeDirectory(std::string_view dosPath) {
  changeWorkingDirectory(resolveDosPath(dosPath, true));
}

std::string resolvePath(std::string_view dosPath) {
  return resolveDosPath(dosPath, false);
}

namespace {

std::string resolveDosPath(std::string_view dosPath, bool lastIsDirectory) {
  std::string_view rest = dosPath;
  if (rest.size() >= 2 && rest[1] == ':') {
    const char drive = rest[0];
    if (drive != 'C' && drive != 'c')
      fail(ENODEV, "no drive " + std::string(1, drive) + ":");
    rest.remove_prefix(2);
  }
  std::string posix = !rest.empty() && isSeparator(rest.front()) ? "/" : "";
  // Components appended by this call; ".." removes the last of them, as DOS treats it.
  int ownComponents = 0;
  bool missing = false;
  while (!rest.empty()) {
    const auto end = std::find_if(rest.begin(), rest.end(), isSeparator);
    const std::string_view component = rest.substr(0, static_cast<std::size_t>(end - rest.begin()));
    const bool separatorFollows = end != rest.end();
    rest.remove_prefix(component.size() + (separatorFollows ? 1 : 0));
    if (component.empty() || component == ".")
      continue;
    if (component == "..") {
      if (ownComponents > 0) {
        posix = parentOf(posix);
        if (posix == ".")
          posix.clear();
        --ownComponents;
        missing = false;
      } else if (posix != "/") {
        posix = joinPosix(posix, "..");
      }
      continue;
    }
    std::optional<std::string> real;
    if (!missing)
      real =
          matchEntry(posix.empty() ? "." : posix, component, separatorFollows || lastIsDirectory);
    if (!real) {
      missing = true;
      real = cp437::toUtf8(component);
    }
    posix = joinPosix(posix, *real);
    ++ownComponents;
  }
  return posix.empty() ? "." : posix;
}

}  // namespace

void visitFiles(std::string_view mask, int attribute,
                const std::function<void(const DirectoryEntry&)>& visit) {
  std::string full(mask);
  if (full.empty() || isSeparator(full.back()) || full.back() == ':')
    full += "*.*";
  std::size_t split = full.find_last_of("\\/");
  if (split == std::string::npos && full.size() >= 2 && full[1] == ':')
    split = 1;
  const std::string dirPart = split == std::string::npos ? "" : full.substr(0, split + 1);
  const std::string namePattern = split == std::string::npos ? full : full.substr(split + 1);
  const std::string posixDir = dirPart.empty() ? "." : resolvePath(dirPart);

  DirHandle dir(opendir(posixDir.c_str()));
  if (!dir) {
    if (errno == ENOENT || errno == ENOTDIR)
      return;
    failErrno("cannot list " + posixDir);
  }
  struct stat here {};
  if (fstat(dirfd(dir.get()), &here) != 0)
    failErrno("cannot list " + posixDir);
  const bool withDirectories = (attribute & ATTR_DIRECTORY) != 0;
  const DosMask pattern(namePattern);
  // Outside the root a DOS directory holds "." and ".."; the chooser walks up through "..".
  if (withDirectories) {
    struct stat root {};
    const bool isRoot =
        stat("/", &root) == 0 && here.st_dev == root.st_dev && here.st_ino == root.st_ino;
    if (!isRoot) {
      for (const char* dots : {".", ".."}) {
        if (pattern.matches(dots))
          visit({dots, ATTR_DIRECTORY, dots});
      }
    }
  }
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr)
      break;
    const std::string_view name = entry->d_name;
    if (name.front() == '.')
      continue;  // hidden, and "." and ".." themselves
    const std::string shown = shownAsItIs(name) ? std::string(name) : displayName(name);
    if (!pattern.matches(shown))
      continue;
    // The directory tells the kind of most entries itself; a symbolic link counts as what it
    // points at, and broken links, sockets, pipes and devices are no files to load or save.
    bool isDirectory = entry->d_type == DT_DIR;
    bool isFile = entry->d_type == DT_REG;
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat info {};
      if (fstatat(dirfd(dir.get()), entry->d_name, &info, 0) == 0) {
        isDirectory = S_ISDIR(info.st_mode);
        isFile = S_ISREG(info.st_mode);
      }
    }
    if (isDirectory && withDirectories)
      visit({toUpper(shown), ATTR_DIRECTORY, shown});
    else if (isFile)
      visit({shown, ATTR_NORMAL, shown});
  }
  if (errno != 0)
    failErrno("cannot list " + posixDir);
}

std::vector<DirectoryEntry> findFiles(std::string_view mask, int attribute) {
  std::vector<DirectoryEntry> found;
  visitFiles(mask, attribute, [&](const DirectoryEntry& entry) { found.push_back(entry); });
  return found;
}

DosMask::DosMask(std::string_view mask)
    : capitals_(toUpper(mask)),
      everything_(capitals_ == "*" || capitals_ == "*.*"),
      endingOnly_(capitals_.size() > 1 && capitals_.front() == '*' &&
                  capitals_.find_first_of("*?", 1) == std::string::npos) {}

bool DosMask::matches(std::string_view shownName) const {
  if (everything_)
    return true;
  if (endingOnly_) {
    // "*.DPT": the name ends in what follows the star.
    const std::size_t ending = capitals_.size() - 1;
    if (shownName.size() < ending)
      return false;
    const std::string_view tail = shownName.substr(shownName.size() - ending);
    return std::equal(tail.begin(), tail.end(), capitals_.begin() + 1,
                      [](char c, char capital) { return upperChar(c) == capital; });
  }
  return wildcardMatch(capitals_, shownName);
}
void deleteFile(std::string_view dosPath) {
  const std::string path = resolvePath(dosPath);
  if (::unlink(path.c_str()) != 0)
    failErrno("cannot delete " + path);
}

std::uint64_t fileLength(std::string_view dosPath) {
  const std::string path = resolvePath(dosPath);
  struct stat info {};
  if (stat(path.c_str(), &info) != 0)
    failErrno("cannot measure " + path);
  return static_cast<std::uint64_t>(info.st_size);
}

bool fileExists(std::string_view dosPath) {
  struct stat info {};
  return stat(resolvePath(dosPath).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string dosPathForArgument(std::string_view argument) {
  std::string path = cp437::fromUtf8(argument);
  std::replace(path.begin(), path.end(), '/', '\\');
  if (!path.empty() && path.front() == '\\')
    return currentDrive() + ":" + path;
  const std::string directory = currentDirectory();
  return currentDrive() + ":\\" + directory + (directory.empty() ? "" : "\\") + path;
}

}  // namespace depot
