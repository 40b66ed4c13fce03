#pragma once
// Opening, creating and replacing portfolio files without being led elsewhere: in a shared
// directory another user may plant a symbolic link, a FIFO, a device node or a file of their own
// under a name the program is about to use. These take POSIX paths; every failure throws
// std::system_error.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <system_error>

namespace depot {

// Failures that have no errno of their own.
enum class FileError {
  notARegularFile = 1,  // a directory, FIFO, device node or socket where a file belongs
  foreignSymlink,       // another user's link in a shared sticky directory
  foreignFile,          // another user's file, FIFO or device in a shared sticky directory
};
const std::error_category& fileErrorCategory();
std::error_code make_error_code(FileError error);

}  // namespace depot

template <>
struct std::is_error_code_enum<depot::FileError> : std::true_type {};

namespace depot {

// An open descriptor, closed when the object goes.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  int get() const { return fd_; }
  // Hands the descriptor over; the object no longer closes it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closing can report a late write error; it must not pass unnoticed.
  void close(const std::string& path);

 private:
  int fd_;
};

// What a file on disk is at one moment: which inode, how long, when last written. Another
// program that replaces or rewrites the file changes at least one of these.
struct FileStamp {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// The stamp of posixPath now (a link at its last component followed); exists is false when
// nothing is there.
FileStamp stampOf(const std::string& posixPath);
FileStamp stampOfDescriptor(int fd);

// The directory part of posixPath: "." for a bare name, "/" for a name in the root.
std::string parentOf(const std::string& posixPath);
// The last component of posixPath: all of it for a bare name.
std::string baseOf(const std::string& posixPath);

// One name for one place: the directory of posixPath made absolute with its links resolved,
// then the last component as it is (posixPath itself when the directory cannot be resolved).
std::string placeOf(const std::string& posixPath);

// The rules of a directory that others may write to (sticky and writable by everyone, as /tmp):
// there a link is followed, and a file that exists is opened for writing, only when it belongs
// to the current user or to the directory's owner. Everywhere else every link is followed and
// every file may be written as its permissions allow.

// posixPath with every link on the way resolved, component by component, as those rules allow:
// a link used as a directory of the path counts as much as one at its last component. Throws
// FileError::foreignSymlink for a link that may not be followed. The path that comes back has no
// link in it (from where the first missing component starts, the rest is as given);
// othersLinks, when given, tells whether a link of someone else than the current user or root
// was followed on the way.
std::string trustedTarget(const std::string& posixPath, bool* othersLinks = nullptr);

// Those functions below that do not resolve their path themselves ("after trustedTarget") open
// its directories one by one without following any link: they are meant for paths trustedTarget
// has resolved, so a link met on the way was put there since, and fails (ELOOP) instead of
// leading elsewhere.

// Opens the file at posixPath (after trustedTarget) with flags (O_RDONLY, O_RDWR, with or
// without O_CREAT or O_TRUNC), never blocking on a FIFO and never following a link put there
// since. Anything but a regular file is refused with FileError::notARegularFile; for writing,
// another user's file in a shared directory, or a file there with a second name (a hard link
// that may lead to any file of ours), with FileError::foreignFile, and it is left as it was.
// Returns the open descriptor, close-on-exec.
int openRegularFile(const std::string& posixPath, int flags);

// Opens the printer path the user named (after trustedTarget, the same rules) for writing: a
// regular file (created, or emptied), or a character device or FIFO, these only when reached
// through no link of another user's, so that a link planted in the way never turns a file into
// a device. Non-blocking, and a terminal never becomes the controlling one.
int openPrinterPath(const std::string& posixPath);

// At most maxBytes of the open file from its start.
std::string readAtMost(int fd, std::size_t maxBytes, const std::string& path);

// Creates posixPath for writing; fails with EEXIST when anything at all is at that name (a file,
// a link, a FIFO), so that nothing but a new file of ours is ever written.
int createExclusively(const std::string& posixPath);

// A save may put a new file at posixTarget (already a trustedTarget): nothing is there, or a
// regular file that the current user may write, and not another user's in a shared directory.
// Throws FileError::notARegularFile, FileError::foreignFile or EACCES.
void requireReplaceable(const std::string& posixTarget);

// A hidden file left by an earlier save of this user: a regular file (not a link) owned by the
// current user. Anything else at that name is someone else's and is left alone.
bool isOwnLeftover(const std::string& posixPath);
// A temporary that an earlier write of this user left: an own leftover with no other name. A
// hard link another user made to some old file of ours would pass the owner's check, but never
// this one.
bool isOwnTemporary(const std::string& posixPath);

// Renames fromPosix to toPosix (replacing it).
void renameWithin(const std::string& fromPosix, const std::string& toPosix);
// Removes the name posixPath; false when nothing was there.
bool removeAt(const std::string& posixPath);
// The directory posixPath open for reading (to flush it).
int openDirectory(const std::string& posixPath);
// Makes posixPath (after trustedTarget) the working directory: the very directory the walk
// checked, so that another user's link on the way never takes the program elsewhere.
void changeWorkingDirectory(const std::string& posixPath);

}  // namespace depot
