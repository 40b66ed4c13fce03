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
  int get() const { return fd_; }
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
// The stamp of posixPath now (following links); exists is false when nothing is there.
FileStamp stampOf(const std::string& posixPath);
FileStamp stampOfDescriptor(int fd);

// The directory part of posixPath: "." for a bare name, "/" for a name in the root.
std::string parentOf(const std::string& posixPath);
// The last component of posixPath: all of it for a bare name.
std::string baseOf(const std::string& posixPath);

// One name for one place: the directory of posixPath made absolute with its links resolved,
// then the last component as it is (posixPath itself when the directory cannot be resolved).
std::string placeOf(const std::string& posixPath);

// The path a link at posixPath leads to, link by link, as the kernel's protected-symlink rule
// allows it: in a directory that is sticky and writable by everyone, a link is followed only
// when it belongs to the current user or to the directory's owner; anywhere else every link is
// followed. Throws FileError::foreignSymlink for a link that may not be followed. A path that
// is no link comes back unchanged.
std::string trustedTarget(const std::string& posixPath);

// Opens the file at posixPath (after trustedTarget) with flags (O_RDONLY, O_RDWR, with or
// without O_CREAT), never blocking on a FIFO and never following a link put there since.
// Anything but a regular file is refused with FileError::notARegularFile. Returns the open
// descriptor, close-on-exec.
int openRegularFile(const std::string& posixPath, int flags);

// At most maxBytes of the open file from its start.
std::string readAtMost(int fd, std::size_t maxBytes, const std::string& path);

// Creates posixPath for writing; fails with EEXIST when anything at all is at that name (a file,
// a link, a FIFO), so that nothing but a new file of ours is ever written.
int createExclusively(const std::string& posixPath);

// A save may put a new file at posixTarget (already a trustedTarget): nothing is there, or a
// regular file that the current user may write. Throws FileError::notARegularFile or EACCES.
void requireReplaceable(const std::string& posixTarget);

// A hidden file left by an earlier save of this user: a regular file (not a link) owned by the
// current user. Anything else at that name is someone else's and is left alone.
bool isOwnLeftover(const std::string& posixPath);

}  // namespace depot
