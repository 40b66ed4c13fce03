// Another user's links and files in a shared directory, wherever they stand on a path: as a
// directory of the path, or at the name of a file the program writes (the sale's transactions
// file, the printer path, an output file). The program applies the kernel's protected-symlink
// and protected-regular rules itself, so that these tests hold with the kernel's own switched off.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "operations/operations.h"
#include "portfolio/portfolio_files.h"
#include "reports/printer.h"
#include "strings/cp437.h"
#include "support/error_of.h"
#include "support/other_user.h"
#include "support/temp_directory.h"
#include "support/test_session.h"
#include "system/dos_paths.h"
#include "system/durable_writes.h"

namespace depot {
namespace {

using testing::dosPathOf;
using testing::errorOf;
using testing::makeHolding;
using testing::otherUser;
using testing::OtherUser;
using testing::runAs;
using testing::TempDirectory;
using testing::TestSession;

constexpr int FOREIGN_LINK = static_cast<int>(FileError::foreignSymlink);
constexpr int FOREIGN_FILE = static_cast<int>(FileError::foreignFile);

Portfolio portfolioWith(int holdings) {
  Portfolio portfolio;
  for (int k = 0; k < holdings; ++k)
    portfolio.appendHolding(makeHolding("Neu " + std::to_string(k), 1 + k, 3.25f));
  portfolio.cash = 1500.5f;
  return portfolio;
}

// What row 23 says after the statement went to `destination`.
std::string printedTo(const std::string& destination) {
  TestSession t;
  t.session.printerDestination = destination;
  t.keys.type("x");
  deliverToPrinter(t.session, "Depotauszug\r\n");
  std::string row = t.textAt(23, 3, 76);
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

// The tree open to the other user, "shared" made like /tmp (root's, mode 1777), and a private
// directory of root's that holds a portfolio, a transactions file and two outputs.
struct ForeignPathsTest : ::testing::Test {
  TempDirectory tree;
  std::optional<OtherUser> other = otherUser();
  std::string shared = tree.path() + "/shared";
  std::string privat = tree.path() + "/privat";
  const std::vector<std::string> privateNames{"Depot.dpt", "Depot.mem", "Depot.tkt", "lpt.out",
                                              "aus.pdf"};

  void SetUp() override {
    if (!other)
      GTEST_SKIP() << testing::NO_OTHER_USER;
    ASSERT_EQ(chmod(tree.path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(mkdir(privat.c_str(), 0700), 0);
    for (const std::string& name : privateNames)
      tree.writeFile("privat/" + name, "Inhalt von " + name);
  }
  void expectPrivateUntouched() const {
    for (const std::string& name : privateNames)
      EXPECT_EQ(tree.readFile("privat/" + name), "Inhalt von " + name) << name;
    std::vector<std::string> names = privateNames;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(tree.list("privat"), names) << "nothing new in the private directory";
  }
  void asOther(const std::function<std::string()>& body) const {
    ASSERT_EQ(runAs(*other, body), "");
  }
  void linkAsOther(const std::string& to, const std::string& at) const {
    asOther([&]() -> std::string {
      return symlink(to.c_str(), at.c_str()) == 0 ? "" : "symlink failed";
    });
  }
  void writeAsOther(const std::string& path, const std::string& content) const {
    asOther([&]() -> std::string {
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
      if (fd < 0)
        return "cannot create " + path;
      const bool whole =
          write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
      fchmod(fd, 0666);
      close(fd);
      return whole ? "" : "short write";
    });
  }
};

// "DATEN" in the shared directory is another user's link to root's private directory: no use of
// a path through it reads or writes there. The same link made by root itself is followed.
TEST_F(ForeignPathsTest, AnotherUsersLinkIsNotFollowedAsADirectoryOfThePath) {
  const std::string daten = shared + "/DATEN";
  linkAsOther(privat, daten);
  const std::string holdings = dosPathOf(daten + "/Depot.dpt");

  EXPECT_EQ(errorOf([&] { writePortfolioFiles(portfolioWith(2), holdings, "20.12.93"); }),
            FOREIGN_LINK);
  Portfolio loaded = portfolioWith(1);
  EXPECT_EQ(errorOf([&] { loadPortfolioFiles(loaded, holdings); }), FOREIGN_LINK);
  EXPECT_EQ(loaded.holdingCount, 1);
  Portfolio selling = portfolioWith(1);
  selling.fileName = holdings;
  EXPECT_EQ(errorOf([&] { appendSale(selling, makeHolding("Verkauf", 1, 1)); }), FOREIGN_LINK);
  // Deeper in the path, and with the directory spelt through "..", it is the same link.
  EXPECT_EQ(errorOf([&] {
              writePortfolioFiles(portfolioWith(2),
                                  dosPathOf(shared + "/DATEN/../privat/Depot.dpt"), "20.12.93");
            }),
            FOREIGN_LINK);
  // (The tree is the working directory: a short path that row 23 shows whole.)
  EXPECT_EQ(printedTo("shared/DATEN/lpt"),
            "Drucker nicht erreichbar: Link eines anderen Benutzers (shared/DATEN/lpt)");
  EXPECT_EQ(errorOf([&] { replacePosixFileAtomically(daten + "/aus.pdf", "%PDF-neu"); }),
            FOREIGN_LINK);
  // Nor does the chooser (or a mask naming it) go into it, where a save would then land.
  const std::string here = currentDirectory();
  EXPECT_EQ(errorOf([&] { changeDirectory(dosPathOf(daten)); }), FOREIGN_LINK);
  EXPECT_EQ(errorOf([] { changeDirectory("SHARED\\DATEN"); }), FOREIGN_LINK);
  EXPECT_EQ(currentDirectory(), here);
  expectPrivateUntouched();

  std::filesystem::remove(daten);
  ASSERT_EQ(symlink(privat.c_str(), daten.c_str()), 0);
  writePortfolioFiles(portfolioWith(2), holdings, "20.12.93");
  EXPECT_EQ(tree.readFile("privat/Depot.dpt").size(), 2 * POSITION_SIZE);
  EXPECT_TRUE(std::filesystem::is_symlink(daten));
  changeDirectory("SHARED\\DATEN");
  EXPECT_EQ(std::filesystem::current_path(), privat);
}

// The other user owns a real directory "DATEN" in the shared directory and keeps swapping it
// with a link of theirs to root's private directory, as fast as the kernel lets them, while root
// saves into DATEN over and over: a save lands in the real directory or is refused, and the
// private portfolio is never written.
TEST_F(ForeignPathsTest, ADirectorySwappedForALinkNeverLeadsASaveElsewhere) {
  const std::string daten = shared + "/DATEN";
  const std::string spare = shared + "/spare";
  asOther([&]() -> std::string { return mkdir(daten.c_str(), 0777) == 0 ? "" : "mkdir failed"; });
  linkAsOther(privat, spare);

  testing::OtherUserLoop attacker(*other, [&] {
    usleep(300);  // a window now and then in which a save can get through
    return renameat2(AT_FDCWD, daten.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE) == 0;
  });
  ASSERT_TRUE(attacker.started());

  constexpr int ROUNDS = 1000;
  int saved = 0, refused = 0, victimsWritten = 0;
  const std::string holdings = dosPathOf(daten + "/Depot.dpt");
  for (int round = 0; round < ROUNDS; ++round) {
    try {
      writePortfolioFiles(portfolioWith(1 + round % 3), holdings, "20.12.93");
      ++saved;
    } catch (const std::system_error&) {
      ++refused;
    }
    if (tree.readFile("privat/Depot.dpt") != "Inhalt von Depot.dpt" ||
        tree.readFile("privat/Depot.mem") != "Inhalt von Depot.mem") {
      ++victimsWritten;
      tree.writeFile("privat/Depot.dpt", "Inhalt von Depot.dpt");
      tree.writeFile("privat/Depot.mem", "Inhalt von Depot.mem");
    }
  }
  const long swapped = attacker.stop();

  std::cout << "[ figures  ] " << ROUNDS << " saves against " << swapped << " swaps: " << saved
            << " saved, " << refused << " refused, " << victimsWritten << " victims written\n";
  EXPECT_EQ(victimsWritten, 0);
  EXPECT_GT(swapped, ROUNDS / 4);  // the attacker really ran all along
  expectPrivateUntouched();
  // Once the swapping stops, the real directory takes the save.
  if (std::filesystem::is_symlink(daten)) {
    ASSERT_EQ(renameat2(AT_FDCWD, daten.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE), 0);
  }
  writePortfolioFiles(portfolioWith(2), holdings, "20.12.93");
  EXPECT_EQ(tree.readFile("shared/DATEN/Depot.dpt").size(), 2 * POSITION_SIZE);
}

// A file that exists under a name the program writes is written only when it belongs to the
// user or to the directory's owner, or when the directory is not one that others may plant in.
TEST_F(ForeignPathsTest, AnotherUsersFileInASharedDirectoryIsNeverWritten) {
  const std::string theirs = tree.path() + "/fremd";  // sticky and open, but the other user's
  const std::string open = tree.path() + "/offen";    // open to all, not sticky
  ASSERT_EQ(mkdir(theirs.c_str(), 0777), 0);
  ASSERT_EQ(chown(theirs.c_str(), other->uid, other->gid), 0);
  ASSERT_EQ(chmod(theirs.c_str(), 01777), 0);
  ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  struct Case {
    const char* what;
    std::string directory;
    bool fileIsTheirs;
    bool written;
  };
  const Case cases[] = {
      {"another user's file in a sticky shared directory", shared, true, false},
      {"my own file in a sticky shared directory", shared, false, true},
      {"the directory owner's file in a sticky shared directory", theirs, true, true},
      {"another user's file in a shared directory without the sticky bit", open, true, true},
  };
  const std::string planted = "vom anderen Benutzer\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"Depot.dpt", "Depot.mem", "Depot.tkt", "lpt.out", "aus.pdf"}) {
      const std::string path = c.directory + "/" + name;
      std::filesystem::remove(path);
      if (c.fileIsTheirs) {
        writeAsOther(path, planted);
      } else {
        tree.writeFile(path.substr(tree.path().size() + 1), planted);
      }
    }
    const std::string at = c.directory + "/";
    const std::string relative = at.substr(tree.path().size() + 1);  // from the working directory
    auto plantedStays = [&](const char* name) {
      EXPECT_EQ(tree.readFile(relative + name), planted) << name;
    };
    // The sale's append into the transactions file.
    Portfolio selling = portfolioWith(1);
    selling.fileName = dosPathOf(at + "Depot.dpt");
    const int sale = errorOf([&] { appendSale(selling, makeHolding("Verkauf", 1, 1)); });
    EXPECT_EQ(sale, c.written ? 0 : FOREIGN_FILE);
    // The printer path.
    const std::string printer = printedTo(relative + "lpt.out");
    if (c.written) {
      EXPECT_EQ(printer, "Depotauszug gesendet an " + relative + "lpt.out");
      EXPECT_EQ(tree.readFile(relative + "lpt.out"), "Depotauszug\r\n");
    } else {
      EXPECT_EQ(printer, "Drucker nicht erreichbar: Datei eines anderen Benutzers (" + relative +
                             "lpt.out)");
    }
    // An output file, and a pair saved over planted files (their name, mode 0666 and all).
    EXPECT_EQ(errorOf([&] { replacePosixFileAtomically(at + "aus.pdf", "%PDF-neu"); }),
              c.written ? 0 : FOREIGN_FILE);
    EXPECT_EQ(errorOf([&] { writePortfolioFiles(portfolioWith(2), selling.fileName, "20.12.93"); }),
              c.written ? 0 : FOREIGN_FILE);
    if (!c.written) {
      for (const char* name : {"Depot.dpt", "Depot.mem", "Depot.tkt", "lpt.out", "aus.pdf"})
        plantedStays(name);
      EXPECT_EQ(tree.list("shared"), (std::vector<std::string>{"Depot.dpt", "Depot.mem",
                                                               "Depot.tkt", "aus.pdf", "lpt.out"}));
    }
  }
}

// A printer device is written when the user names it, or through a link of their own or of the
// system's; a link of another user's never turns a printer path into a device, even where the
// rule lets the link be followed (in the other user's own directory).
TEST_F(ForeignPathsTest, APrinterDeviceIsReachedOnlyByThePathTheUserGave) {
  const std::string theirs = tree.path() + "/fremd";
  ASSERT_EQ(mkdir(theirs.c_str(), 0755), 0);
  ASSERT_EQ(chown(theirs.c_str(), other->uid, other->gid), 0);
  linkAsOther("/dev/null", theirs + "/lpt");
  ASSERT_EQ(symlink("/dev/null", "mein-drucker"), 0);
  EXPECT_EQ(printedTo("/dev/null"), "Depotauszug gesendet an /dev/null");
  EXPECT_EQ(printedTo("mein-drucker"), "Depotauszug gesendet an mein-drucker");
  EXPECT_EQ(printedTo("fremd/lpt"),
            cp437::fromUtf8("Drucker nicht erreichbar: keine gewöhnliche Datei (fremd/lpt)"));
}

// A second name in the shared directory for a file of root's elsewhere (a hard link, which the
// kernel lets anyone make where protected_hardlinks is off): the sale and the printer do not
// write through it, and an output file replaced at that name leaves the other name's file as it
// was. (Made by root here: a hard link belongs to the file's owner, whoever made it.)
TEST_F(ForeignPathsTest, ASecondNameForAFileElsewhereIsNotWrittenThrough) {
  const std::string victim = privat + "/Depot.tkt";
  for (const char* name : {"Depot.tkt", "lpt.out", "aus.pdf"})
    ASSERT_EQ(link(victim.c_str(), (shared + "/" + name).c_str()), 0) << name;
  Portfolio selling = portfolioWith(1);
  selling.fileName = dosPathOf(shared + "/Depot.dpt");
  EXPECT_EQ(errorOf([&] { appendSale(selling, makeHolding("Verkauf", 1, 1)); }), FOREIGN_FILE);
  EXPECT_EQ(printedTo("shared/lpt.out"),
            "Drucker nicht erreichbar: Datei eines anderen Benutzers (shared/lpt.out)");
  replacePosixFileAtomically(shared + "/aus.pdf", "%PDF-neu");
  EXPECT_EQ(tree.readFile("shared/aus.pdf"), "%PDF-neu");
  expectPrivateUntouched();
}

// "Speichern" under the name of a pair another user planted in the shared directory (mode 0666,
// so that they could rewrite it later): refused with the reason, nothing replaced.
TEST_F(ForeignPathsTest, SpeichernOverAPairAnotherUserPlantedSaysWhose) {
  writeAsOther(shared + "/Depot.dpt", "gepflanzt");
  writeAsOther(shared + "/Depot.mem", "gepflanzt");
  TestSession t;
  t.portfolio = portfolioWith(1);
  t.portfolio.fileName = dosPathOf(shared + "/Depot.dpt");
  t.portfolio.changed = true;
  // The pair was not loaded: J to the question whether to overwrite it, then the refusal.
  t.keys.enter().type("j").enter().key(' ');
  savePortfolio(t.session);
  const std::string message = "Speichern nicht m\x94glich: Datei eines anderen Benutzers";
  EXPECT_EQ(t.textAt(23, 3, static_cast<int>(message.size())), message);
  EXPECT_TRUE(t.portfolio.changed);
  EXPECT_EQ(tree.readFile("shared/Depot.dpt"), "gepflanzt");
  EXPECT_EQ(tree.readFile("shared/Depot.mem"), "gepflanzt");
  EXPECT_EQ(tree.list("shared"), (std::vector<std::string>{"Depot.dpt", "Depot.mem"}));
}

}  // namespace
}  // namespace depot
