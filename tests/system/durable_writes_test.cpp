#include "system/durable_writes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "portfolio/portfolio_files.h"
#include "support/error_of.h"
#include "support/other_user.h"
#include "support/temp_directory.h"
#include "system/dos_paths.h"
#include "system/record_files.h"

namespace depot {
namespace {

using testing::errorOf;
using testing::TempDirectory;

TEST(DurableWrites, WholeFilesAreReadDeletedAndReplacedInOneStep) {
  TempDirectory tree;
  tree.writeFile("Depot.MEM", "alt\r\n");
  ASSERT_EQ(chmod((tree.path() + "/Depot.MEM").c_str(), 0640), 0);
  EXPECT_EQ(readWholeFile("DEPOT.mem"), "alt\r\n");
  EXPECT_TRUE(fileExists("depot.mem"));

  replaceFileAtomically("depot.mem", "neu\r\n");
  EXPECT_EQ(tree.list(), std::vector<std::string>{"Depot.MEM"});  // no temporary left
  EXPECT_EQ(tree.readFile("Depot.MEM"), "neu\r\n");
  struct stat info {};
  ASSERT_EQ(stat((tree.path() + "/Depot.MEM").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);

  // A link keeps pointing at its file, which gets the new content.
  tree.writeFile("ziel.mem", "z");
  ASSERT_EQ(symlink("ziel.mem", (tree.path() + "/link.mem").c_str()), 0);
  replaceFileAtomically("LINK.MEM", "neu");
  EXPECT_EQ(tree.readFile("ziel.mem"), "neu");

  // A replacement that cannot be put in place leaves the old state and no temporary behind.
  tree.writeFile("Ordner.mem/inhalt");
  EXPECT_EQ(errorOf([] { replaceFileAtomically("ordner.mem", "x"); }),
            static_cast<int>(FileError::notARegularFile));
  EXPECT_EQ(tree.list(),
            (std::vector<std::string>{"Depot.MEM", "Ordner.mem", "link.mem", "ziel.mem"}));
  EXPECT_EQ(errorOf([] { replaceFileAtomically("FEHLT\\x.mem", "x"); }), ENOENT);

  deleteFile("DEPOT.MEM");
  EXPECT_FALSE(fileExists("depot.mem"));
  EXPECT_FALSE(fileExists("Ordner.mem"));  // a directory is no file
  EXPECT_EQ(errorOf([] { deleteFile("depot.mem"); }), ENOENT);
  EXPECT_EQ(errorOf([] { readWholeFile("depot.mem"); }), ENOENT);
}

// Content made in pieces: the old file stands, with its permissions, until the new one is whole;
// a replacement given up on the way leaves nothing of itself.
TEST(DurableWrites, AFileReplacedPieceByPieceAppearsOnlyWhole) {
  TempDirectory tree;
  tree.writeFile("aus.txt", "alt");
  const std::string target = tree.path() + "/aus.txt";
  ASSERT_EQ(chmod(target.c_str(), 0604), 0);
  {
    FileReplacement replacement(target);
    replacement.write("ne");
    replacement.write("u");
    EXPECT_EQ(tree.readFile("aus.txt"), "alt");
    EXPECT_EQ(tree.list().size(), 2u);  // the temporary beside it
    replacement.commit();
  }
  EXPECT_EQ(tree.list(), std::vector<std::string>{"aus.txt"});
  EXPECT_EQ(tree.readFile("aus.txt"), "neu");
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0604u);

  {
    FileReplacement abandoned(target);
    abandoned.write("halb");
  }
  EXPECT_EQ(tree.list(), std::vector<std::string>{"aus.txt"});
  EXPECT_EQ(tree.readFile("aus.txt"), "neu");

  tree.writeFile("Ordner/inhalt");
  EXPECT_EQ(errorOf([&] { FileReplacement refused(tree.path() + "/Ordner"); }),
            static_cast<int>(FileError::notARegularFile));
  EXPECT_EQ(tree.list(), (std::vector<std::string>{"Ordner", "aus.txt"}));
}

// A temporary's name is found again by the same call, fits NAME_MAX, and stays apart from its
// target and from the temporary of another long name with the same beginning.
TEST(DurableWrites, TemporaryNamesAlwaysFit) {
  const std::string umlaut = "\xc3\xa4";  // two bytes of UTF-8
  const struct {
    const char* what;
    std::string name;
  } cases[] = {
      {"short", "Depot.dpt"},
      {"just fits as it is", std::string(249, 'a')},
      {"one byte too long for the dot and tag", std::string(250, 'a')},
      {"the longest", std::string(255, 'a')},
      {"a cut inside a UTF-8 sequence", std::string(201, 'b') +
                                            [&] {
                                              std::string run;
                                              for (int k = 0; k < 27; ++k)
                                                run += umlaut;
                                              return run;
                                            }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string temp = temporaryPathFor("/d/" + c.name, "save");
    EXPECT_EQ(temp, temporaryPathFor("/d/" + c.name, "save"));
    EXPECT_EQ(parentOf(temp), "/d");
    const std::string name = baseOf(temp);
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name.front(), '.');
    EXPECT_TRUE(name.ends_with(".save"));
    if (c.name.size() + 6 <= 255) {
      EXPECT_EQ(name, "." + c.name + ".save");
    }
    // No cut leaves half a character: every umlaut's two bytes stay together.
    for (std::size_t k = 0; k < name.size(); ++k) {
      if (name[k] == umlaut[0]) {
        EXPECT_EQ(name[k + 1], umlaut[1]) << k;
      } else if (name[k] == umlaut[1]) {
        EXPECT_EQ(name[k - 1], umlaut[0]) << k;
      }
    }
  }
  const std::string stem(240, 'x');
  EXPECT_NE(temporaryPathFor(stem + "1.dpt", "save"), temporaryPathFor(stem + "2.dpt", "save"));
  EXPECT_NE(temporaryPathFor(stem + "1.dpt", "save"), temporaryPathFor(stem + "1.mem", "save"));

  // A whole-file replacement of such a name works and leaves nothing beside it.
  TempDirectory tree;
  const std::string longest(255, 'z');
  tree.writeFile(longest, "alt");
  replaceFileAtomically(longest, "neu");
  EXPECT_EQ(tree.readFile(longest), "neu");
  EXPECT_EQ(tree.list(), std::vector<std::string>{longest});
}

// Another process holds the flock of a directory while a save wants it: the user's own process
// is waited for (and after a while the save gives up), anywhere; another user's is waited for
// too, except in a sticky directory open to everyone, where it guards nothing of ours and is
// passed by at once.
TEST(DurableWrites, ADirectoryLockIsHonouredUnlessAnotherUserHoldsItInASharedDirectory) {
  const std::optional<testing::OtherUser> other = testing::otherUser();
  if (!other)
    GTEST_SKIP() << testing::NO_OTHER_USER;
  TempDirectory tree;
  ASSERT_EQ(chmod(tree.path().c_str(), 0755), 0);
  tree.makeDirectory("shared");
  tree.makeDirectory("group");
  ASSERT_EQ(chmod((tree.path() + "/shared").c_str(), 01777), 0);
  ASSERT_EQ(chmod((tree.path() + "/group").c_str(), 0777), 0);
  const struct {
    const char* what;
    const char* directory;
    bool byOtherUser;
    bool honoured;
  } cases[] = {
      {"another user's lock in a sticky directory", "shared", true, false},
      {"the user's own lock in a sticky directory", "shared", false, true},
      {"another user's lock where they may write", "group", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = tree.path() + "/" + c.directory;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
      if (c.byOtherUser && (setgid(other->gid) != 0 || setuid(other->uid) != 0))
        _exit(1);
      const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
      if (fd < 0 || flock(fd, LOCK_EX) != 0)
        _exit(1);
      (void)!write(ready[1], "x", 1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the holder did not get the lock";
    close(ready[0]);
    const auto start = std::chrono::steady_clock::now();
    const int error = errorOf([&] { const DirectoryLock lock({dir}); });
    const auto waited = std::chrono::steady_clock::now() - start;
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    if (c.honoured) {
      EXPECT_EQ(error, EWOULDBLOCK);
    } else {
      EXPECT_EQ(error, 0);
      EXPECT_LT(waited, std::chrono::seconds(1));  // not the whole wait for a lock
    }
  }
}

}  // namespace
}  // namespace depot
