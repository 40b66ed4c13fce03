#include "system/durable_writes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <system_error>
#include <thread>

#include "signals/ending_signal.h"
#include "strings/string_helpers.h"
#include "system/dos_paths.h"
#include "system/failures.h"
#include "system/guarded_files.h"

namespace depot {

namespace {

// Another copy of the program holds the lock only while it writes one record; a lock held far
// longer belongs to something else, and the sale is refused rather than left waiting.
constexpr int LOCK_TRIES = 500;
constexpr auto LOCK_RETRY = std::chrono::milliseconds(10);

// Waits for the lock a while, then gives up (errno EWOULDBLOCK); false, with errno set, when
// the descriptor cannot be locked at all.
// stopWaiting, when given, is asked whenever the lock is found taken; true gives up at once.
bool lockExclusively(int fd, const std::function<bool()>& stopWaiting = {}) {
  for (int attempt = 0;; ++attempt) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
      return true;
    if (errno == EINTR)
      continue;
    if (errno != EWOULDBLOCK || attempt == LOCK_TRIES)
      return false;
    if (stopWaiting && stopWaiting()) {
      errno = EWOULDBLOCK;
      return false;
    }
    // A hang-up ends the wait at once, and with it the program.
    if (pauseUnlessEnding(LOCK_RETRY)) {
      errno = EINTR;
      return false;
    }
  }
}

// Whether the flock on the open directory is held by a process of another user in a directory
// that is sticky and writable by everyone (/tmp). There another user can neither replace nor
// remove a file of ours, so their lock guards nothing of ours, and honouring it would let
// anyone stop every save and load there. The holder is read from /proc/locks; a process that
// cannot be seen is not ours, as the user's own are always visible to them.
bool lockedByAnotherUserInASharedDirectory(int fd) {
  struct stat dir {};
  if (fstat(fd, &dir) != 0 || (dir.st_mode & S_ISVTX) == 0 || (dir.st_mode & S_IWOTH) == 0)
    return false;
  std::FILE* locks = std::fopen("/proc/locks", "re");
  if (!locks)
    return false;
  long holder = -1;
  char line[256];
  while (holder < 0 && std::fgets(line, sizeof line, locks)) {
    char kind[16], access[16];
    long pid = 0;
    unsigned int major = 0, minor = 0;
    unsigned long long inode = 0;
    // "1: FLOCK  ADVISORY  WRITE 4711 fe:00:10954532 0 EOF"; waiters begin "1: ->".
    if (std::sscanf(line, "%*d: %15s %*s %15s %ld %x:%x:%llu", kind, access, &pid, &major, &minor,
                    &inode) == 6 &&
        std::string_view(kind) == "FLOCK" && inode == dir.st_ino && major == ::major(dir.st_dev) &&
        minor == ::minor(dir.st_dev)) {
      holder = pid;
    }
  }
  std::fclose(locks);
  if (holder <= 0)
    return false;  // let go meanwhile: try again
  struct stat process {};
  const std::string proc = "/proc/" + std::to_string(holder);
  return stat(proc.c_str(), &process) != 0 || process.st_uid != geteuid();
}

// Six letters or digits, chosen at random.
std::string randomTag() {
  static constexpr char LETTERS[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6] = {};
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
    failErrno("cannot choose a temporary name");
  std::string tag;
  for (const unsigned char byte : random)
    tag += LETTERS[byte % (sizeof LETTERS - 1)];
  return tag;
}

// The hidden temporary's own name for the target's name base: see temporaryPathFor.
std::string temporaryName(const std::string& base, std::string_view tag) {
  std::string name = "." + base + "." + std::string(tag);
  if (name.size() <= NAME_MAX)
    return name;
  constexpr std::size_t HASH_DIGITS = 16;
  std::size_t keep = NAME_MAX - (1 + 1 + HASH_DIGITS + 1 + tag.size());
  // The cut does not split a UTF-8 sequence, so that the hidden name still reads in a listing.
  while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80)
    --keep;
  char hash[HASH_DIGITS + 1];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a(base)));
  return "." + base.substr(0, keep) + "~" + hash + "." + std::string(tag);
}

}  // namespace

void writeAll(int fd, std::string_view content, const std::string& path) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0 && errno == EINTR)
      continue;
    // A write that moves nothing would be tried for ever.
    if (written <= 0)
      failErrno("cannot write " + path);
    content.remove_prefix(static_cast<std::size_t>(written));
  }
}

ExclusiveLock::ExclusiveLock(int fd, const std::string& path) : fd_(fd) {
  if (!lockExclusively(fd_))
    failErrno("cannot lock " + path);
}

ExclusiveLock::~ExclusiveLock() {
  flock(fd_, LOCK_UN);
}

DirectoryLock::DirectoryLock(std::vector<std::string> posixDirectories) {
  std::sort(posixDirectories.begin(), posixDirectories.end());
  posixDirectories.erase(std::unique(posixDirectories.begin(), posixDirectories.end()),
                         posixDirectories.end());
  for (const std::string& dir : posixDirectories) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      if (errno == EACCES)
        continue;  // execute-only: see the header
      const int error = errno;
      release();
      fail(error, "cannot open " + dir);
    }
    fds_.push_back(fd);
    if (!lockExclusively(fd, [fd] { return lockedByAnotherUserInASharedDirectory(fd); })) {
      const int error = errno;
      if (error == EWOULDBLOCK && lockedByAnotherUserInASharedDirectory(fd))
        continue;  // see lockedByAnotherUserInASharedDirectory
      if (error == EOPNOTSUPP || error == ENOLCK || error == EINVAL)
        continue;  // no flock here: see the header
      release();
      fail(error, "cannot lock " + dir);
    }
  }
}

DirectoryLock::~DirectoryLock() {
  release();
}

void DirectoryLock::release() {
  for (const int fd : fds_)
    ::close(fd);  // the lock goes with the descriptor
  fds_.clear();
}

namespace {

// A replacement keeps the permissions of the file it replaces; a new file gets the usual ones.
mode_t modeForReplacing(const std::string& posixTarget) {
  struct stat info {};
  if (stat(posixTarget.c_str(), &info) == 0)
    return info.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

void writeAndClose(FileDescriptor& file, const std::string& posixPath, std::string_view content,
                   const std::string& posixTarget, FileStamp* stamp = nullptr) {
  if (fchmod(file.get(), modeForReplacing(posixTarget)) != 0) {
    failErrno("cannot set the mode of " + posixPath);
  }
  writeAll(file.get(), content, posixPath);
  if (fsync(file.get()) != 0)
    failErrno("cannot flush " + posixPath);
  if (stamp)
    *stamp = stampOfDescriptor(file.get());
  file.close(posixPath);
}

}  // namespace

void syncDirectoryOf(const std::string& posixPath) {
  const std::string dir = parentOf(posixPath);
  FileDescriptor handle(openDirectory(dir));
  if (fsync(handle.get()) != 0)
    failErrno("cannot flush " + dir);
  handle.close(dir);
}

// A symbolic link keeps pointing at the file it names: the replacement goes to its target,
// unless the link is one that may not be followed.
std::string replacementTarget(std::string_view dosPath) {
  return trustedTarget(resolvePath(dosPath));
}

std::string temporaryPathFor(const std::string& posixTarget, std::string_view tag) {
  return joinPosix(parentOf(posixTarget), temporaryName(baseOf(posixTarget), tag));
}

FileStamp writeFileDurably(const std::string& posixPath, std::string_view content,
                           const std::string& posixTarget) {
  FileDescriptor file(createExclusively(posixPath));
  try {
    FileStamp stamp;
    writeAndClose(file, posixPath, content, posixTarget, &stamp);
    return stamp;
  } catch (...) {
    ::unlink(posixPath.c_str());  // ours: created just now
    throw;
  }
}

void renameFile(const std::string& fromPosix, const std::string& toPosix) {
  renameWithin(fromPosix, toPosix);
}

void renameDurably(const std::string& fromPosix, const std::string& toPosix) {
  renameFile(fromPosix, toPosix);
  syncDirectoryOf(toPosix);
}

bool pathExists(const std::string& posixPath) {
  struct stat info {};
  return lstat(posixPath.c_str(), &info) == 0;
}

void removeIfPresent(const std::string& posixPath) {
  removeAt(posixPath);
}

void replaceFileAtomically(std::string_view dosPath, std::string_view content) {
  replacePosixFileAtomically(resolvePath(dosPath), content);
}

void replacePosixFileAtomically(const std::string& posixPath, std::string_view content) {
  FileReplacement replacement(posixPath);
  replacement.write(content);
  replacement.commit();
}

FileReplacement::FileReplacement(const std::string& posixPath) : target_(trustedTarget(posixPath)) {
  requireReplaceable(target_);
  // A name of its own beside the target, fitting NAME_MAX as the save's temporaries do.
  for (int attempt = 0; file_.get() < 0; ++attempt) {
    temporary_ = temporaryPathFor(target_, randomTag());
    try {
      file_ = FileDescriptor(createExclusively(temporary_));
    } catch (const std::system_error& failure) {
      if (failure.code() != std::errc::file_exists || attempt == 99)
        throw;
    }
  }
  if (fchmod(file_.get(), modeForReplacing(target_)) != 0) {
    const int error = errno;
    try {
      removeAt(temporary_);  // ours: created just now
    } catch (const std::system_error&) {
    }
    fail(error, "cannot set the mode of " + temporary_);
  }
}

FileReplacement::~FileReplacement() {
  if (committed_)
    return;
  try {
    removeAt(temporary_);  // ours: created by this object, and the old file stands
  } catch (const std::system_error&) {
  }
}

void FileReplacement::write(std::string_view piece) {
  writeAll(file_.get(), piece, temporary_);
}

void FileReplacement::commit() {
  if (fsync(file_.get()) != 0)
    failErrno("cannot flush " + temporary_);
  file_.close(temporary_);
  renameDurably(temporary_, target_);
  committed_ = true;
}

}  // namespace depot
