#pragma once
// Writing files so that a crash at any moment leaves either the old or the new content:
// temporaries beside their targets, flushed to disk, renamed into place, directories flushed,
// and the locks that keep two writers apart. These take POSIX paths unless they say otherwise;
// every failure throws std::system_error.

#include <string>
#include <string_view>
#include <vector>

#include "system/guarded_files.h"

namespace depot {

// Writes all of content to the descriptor, through interruptions and short writes; path names
// the file in the failure.
void writeAll(int fd, std::string_view content, const std::string& path);

// Replaces the file's content in one step (dosPath is a DOS path): written under a temporary
// name in the same directory, flushed to disk, then renamed over the old file, so either the
// old or the new content is there at every moment. Only a regular file that may be written is
// replaced.
void replaceFileAtomically(std::string_view dosPath, std::string_view content);
// The same for a POSIX path (an output file named on the command line).
void replacePosixFileAtomically(const std::string& posixPath, std::string_view content);
// replacePosixFileAtomically for content made piece by piece, too long to be held whole: the
// temporary is made at once and takes each piece as it comes; commit() flushes it and renames it
// into place. Until then the old file stands, and an object gone without commit() (a failure on
// the way) takes its temporary with it.
class FileReplacement {
 public:
  explicit FileReplacement(const std::string& posixPath);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  void write(std::string_view piece);
  void commit();

 private:
  std::string target_;
  std::string temporary_;
  FileDescriptor file_{-1};
  bool committed_ = false;
};

// The pieces of replaceFileAtomically, for a caller that commits several files together.
// The resolved POSIX path that a replacement of dosPath writes (a symbolic link's target, as
// trustedTarget allows it).
std::string replacementTarget(std::string_view dosPath);
// A hidden name beside posixTarget (".name.tag"), the same one on every call. It always fits
// NAME_MAX: for a name too long to take the dot and the tag, a cut of the name and a hash of
// the whole ("." + cut + "~" + 16 hex digits + "." + tag), so that two long names sharing
// their beginning still get temporaries of their own.
std::string temporaryPathFor(const std::string& posixTarget, std::string_view tag);
// Creates posixPath exclusively (EEXIST when anything is at that name), writes content, gives
// it posixTarget's permissions and flushes it to disk; returns its stamp. On failure the file it
// made is gone again.
FileStamp writeFileDurably(const std::string& posixPath, std::string_view content,
                           const std::string& posixTarget);
// Renames (replacing toPosix); renameDurably then flushes the directory, so that the new name
// survives a crash.
void renameFile(const std::string& fromPosix, const std::string& toPosix);
void renameDurably(const std::string& fromPosix, const std::string& toPosix);
// Flushes the directory that holds posixPath, so that the names in it survive a crash.
void syncDirectoryOf(const std::string& posixPath);
bool pathExists(const std::string& posixPath);
void removeIfPresent(const std::string& posixPath);

// An exclusive flock on an open descriptor, held until the object goes. Another copy of the
// program holds such a lock only for a moment (one record, one save); one held far longer
// belongs to something else, and the wait gives up with EWOULDBLOCK rather than hang.
class ExclusiveLock {
 public:
  ExclusiveLock(int fd, const std::string& path);
  ~ExclusiveLock();
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

 private:
  int fd_;
};

// Exclusive flocks on whole directories, taken in one order (two holders of the same two
// directories never wait for each other) and held until the object goes. The directory itself
// is locked, not a file in it, so that a crash leaves no lock file behind and the kernel lets go
// of the lock with the process. A directory this user may not open for reading (execute-only)
// cannot be locked this way and is used unlocked, as before there were locks; nor does a file
// system that has no flock for directories stop the work. In a directory that is sticky and
// writable by everyone, a lock held by another user's process is not waited for: it guards
// nothing of ours there, and would otherwise let anyone stop our saves.
class DirectoryLock {
 public:
  explicit DirectoryLock(std::vector<std::string> posixDirectories);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  void release();
  std::vector<int> fds_;
};

}  // namespace depot
