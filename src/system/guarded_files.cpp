#include "system/guarded_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <optional>
#include <vector>

#include "system/failures.h"

namespace depot {

namespace {

class FileErrorCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "depot file"; }
  std::string message(int value) const override {
    switch (static_cast<FileError>(value)) {
      case FileError::notARegularFile:
        return "not a regular file";
      case FileError::foreignSymlink:
        return "another user's symbolic link in a shared directory";
      case FileError::foreignFile:
        return "another user's file in a shared directory";
    }
    return "unknown file error";
  }
};

FileStamp stampFrom(const struct stat& info) {
  FileStamp stamp;
  stamp.exists = true;
  stamp.device = static_cast<std::uint64_t>(info.st_dev);
  stamp.inode = static_cast<std::uint64_t>(info.st_ino);
  stamp.size = static_cast<std::uint64_t>(info.st_size);
  stamp.modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
  stamp.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  return stamp;
}

// The kernel's own limit on links followed in one lookup.
constexpr int MAX_LINKS = 40;

bool othersMayWrite(const struct stat& directory) {
  return (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
}

// Something in that directory that belongs to neither the current user nor the directory's
// owner: in a shared directory it is another user's to plant or to swap.
bool foreignIn(const struct stat& directory, uid_t owner) {
  return othersMayWrite(directory) && owner != geteuid() && owner != directory.st_uid;
}

// A file that may not be written where it stands: another user's in a shared directory, or one
// of a second name there, which anyone may have made for a file of ours elsewhere (where the
// kernel does not forbid such hard links), so that writing it would write that file.
bool notToBeWritten(const struct stat& directory, const struct stat& file) {
  return foreignIn(directory, file.st_uid) ||
         (othersMayWrite(directory) && S_ISREG(file.st_mode) && file.st_nlink > 1);
}

// The components of a path, without empty ones and ".".
std::deque<std::string> componentsOf(const std::string& path) {
  std::deque<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    std::string part = path.substr(start, slash - start);
    if (!part.empty() && part != ".")
      parts.push_back(std::move(part));
    start = slash + 1;
  }
  return parts;
}

std::string joined(const std::string& directory, const std::string& name) {
  if (directory.empty())
    return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// The directory above `named`, which has no link in it; a relative path climbs with "..".
std::string above(const std::string& named) {
  if (named == "/")
    return named;
  if (named.empty() || named == ".." ||
      (named.size() > 2 && named.compare(named.size() - 3, 3, "/..") == 0))
    return joined(named, "..");
  const auto slash = named.find_last_of('/');
  if (slash == std::string::npos)
    return "";
  return slash == 0 ? "/" : named.substr(0, slash);
}

FileDescriptor openStart(bool absolute) {
  FileDescriptor start(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (start.get() < 0)
    failErrno(absolute ? "cannot open /" : "cannot open the working directory");
  return start;
}

struct stat statOfDirectory(int fd, const std::string& named) {
  struct stat info {};
  if (fstat(fd, &info) != 0)
    failErrno("cannot examine " + (named.empty() ? std::string(".") : named));
  return info;
}

std::string linkText(int directory, const std::string& name, const std::string& path) {
  std::string target(PATH_MAX, '\0');
  const ssize_t length = readlinkat(directory, name.c_str(), target.data(), target.size());
  if (length < 0)
    failErrno("cannot read the link " + path);
  if (static_cast<std::size_t>(length) >= target.size())
    fail(ENAMETOOLONG, path);
  target.resize(static_cast<std::size_t>(length));
  if (target.empty())
    fail(ENOENT, path);
  return target;
}

// The errno of an open of a directory that failed: ELOOP where a link stands at the name, put
// on the way since the path was resolved.
int linkOrError(int directory, const std::string& name) {
  const int error = errno;
  struct stat info {};
  if (error == ENOTDIR && fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(info.st_mode)) {
    return ELOOP;
  }
  return error;
}

// The directory that holds the last component of posixPath, reached without following a link,
// and that component.
struct Place {
  FileDescriptor directory;
  std::string name;
};

Place placeWithoutLinks(const std::string& posixPath) {
  std::deque<std::string> parts = componentsOf(posixPath);
  FileDescriptor directory = openStart(!posixPath.empty() && posixPath.front() == '/');
  if (parts.empty())
    return {std::move(directory), "."};
  for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
    FileDescriptor next(
        ::openat(directory.get(), parts[k].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0)
      fail(linkOrError(directory.get(), parts[k]), "cannot open the directories of " + posixPath);
    directory = std::move(next);
  }
  return {std::move(directory), parts.back()};
}

// The place, or none when a directory on the way is missing.
std::optional<Place> placeIfThere(const std::string& posixPath) {
  try {
    return placeWithoutLinks(posixPath);
  } catch (const std::system_error& e) {
    if (e.code() == std::errc::no_such_file_or_directory)
      return std::nullopt;
    throw;
  }
}

void clearNonBlocking(int fd) {
  const int status = fcntl(fd, F_GETFL);
  if (status >= 0)
    fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
}

}  // namespace

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0)
    ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

void FileDescriptor::close(const std::string& path) {
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0)
    failErrno("cannot close " + path);
}

std::string parentOf(const std::string& posixPath) {
  const auto slash = posixPath.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return posixPath.substr(0, slash);
}

std::string baseOf(const std::string& posixPath) {
  const auto slash = posixPath.find_last_of('/');
  return slash == std::string::npos ? posixPath : posixPath.substr(slash + 1);
}

const std::error_category& fileErrorCategory() {
  static const FileErrorCategory category;
  return category;
}

std::error_code make_error_code(FileError error) {
  return {static_cast<int>(error), fileErrorCategory()};
}

FileStamp stampOf(const std::string& posixPath) {
  try {
    const std::optional<Place> place = placeIfThere(posixPath);
    struct stat info {};
    if (!place || fstatat(place->directory.get(), place->name.c_str(), &info, 0) != 0)
      return {};
    return stampFrom(info);
  } catch (const std::system_error&) {
    return {};
  }
}

FileStamp stampOfDescriptor(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0)
    failErrno("cannot measure an open file");
  return stampFrom(info);
}

std::string placeOf(const std::string& posixPath) {
  char* directory = realpath(parentOf(posixPath).c_str(), nullptr);
  if (!directory)
    return posixPath;
  std::string place = directory;
  std::free(directory);
  const std::string base = baseOf(posixPath);
  return place == "/" ? "/" + base : place + "/" + base;
}

namespace {

// What trustedTarget finds, and where the walk ended when it reached the last component: the
// directory that holds it, open, so that the file is opened in the very directory that was
// checked.
struct Resolved {
  std::string path;
  std::optional<Place> place;
};

Resolved resolve(const std::string& posixPath, bool* othersLinks) {
  if (othersLinks)
    *othersLinks = false;
  if (posixPath.empty())
    return {posixPath, std::nullopt};
  std::deque<std::string> pending = componentsOf(posixPath);
  FileDescriptor directory = openStart(posixPath.front() == '/');
  std::string named = posixPath.front() == '/' ? "/" : "";
  int looks = 0;  // links followed and components looked at again
  auto rest = [&](const std::string& from) {
    std::string path = from;
    for (const std::string& part : pending)
      path = joined(path, part);
    return path;
  };
  while (!pending.empty()) {
    const std::string name = pending.front();
    pending.pop_front();
    if (name == "..") {
      FileDescriptor up(::openat(directory.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (up.get() < 0)
        failErrno("cannot open " + joined(named, ".."));
      directory = std::move(up);
      named = above(named);
      continue;
    }
    const std::string here = joined(named, name);
    if (!pending.empty()) {
      // A directory on the way, most often: opened without following a link, it needs no
      // closer look.
      FileDescriptor next(
          ::openat(directory.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (next.get() >= 0) {
        directory = std::move(next);
        named = here;
        continue;
      }
      if (errno != ENOTDIR)
        return {rest(here), std::nullopt};  // missing, or no way in: the open says why
    }
    struct stat info {};
    if (fstatat(directory.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      // Nothing at that name yet (a file about to be created), or no way to look: the rest
      // stays as given, and whatever opens it meets the reason itself.
      if (pending.empty())
        return {here, Place{std::move(directory), name}};
      return {rest(here), std::nullopt};
    }
    if (S_ISLNK(info.st_mode)) {
      if (foreignIn(statOfDirectory(directory.get(), named), info.st_uid))
        throw std::system_error(FileError::foreignSymlink, here);
      if (++looks > MAX_LINKS)
        fail(ELOOP, posixPath);
      if (othersLinks && info.st_uid != geteuid() && info.st_uid != 0)
        *othersLinks = true;
      const std::string target = linkText(directory.get(), name, here);
      std::deque<std::string> parts = componentsOf(target);
      pending.insert(pending.begin(), parts.begin(), parts.end());
      if (target.front() == '/') {
        directory = openStart(true);
        named = "/";
      }
      continue;
    }
    if (pending.empty())
      return {here, Place{std::move(directory), name}};
    if (!S_ISDIR(info.st_mode))
      return {rest(here), std::nullopt};  // opening it says ENOTDIR
    // A directory now where the open found a link a moment ago: swapped since, look again.
    if (++looks > MAX_LINKS)
      fail(ELOOP, posixPath);
    pending.push_front(name);
  }
  return {named.empty() ? "." : named, std::nullopt};
}

// The directory of the resolved path's last component, and that component.
Place placeFound(Resolved& resolved) {
  return resolved.place ? std::move(*resolved.place) : placeWithoutLinks(resolved.path);
}

}  // namespace

std::string trustedTarget(const std::string& posixPath, bool* othersLinks) {
  return resolve(posixPath, othersLinks).path;
}

int openRegularFile(const std::string& posixPath, int flags) {
  Resolved resolved = resolve(posixPath, nullptr);
  const std::string& path = resolved.path;
  const Place place = placeFound(resolved);
  const int at = place.directory.get();
  const bool writing = (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
  const struct stat directory = statOfDirectory(at, parentOf(path));
  // Looked at first, so that a device is never opened at all (opening one can have effects).
  struct stat before {};
  if (fstatat(at, place.name.c_str(), &before, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(before.st_mode) && !S_ISLNK(before.st_mode))
      throw std::system_error(FileError::notARegularFile, path);
    if (writing && notToBeWritten(directory, before))
      throw std::system_error(FileError::foreignFile, path);
  }
  // O_NONBLOCK: a FIFO put there since must not stop the program in open(). Emptying waits
  // until the file is known to be one that may be written.
  FileDescriptor file(::openat(at, place.name.c_str(),
                               (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  if (file.get() < 0)
    failErrno("cannot open " + path);
  struct stat info {};
  if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
    throw std::system_error(FileError::notARegularFile, path);
  if (writing && notToBeWritten(directory, info))
    throw std::system_error(FileError::foreignFile, path);
  if ((flags & O_TRUNC) != 0 && ftruncate(file.get(), 0) != 0)
    failErrno("cannot empty " + path);
  // A regular file never blocks; the flag goes so that the descriptor is an ordinary one.
  clearNonBlocking(file.get());
  return file.release();
}

int openPrinterPath(const std::string& posixPath) {
  bool othersLinks = false;
  Resolved resolved = resolve(posixPath, &othersLinks);
  const std::string& path = resolved.path;
  const Place place = placeFound(resolved);
  const int at = place.directory.get();
  const struct stat directory = statOfDirectory(at, parentOf(path));
  auto check = [&](const struct stat& info) {
    if (S_ISDIR(info.st_mode))
      fail(EISDIR, path);
    const bool device = S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode);
    if (!S_ISREG(info.st_mode) && !(device && !othersLinks))
      throw std::system_error(FileError::notARegularFile, path);
    if (notToBeWritten(directory, info))
      throw std::system_error(FileError::foreignFile, path);
  };
  struct stat before {};
  if (fstatat(at, place.name.c_str(), &before, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISLNK(before.st_mode)) {
    check(before);
  }
  FileDescriptor file(::openat(at, place.name.c_str(),
                               O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                               0666));
  if (file.get() < 0)
    failErrno("cannot open " + path);
  struct stat info {};
  if (fstat(file.get(), &info) != 0)
    failErrno("cannot examine " + path);
  check(info);
  if (S_ISREG(info.st_mode) && ftruncate(file.get(), 0) != 0)
    failErrno("cannot empty " + path);
  return file.release();
}

std::string readAtMost(int fd, std::size_t maxBytes, const std::string& path) {
  // Read straight into a text of the file's size (and a byte more, to see its end), so that a
  // journal of some megabytes is neither copied as it grows nor held twice on the way.
  struct stat info {};
  std::size_t expected = 8192;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    expected = static_cast<std::size_t>(info.st_size) + 1;
  std::string content(std::min(expected, maxBytes), '\0');
  std::size_t done = 0;
  while (done < maxBytes) {
    if (done == content.size())
      content.resize(std::min(maxBytes, content.size() * 2));
    const ssize_t got =
        pread(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR)
        continue;
      failErrno("cannot read " + path);
    }
    if (got == 0)
      break;
    done += static_cast<std::size_t>(got);
  }
  content.resize(done);
  return content;
}

int createExclusively(const std::string& posixPath) {
  const Place place = placeWithoutLinks(posixPath);
  const int fd = ::openat(place.directory.get(), place.name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    failErrno("cannot create " + posixPath);
  return fd;
}

void requireReplaceable(const std::string& posixTarget) {
  const std::optional<Place> place = placeIfThere(posixTarget);
  if (!place)
    return;
  const int at = place->directory.get();
  struct stat info {};
  if (fstatat(at, place->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT)
      return;
    failErrno("cannot examine " + posixTarget);
  }
  if (!S_ISREG(info.st_mode))
    throw std::system_error(FileError::notARegularFile, posixTarget);
  // Another user's file in a shared directory may be one planted for this save to take its
  // name, permissions and all.
  if (foreignIn(statOfDirectory(at, parentOf(posixTarget)), info.st_uid))
    throw std::system_error(FileError::foreignFile, posixTarget);
  // A file its owner made read-only is not replaced behind their back.
  if (faccessat(at, place->name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 &&
      errno != ENOENT) {  // gone since: nothing to replace
    failErrno("may not replace " + posixTarget);
  }
}

namespace {

// The file at posixPath when it is a regular file (not a link) of the current user.
std::optional<struct stat> ownRegularFile(const std::string& posixPath) {
  try {
    const std::optional<Place> place = placeIfThere(posixPath);
    struct stat info {};
    if (place &&
        fstatat(place->directory.get(), place->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode) && info.st_uid == geteuid()) {
      return info;
    }
  } catch (const std::system_error&) {
  }
  return std::nullopt;
}

}  // namespace

bool isOwnLeftover(const std::string& posixPath) {
  return ownRegularFile(posixPath).has_value();
}

bool isOwnTemporary(const std::string& posixPath) {
  const std::optional<struct stat> file = ownRegularFile(posixPath);
  return file && file->st_nlink == 1;
}

void renameWithin(const std::string& fromPosix, const std::string& toPosix) {
  const Place from = placeWithoutLinks(fromPosix);
  const Place to = placeWithoutLinks(toPosix);
  if (renameat(from.directory.get(), from.name.c_str(), to.directory.get(), to.name.c_str()) != 0)
    failErrno("cannot rename " + fromPosix + " to " + toPosix);
}

bool removeAt(const std::string& posixPath) {
  const std::optional<Place> place = placeIfThere(posixPath);
  if (!place)
    return false;
  if (unlinkat(place->directory.get(), place->name.c_str(), 0) == 0)
    return true;
  if (errno == ENOENT)
    return false;
  failErrno("cannot delete " + posixPath);
}

int openDirectory(const std::string& posixPath) {
  const Place place = placeWithoutLinks(posixPath);
  const int fd = ::openat(place.directory.get(), place.name.c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    fail(linkOrError(place.directory.get(), place.name), "cannot open " + posixPath);
  return fd;
}

void changeWorkingDirectory(const std::string& posixPath) {
  Resolved resolved = resolve(posixPath, nullptr);
  const Place place = placeFound(resolved);
  const FileDescriptor directory(::openat(place.directory.get(), place.name.c_str(),
                                          O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (directory.get() < 0)
    fail(linkOrError(place.directory.get(), place.name), "cannot change to " + resolved.path);
  if (fchdir(directory.get()) != 0)
    failErrno("cannot change to " + resolved.path);
}

}  // namespace depot
