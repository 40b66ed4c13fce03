// A portfolio in a directory that other users can write to (/tmp and its like): whatever they
// plant under the names the program uses (links, FIFOs, devices, files of their own), the
// program writes only the files it means to, and says so when it cannot save.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "operations/operations.h"
#include "portfolio/portfolio_files.h"
#include "reports/reports.h"
#include "strings/cp437.h"
#include "support/error_of.h"
#include "support/other_user.h"
#include "support/temp_directory.h"
#include "support/test_session.h"
#include "system/dos_paths.h"
#include "system/record_files.h"

namespace depot {
namespace {

using testing::dosPathOf;
using testing::errorOf;
using testing::fixtureRecords;
using testing::makeHolding;
using testing::otherUser;
using testing::OtherUser;
using testing::runAs;
using testing::TempDirectory;
using testing::TestSession;

const std::string BALANCES = " 1500.5        10000         2000          -120         01.12.93\r\n";
const std::string FAKE_BALANCES = " 999999 999999 999999 999999 01.01.99\r\n";

struct stat statOf(const std::string& path) {
  struct stat info {};
  lstat(path.c_str(), &info);
  return info;
}

Portfolio portfolioWith(int holdings) {
  Portfolio portfolio;
  for (int k = 0; k < holdings; ++k)
    portfolio.appendHolding(makeHolding("Neu " + std::to_string(k), 1 + k, 3.25f));
  portfolio.cash = 1500.5f;
  return portfolio;
}

constexpr int FOREIGN_LINK = static_cast<int>(FileError::foreignSymlink);

// The tree opened up for the other user, with "shared" made like /tmp: root's, mode 1777.
struct SharedDirectoryTest : ::testing::Test {
  TempDirectory tree;
  std::optional<OtherUser> other = otherUser();
  std::string shared = tree.path() + "/shared";

  void SetUp() override {
    if (!other)
      GTEST_SKIP() << testing::NO_OTHER_USER;
    ASSERT_EQ(chmod(tree.path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  }
  std::string sharedFile(std::string_view name) const { return shared + "/" + std::string(name); }
  // A symbolic link at `at` to `to`, made by the other user.
  void linkAsOther(const std::string& to, const std::string& at) const {
    ASSERT_EQ(runAs(*other,
                    [&]() -> std::string {
                      return symlink(to.c_str(), at.c_str()) == 0 ? "" : "symlink failed";
                    }),
              "");
  }
  void writeAsOther(const std::string& path, const std::string& content) const {
    ASSERT_EQ(runAs(*other,
                    [&]() -> std::string {
                      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                      if (fd < 0)
                        return "cannot create " + path;
                      const bool whole = write(fd, content.data(), content.size()) ==
                                         static_cast<ssize_t>(content.size());
                      close(fd);
                      return whole ? "" : "short write";
                    }),
              "");
  }
};

// Another user keeps re-creating the save's temporaries as links to a victim file, as fast as
// the kernel lets them, while the program saves over and over: the victim is never written,
// its mode never changes, and every save either completes or is refused with the old pair
// whole.
TEST_F(SharedDirectoryTest, TemporariesAreNeverWrittenThroughALinkAnotherUserKeepsPlanting) {
  const std::string victim = tree.path() + "/opfer";
  tree.writeFile("opfer", "Inhalt des Opfers\n");
  ASSERT_EQ(chmod(victim.c_str(), 0640), 0);
  const std::string holdingsPath = dosPathOf(sharedFile("Depot.dpt"));
  writePortfolioFiles(portfolioWith(1), holdingsPath, "01.01.93");

  const std::string names[] = {sharedFile(".Depot.dpt.save"), sharedFile(".Depot.mem.save")};
  testing::OtherUserLoop attacker(*other, [&, k = 0L]() mutable {
    const std::string& name = names[k++ % 2];
    unlink(name.c_str());
    return symlink(victim.c_str(), name.c_str()) == 0;
  });
  ASSERT_TRUE(attacker.started());

  constexpr int ROUNDS = 2000;
  int saved = 0, refused = 0, victimsWritten = 0;
  const Portfolio two = portfolioWith(2), three = portfolioWith(3);
  for (int round = 0; round < ROUNDS; ++round) {
    const Portfolio& next = round % 2 ? two : three;
    std::string before = tree.readFile("shared/Depot.dpt");
    try {
      writePortfolioFiles(next, holdingsPath, "20.12.93");
      ++saved;
      EXPECT_EQ(tree.readFile("shared/Depot.dpt").size(), next.holdingCount * POSITION_SIZE);
    } catch (const std::system_error& e) {
      ++refused;
      EXPECT_EQ(e.code().value(), EEXIST) << e.what();
      EXPECT_EQ(tree.readFile("shared/Depot.dpt"), before) << "round " << round;
    }
    const struct stat info = statOf(victim);
    if (tree.readFile("opfer") != "Inhalt des Opfers\n" || (info.st_mode & 07777) != 0640) {
      ++victimsWritten;
      tree.writeFile("opfer", "Inhalt des Opfers\n");
      chmod(victim.c_str(), 0640);
    }
  }
  const long planted = attacker.stop();

  std::cout << "[ figures  ] " << ROUNDS << " saves against " << planted
            << " planted links: " << saved << " saved, " << refused << " refused, "
            << victimsWritten << " victims written\n";
  EXPECT_EQ(victimsWritten, 0);
  EXPECT_GT(planted, ROUNDS / 4);  // the attacker really ran all along
  // No temporary of ours is left: whatever remains at those names is the attacker's link.
  for (const char* name : {".Depot.dpt.save", ".Depot.mem.save"}) {
    const struct stat info = statOf(sharedFile(name));
    if (info.st_mode != 0) {
      EXPECT_TRUE(S_ISLNK(info.st_mode) && info.st_uid == other->uid) << name;
    }
  }
}

// A balances temporary that another user planted is not taken for the second half of a save
// that committed: the real balances load, the planted file stays where it is and stays theirs,
// and a save that would need its name says so instead of writing anything.
TEST_F(SharedDirectoryTest, ALeftoverTemporaryOfAnotherUserIsNeitherAdoptedNorDeleted) {
  tree.writeFile("shared/Depot.mem", BALANCES);
  tree.writeFile("shared/Depot.dpt", fixtureRecords(1));
  writeAsOther(sharedFile(".Depot.mem.save"), FAKE_BALANCES);

  TestSession t;
  changeDirectory(dosPathOf(shared));
  t.keys.extended(SCAN_DOWN).enter();  // ".." then "depot.dpt"
  loadPortfolio(t.session);
  EXPECT_EQ(t.portfolio.cash, 1500.5f);
  EXPECT_EQ(t.portfolio.holdingCount, 1);
  EXPECT_EQ(tree.readFile("shared/Depot.mem"), BALANCES);
  EXPECT_EQ(statOf(sharedFile("Depot.mem")).st_uid, 0u);
  EXPECT_EQ(tree.readFile("shared/.Depot.mem.save"), FAKE_BALANCES);
  EXPECT_EQ(statOf(sharedFile(".Depot.mem.save")).st_uid, other->uid);

  t.portfolio.changed = true;
  t.keys.enter().key(' ');
  savePortfolio(t.session);
  const std::string message =
      cp437::fromUtf8("Speichern nicht möglich: fremde temporäre Datei im Weg");
  EXPECT_EQ(t.textAt(23, 3, static_cast<int>(message.size())), message);
  EXPECT_TRUE(t.portfolio.changed);
  EXPECT_EQ(tree.readFile("shared/Depot.mem"), BALANCES);
  EXPECT_EQ(tree.readFile("shared/.Depot.mem.save"), FAKE_BALANCES);
  EXPECT_EQ(tree.list("shared"),
            (std::vector<std::string>{".Depot.mem.save", "Depot.dpt", "Depot.mem"}));
}

// Of the user's own leftovers only one that a committed save can have left is adopted, whatever
// the dates say: a balances temporary with a second name (anyone may hard-link a file of ours),
// or one reached through a link, is not.
TEST_F(SharedDirectoryTest, OwnLeftoversAreAdoptedOnlyWhenTheyCanBeASavesSecondHalf) {
  enum class Leftover { OWN, OWN_WITH_DATES_AHEAD, SECOND_NAME, LINK };
  struct Case {
    const char* what;
    Leftover leftover;
    std::string balancesAfter;
  };
  const Case cases[] = {
      {"left after the commit point", Leftover::OWN, FAKE_BALANCES},
      // The clock was set back: the old balances file is dated after everything written since.
      {"the old balances dated ahead", Leftover::OWN_WITH_DATES_AHEAD, FAKE_BALANCES},
      {"a second name of a file of ours", Leftover::SECOND_NAME, BALANCES},
      {"a link to a file of ours", Leftover::LINK, BALANCES},
  };
  for (const Case& c : cases) {
    for (const std::string& name : tree.list("shared"))
      std::filesystem::remove(sharedFile(name));
    tree.writeFile("shared/Depot.mem", BALANCES);
    tree.writeFile("shared/Depot.dpt", fixtureRecords(1));
    tree.writeFile("eigen.mem", FAKE_BALANCES);
    switch (c.leftover) {
      case Leftover::OWN:
        tree.writeFile("shared/.Depot.mem.save", FAKE_BALANCES);
        break;
      case Leftover::OWN_WITH_DATES_AHEAD: {
        tree.writeFile("shared/.Depot.mem.save", FAKE_BALANCES);
        const timespec ahead[2] = {{4102444800, 0}, {4102444800, 0}};  // 2100
        ASSERT_EQ(utimensat(AT_FDCWD, sharedFile("Depot.mem").c_str(), ahead, 0), 0);
        break;
      }
      case Leftover::SECOND_NAME:
        ASSERT_EQ(link((tree.path() + "/eigen.mem").c_str(), sharedFile(".Depot.mem.save").c_str()),
                  0);
        break;
      case Leftover::LINK:
        ASSERT_EQ(
            symlink((tree.path() + "/eigen.mem").c_str(), sharedFile(".Depot.mem.save").c_str()),
            0);
        break;
    }
    Portfolio portfolio;
    loadPortfolioFiles(portfolio, dosPathOf(sharedFile("Depot.dpt")));
    EXPECT_EQ(tree.readFile("shared/Depot.mem"), c.balancesAfter) << c.what;
    EXPECT_EQ(portfolio.cash, c.balancesAfter == BALANCES ? 1500.5f : 999999.0f) << c.what;
  }
}

// Links planted by another user at the three names, pointing at files of root's: nothing is
// written through them, nothing is read through them, and the portfolio stays as it was.
TEST_F(SharedDirectoryTest, AnotherUsersLinksAtThePortfolioNamesAreNotFollowed) {
  for (const char* name : {"opfer.dpt", "opfer.mem", "opfer.tkt"})
    tree.writeFile(name, std::string("Inhalt von ") + name);
  linkAsOther(tree.path() + "/opfer.dpt", sharedFile("Depot.dpt"));
  linkAsOther(tree.path() + "/opfer.mem", sharedFile("Depot.mem"));
  linkAsOther(tree.path() + "/opfer.tkt", sharedFile("Depot.tkt"));
  const std::string holdingsPath = dosPathOf(sharedFile("Depot.dpt"));

  EXPECT_EQ(errorOf([&] { writePortfolioFiles(portfolioWith(2), holdingsPath, "20.12.93"); }),
            FOREIGN_LINK);
  Portfolio loaded = portfolioWith(1);
  EXPECT_EQ(errorOf([&] { loadPortfolioFiles(loaded, holdingsPath); }), FOREIGN_LINK);
  EXPECT_EQ(loaded.holdingCount, 1);
  TestSession t;
  t.portfolio.fileName = holdingsPath;
  EXPECT_EQ(errorOf([&] { appendSale(t.portfolio, makeHolding("Verkauf", 1, 1)); }), FOREIGN_LINK);

  // The transactions view reads nothing through it either, and says why.
  t.portfolio.fileLoaded = true;
  t.keys.key(' ');
  showTransactions(t.session);
  const std::string message = "Transaktionsdatei nicht lesbar: Link eines anderen Benutzers ";
  EXPECT_EQ(t.textAt(23, 3, static_cast<int>(message.size())), message);

  for (const char* name : {"opfer.dpt", "opfer.mem", "opfer.tkt"})
    EXPECT_EQ(tree.readFile(name), std::string("Inhalt von ") + name);
  EXPECT_EQ(tree.list("shared"), (std::vector<std::string>{"Depot.dpt", "Depot.mem", "Depot.tkt"}));
}

// The journal and the states it keeps for undo follow the rules of the pair: another user's link
// at any of their names is never written through, and the save is refused with the old pair.
TEST_F(SharedDirectoryTest, TheJournalsNamesAreNeverWrittenThroughAnotherUsersLink) {
  tree.writeFile("opfer", "Inhalt");
  const std::string victim = tree.path() + "/opfer";
  const std::string holdingsPath = dosPathOf(sharedFile("Depot.dpt"));
  const auto refused = [&](const char* planted) {
    const std::string holdings = tree.readFile("shared/Depot.dpt");
    const std::string journal =
        tree.exists("shared/Depot.jnl") ? tree.readFile("shared/Depot.jnl") : "";
    EXPECT_NE(errorOf([&] { writePortfolioFiles(portfolioWith(3), holdingsPath, "21.12.93"); }), 0)
        << planted;
    EXPECT_EQ(tree.readFile("shared/Depot.dpt"), holdings) << planted;
    if (!journal.empty()) {
      EXPECT_EQ(tree.readFile("shared/Depot.jnl"), journal) << planted;
    }
    EXPECT_EQ(tree.readFile("opfer"), "Inhalt") << planted;
    EXPECT_EQ(statOf(victim).st_mode & 07777, 0644u) << planted;
  };
  ASSERT_EQ(chmod(victim.c_str(), 0644), 0);
  tree.writeFile("shared/Depot.dpt", "");
  tree.writeFile("shared/Depot.mem", BALANCES);

  // A first journal is made under a hidden name and linked into place.
  linkAsOther(victim, sharedFile(".Depot.jnl.new"));
  refused(".Depot.jnl.new");
  ASSERT_EQ(unlink(sharedFile(".Depot.jnl.new").c_str()), 0);
  linkAsOther(victim, sharedFile("Depot.jnl"));
  refused("Depot.jnl");
  ASSERT_EQ(unlink(sharedFile("Depot.jnl").c_str()), 0);

  writePortfolioFiles(portfolioWith(2), holdingsPath, "20.12.93");
  ASSERT_TRUE(tree.exists("shared/Depot.jnl"));
  linkAsOther(victim, sharedFile(".Depot.jnl.2"));  // the state the next save keeps
  refused(".Depot.jnl.2");
}

// Which links are followed: the kernel's protected-symlink rule, checked by the program itself.
// Outside a sticky world-writable directory every link is followed (a portfolio kept as a link
// to a file elsewhere still works), inside one only the user's own and the directory owner's.
TEST_F(SharedDirectoryTest, LinksAreFollowedAsTheProtectedSymlinkRuleAllows) {
  // A directory of the other user's, sticky and world-writable too.
  const std::string theirs = tree.path() + "/fremd";
  ASSERT_EQ(mkdir(theirs.c_str(), 0777), 0);
  ASSERT_EQ(chown(theirs.c_str(), other->uid, other->gid), 0);
  const std::string plain = tree.path() + "/offen";
  ASSERT_EQ(mkdir(plain.c_str(), 0777), 0);
  struct Case {
    const char* what;
    std::string directory;
    bool linkIsTheirs;
    unsigned mode;
    bool followed;
  };
  const Case cases[] = {
      {"another user's link in a sticky shared directory", shared, true, 01777, false},
      {"my own link in a sticky shared directory", shared, false, 01777, true},
      {"the directory owner's link in a sticky shared directory", theirs, true, 01777, true},
      {"another user's link in a shared directory without the sticky bit", plain, true, 0777, true},
      {"another user's link in a sticky directory only its owner writes", plain, true, 01755, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(chmod(c.directory.c_str(), 0777), 0);
    const std::string link = c.directory + "/Depot.dpt";
    std::filesystem::remove(link);
    std::filesystem::remove(c.directory + "/Depot.mem");
    tree.writeFile("ziel.dpt", "alt");
    if (c.linkIsTheirs)
      linkAsOther(tree.path() + "/ziel.dpt", link);
    else
      ASSERT_EQ(symlink((tree.path() + "/ziel.dpt").c_str(), link.c_str()), 0);
    ASSERT_EQ(chmod(c.directory.c_str(), c.mode), 0);
    const int error =
        errorOf([&] { writePortfolioFiles(portfolioWith(2), dosPathOf(link), "20.12.93"); });
    EXPECT_EQ(error, c.followed ? 0 : FOREIGN_LINK);
    EXPECT_EQ(tree.readFile("ziel.dpt").size(), c.followed ? 2 * POSITION_SIZE : 3u);
    EXPECT_TRUE(S_ISLNK(statOf(link).st_mode));  // the link itself stays
  }
}

// Nothing but a regular file is replaced by a save: a FIFO, a link to one or a device node under
// a portfolio name refuses the save with nothing changed.
TEST_F(SharedDirectoryTest, OnlyRegularFilesAreReplaced) {
  struct Case {
    const char* what;
    std::function<bool(const std::string& at)> make;  // false: cannot be made here
    const char* name;
  };
  const Case cases[] = {
      {"a FIFO as the holdings file",
       [](const std::string& at) { return mkfifo(at.c_str(), 0644) == 0; }, "Depot.dpt"},
      {"a link to a FIFO as the holdings file",
       [&](const std::string& at) {
         const std::string fifo = tree.path() + "/rohr";
         std::filesystem::remove(fifo);
         return mkfifo(fifo.c_str(), 0644) == 0 && symlink(fifo.c_str(), at.c_str()) == 0;
       },
       "Depot.dpt"},
      {"a device node as the balances file",
       [](const std::string& at) { return mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
       "Depot.mem"},
      {"a link to a device node as the holdings file",
       [&](const std::string& at) {
         const std::string device = tree.path() + "/geraet";
         std::filesystem::remove(device);
         return mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                symlink(device.c_str(), at.c_str()) == 0;
       },
       "Depot.dpt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDirectory place;  // the working directory while it lives
    if (std::string(c.name) == "Depot.mem")
      place.writeFile("Depot.dpt", fixtureRecords(1));
    if (!c.make(place.path() + "/" + c.name)) {
      std::cout << "[ skipped  ] " << c.what << ": cannot be made here\n";
      continue;
    }
    const mode_t kind = statOf(place.path() + "/" + c.name).st_mode & S_IFMT;
    TestSession t;
    t.portfolio.appendHolding(makeHolding("Eins", 1, 2));
    t.portfolio.changed = true;
    t.keys.enter();
    if (std::string(c.name) == "Depot.mem")
      t.keys.type("j").enter();  // the holdings file there is a file: J to overwrite it
    t.keys.key(' ');
    savePortfolio(t.session);
    const std::string message = cp437::fromUtf8("Speichern nicht möglich: keine gewöhnliche Datei");
    EXPECT_EQ(t.textAt(23, 3, static_cast<int>(message.size())), message);
    EXPECT_TRUE(t.portfolio.changed);
    EXPECT_EQ(statOf(place.path() + "/" + c.name).st_mode & S_IFMT, kind);
    for (const std::string& name : place.list())
      EXPECT_NE(name.front(), '.') << name;  // no temporary left
    if (std::string(c.name) == "Depot.mem") {
      EXPECT_EQ(place.readFile("Depot.dpt"), fixtureRecords(1));
    }
  }
}

// A holdings file its owner made read-only is not replaced behind their back, as the
// transactions file already is not: the save says "keine Schreibberechtigung".
TEST_F(SharedDirectoryTest, AReadOnlyHoldingsFileIsNotReplaced) {
  const std::string mine = tree.path() + "/eigen";
  ASSERT_EQ(mkdir(mine.c_str(), 0755), 0);
  ASSERT_EQ(chown(mine.c_str(), other->uid, other->gid), 0);
  const std::string result = runAs(*other, [&]() -> std::string {
    changeDirectory(dosPathOf(mine));
    const std::string old = fixtureRecords(2);
    std::ofstream("Depot.dpt", std::ios::binary) << old;
    if (chmod("Depot.dpt", 0444) != 0)
      return "chmod failed";
    TestSession t;
    t.portfolio.appendHolding(makeHolding("Eins", 1, 2));
    t.portfolio.changed = true;
    t.keys.enter().type("j").enter().key(' ');  // J to the question whether to overwrite
    savePortfolio(t.session);
    const std::string message =
        cp437::fromUtf8("Speichern nicht möglich: keine Schreibberechtigung");
    if (t.textAt(23, 3, static_cast<int>(message.size())) != message)
      return "row 23 reads: " + t.console.rowText(23);
    if (!t.portfolio.changed)
      return "the portfolio counts as saved";
    if (readWholeFile("Depot.dpt") != old)
      return "the read-only file was replaced";
    if (fileExists("Depot.mem"))
      return "a balances file was written";
    return "";
  });
  EXPECT_EQ(result, "");
}

}  // namespace
}  // namespace depot
