#include "system/guarded_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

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
    }
    return "unknown file error";
  }
};

[[noreturn]] void failErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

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

}  // namespace

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0)
    ::close(fd_);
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
  struct stat info {};
  if (stat(posixPath.c_str(), &info) != 0)
    return {};
  return stampFrom(info);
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

std::string trustedTarget(const std::string& posixPath) {
  std::string path = posixPath;
  for (int links = 0; links < MAX_LINKS; ++links) {
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
      return path;
    const std::string directory = parentOf(path);
    struct stat holder {};
    if (stat(directory.c_str(), &holder) != 0)
      failErrno("cannot examine " + directory);
    const bool shared = (holder.st_mode & S_ISVTX) != 0 && (holder.st_mode & S_IWOTH) != 0;
    if (shared && link.st_uid != geteuid() && link.st_uid != holder.st_uid)
      throw std::system_error(FileError::foreignSymlink, path);
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0)
      failErrno("cannot read the link " + path);
    if (static_cast<std::size_t>(length) >= target.size())
      throw std::system_error(ENAMETOOLONG, std::generic_category(), path);
    target.resize(static_cast<std::size_t>(length));
    path = !target.empty() && target.front() == '/' ? target : directory + "/" + target;
  }
  throw std::system_error(ELOOP, std::generic_category(), posixPath);
}

int openRegularFile(const std::string& posixPath, int flags) {
  const std::string path = trustedTarget(posixPath);
  // Looked at first, so that a device is never opened at all (opening one can have effects).
  struct stat before {};
  if (stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode))
    throw std::system_error(FileError::notARegularFile, path);
  // O_NONBLOCK: a FIFO put there since must not stop the program in open().
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0)
    failErrno("cannot open " + path);
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw std::system_error(FileError::notARegularFile, path);
  }
  // A regular file never blocks; the flag goes so that the descriptor is an ordinary one.
  const int status = fcntl(fd, F_GETFL);
  if (status >= 0)
    fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

std::string readAtMost(int fd, std::size_t maxBytes, const std::string& path) {
  std::string content;
  char buffer[8192];
  while (content.size() < maxBytes) {
    const std::size_t want = std::min(sizeof buffer, maxBytes - content.size());
    const ssize_t got = pread(fd, buffer, want, static_cast<off_t>(content.size()));
    if (got < 0) {
      if (errno == EINTR)
        continue;
      failErrno("cannot read " + path);
    }
    if (got == 0)
      break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  return content;
}

int createExclusively(const std::string& posixPath) {
  const int fd =
      ::open(posixPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    failErrno("cannot create " + posixPath);
  return fd;
}

void requireReplaceable(const std::string& posixTarget) {
  struct stat info {};
  if (lstat(posixTarget.c_str(), &info) != 0) {
    if (errno == ENOENT)
      return;
    failErrno("cannot examine " + posixTarget);
  }
  if (!S_ISREG(info.st_mode))
    throw std::system_error(FileError::notARegularFile, posixTarget);
  // A file its owner made read-only is not replaced behind their back.
  if (faccessat(AT_FDCWD, posixTarget.c_str(), W_OK, AT_EACCESS) != 0)
    failErrno("may not replace " + posixTarget);
}

bool isOwnLeftover(const std::string& posixPath) {
  struct stat info {};
  return lstat(posixPath.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid();
}

}  // namespace depot
