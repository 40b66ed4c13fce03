#include "reports/printer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>

#include "reports/print_test_support.h"
#include "strings/cp437.h"
#include "support/temp_directory.h"
#include "support/test_session.h"
#include "system/run_command.h"

namespace depot {
namespace {

using testing::fileBytes;
using testing::TempDirectory;
using testing::TestSession;
using testing::writeBytes;

namespace fs = std::filesystem;

constexpr std::string_view DISK_FULL_TEXT = "Druck abgebrochen: Datenträger voll (/dev/full)"_cp;
constexpr std::string_view DEVICE_NOT_READY_TEXT =
    "Drucker nicht erreichbar: Gerät nicht bereit (fifo)"_cp;
constexpr std::string_view REJECTING_TEXT = "Drucker nimmt keine Aufträge an"_cp;
constexpr std::string_view SERVER_DOWN_TEXT = "Druckdienst läuft nicht"_cp;
constexpr std::string_view NOT_SAVED_TEXT =
    "Depotauszug lässt sich nicht speichern: Verzeichnis nicht gefunden"_cp;

// Stand-ins for lp and lpstat at the front of PATH, so that no test ever reaches a real printer.
// They answer as the print server's clients do in the C locale.
class FakeSpooler {
 public:
  explicit FakeSpooler(const fs::path& dir, bool withLp = true) : bin_(dir / "bin") {
    fs::create_directories(bin_);
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    setenv("PATH", (bin_.string() + (withLp ? ":" + oldPath_ : "")).c_str(), 1);
    printerState("idle.  enabled since Mon Dec 20 10:00:00 1993");
    serverRunning(true);
    if (withLp)
      lpRefuses("lp: Error - No default destination.");
  }
  FakeSpooler(const FakeSpooler&) = delete;
  FakeSpooler& operator=(const FakeSpooler&) = delete;
  ~FakeSpooler() { setenv("PATH", oldPath_.c_str(), 1); }

  void defaultPrinter(const std::string& name) {
    lp("echo 'request id is " + name + "-17 (1 file(s))'; exit 0");
  }
  void lpRefuses(const std::string& message) { lp("echo '" + message + "' >&2; exit 1"); }
  void printerState(const std::string& state) {
    state_ = state;
    writeLpstat();
  }
  void serverRunning(bool running) {
    running_ = running;
    writeLpstat();
  }
  std::string lpArguments() const { return fileBytes(bin_ / "lp-args"); }

 private:
  void lp(const std::string& answer) {
    script("lp", "echo \"$@\" > \"" + (bin_ / "lp-args").string() + "\"; " + answer);
  }
  void writeLpstat() {
    script("lpstat", std::string("case \"$1\" in\n") + "  -r) echo 'scheduler is " +
                         (running_ ? "running" : "not running") + "' ;;\n" +
                         "  -p) echo \"printer $2 " + state_ + "\" ;;\n" + "esac");
  }
  void script(const std::string& name, const std::string& body) {
    writeBytes(bin_ / name, "#!/bin/sh\n" + body + "\n");
    fs::permissions(bin_ / name, fs::perms::owner_all);
  }
  fs::path bin_;
  std::string oldPath_;
  std::string state_;
  bool running_ = true;
};

struct Printing : ::testing::Test {
  TempDirectory dir;
  TestSession t;
  std::string stream = testing::statementOf(2);

  void deliverTo(std::optional<std::string> destination) {
    t.session.printerDestination = std::move(destination);
    t.keys.type("x");
    deliverToPrinter(t.session, stream);
    EXPECT_EQ(t.keys.keysLeft(), 0u) << "waits for one key";
  }
  std::string status() const {
    std::string row = t.textAt(23, 3, 76);
    return row.substr(0, row.find_last_not_of(' ') + 1);
  }
  void expectError(std::string_view start) {
    EXPECT_EQ(status().substr(0, start.size()), start) << status();
    EXPECT_EQ(t.attrAt(23, 3), 4);
    EXPECT_EQ(t.keys.beeps(), 1);
  }
};

TEST_F(Printing, RawFileGetsTheStreamByteForByteAndIsReplaced) {
  writeBytes("LPT1.PRN", std::string(20000, 'x'));
  deliverTo("LPT1.PRN");
  EXPECT_EQ(fileBytes("LPT1.PRN"), stream);
  EXPECT_EQ(status(), "Depotauszug gesendet an LPT1.PRN");
  EXPECT_EQ(t.attrAt(23, 3), 7);
  EXPECT_EQ(t.keys.beeps(), 0);
}

TEST_F(Printing, CommandReceivesTheStreamOnItsInput) {
  deliverTo("|cat > piped.prn");
  EXPECT_EQ(fileBytes("piped.prn"), stream);
  EXPECT_EQ(status(), "Depotauszug gesendet an |cat > piped.prn");
}

TEST_F(Printing, CommandThatStopsReadingEndsCleanly) {
  stream = std::string(1 << 20, 'x');  // far more than a pipe holds
  deliverTo("|head -c 10 > head.prn");
  EXPECT_EQ(fileBytes("head.prn"), std::string(10, 'x'));
  EXPECT_EQ(t.keys.beeps(), 0) << status();
}

TEST_F(Printing, DestinationsThatCannotBeWrittenGiveARedMessageAndReturn) {
  struct Case {
    const char* destination;
    std::string message;
  };
  fs::create_directory("ordner");
  ASSERT_EQ(mkfifo("fifo", 0600), 0);  // nobody reads it
  const std::vector<Case> cases = {
      {"fehlt/LPT1.PRN", "Drucker nicht erreichbar: Verzeichnis nicht gefunden (fehlt/LPT1.PRN)"},
      {"ordner", "Drucker nicht erreichbar: ist ein Verzeichnis (ordner)"},
      {"fifo", std::string(DEVICE_NOT_READY_TEXT)},
      {"/dev/full", std::string(DISK_FULL_TEXT)},
      {"|exit 3", "Druckbefehl fehlgeschlagen (Status 3)"},
      {"|echo 'kein Papier' >&2; exit 1", "Druckbefehl fehlgeschlagen (Status 1): kein Papier"},
      {"|kein-solcher-befehl-da", "Druckbefehl nicht gefunden"},
      {"|kill -9 $$", "Druckbefehl abgebrochen (Signal 9)"},
      {"|", "Kein Druckbefehl angegeben (DEPOT_PRINTER)"},
  };
  for (const auto& c : cases) {
    TestSession fresh;
    fresh.session.printerDestination = c.destination;
    fresh.keys.type("x");
    deliverToPrinter(fresh.session, stream);
    const std::string row = fresh.textAt(23, 3, static_cast<int>(c.message.size()));
    EXPECT_EQ(row, c.message) << c.destination;
    EXPECT_EQ(fresh.attrAt(23, 3), 4) << c.destination;
    EXPECT_EQ(fresh.keys.beeps(), 1) << c.destination;
    EXPECT_EQ(fresh.keys.keysLeft(), 0u) << c.destination;
  }
  EXPECT_FALSE(fs::exists("fehlt"));
}

TEST_F(Printing, UnsetWritesADatedPdfAndNeverOverwrites) {
  FakeSpooler spooler(dir.path());
  writeBytes("Depotauszug-1993-12-20-2.pdf", "keep");
  deliverTo(std::nullopt);
  EXPECT_EQ(status(), "Depotauszug gespeichert: Depotauszug-1993-12-20.pdf");
  EXPECT_EQ(t.attrAt(23, 3), 7) << "no default printer is no fault";
  EXPECT_EQ(fileBytes("Depotauszug-1993-12-20.pdf").substr(0, 5), "%PDF-");
  deliverTo(std::nullopt);
  EXPECT_EQ(status(), "Depotauszug gespeichert: Depotauszug-1993-12-20-3.pdf");
  EXPECT_EQ(fileBytes("Depotauszug-1993-12-20-2.pdf"), "keep");
  EXPECT_TRUE(fs::exists("Depotauszug-1993-12-20-3.pdf"));
}

TEST_F(Printing, PdfGoesToTheDefaultPrinterWithLp) {
  FakeSpooler spooler(dir.path());
  spooler.defaultPrinter("Buero");
  deliverTo(std::nullopt);
  EXPECT_EQ(status(), "An Buero gesendet, gespeichert: Depotauszug-1993-12-20.pdf");
  EXPECT_EQ(spooler.lpArguments(), "-t Depotauszug Depotauszug-1993-12-20.pdf\n");

  // The job is the printer's name and a number; a name may hold dashes itself.
  spooler.defaultPrinter("Buero-2-OG");
  deliverTo(std::nullopt);
  EXPECT_EQ(status(), "An Buero-2-OG gesendet, gespeichert: Depotauszug-1993-12-20-2.pdf");

  // A long printer name is shortened; the file name stays whole.
  spooler.defaultPrinter(std::string(70, 'P'));
  deliverTo(std::nullopt);
  EXPECT_TRUE(status().starts_with("An ...PPP")) << status();
  EXPECT_TRUE(status().ends_with(" gesendet, gespeichert: Depotauszug-1993-12-20-3.pdf"));
}

// What lp and lpstat answer, word for word, when the job does not reach paper.
TEST(PrintingFaults, EachAnswerOfTheSpoolerHasItsRedMessageAndThePdfIsKept) {
  struct Case {
    std::string lpSays;  // empty: lp takes the job
    bool serverRunning;
    std::string printerState;
    std::string message;
  };
  const std::string idle = "is idle.  enabled since Mon Dec 20 10:00:00 1993";
  const std::string gone =
      "lp: Error - ~/.cups/lpoptions file names default destination that does not exist.";
  const std::vector<Case> cases = {
      {"lp: Destination \"Buero\" is not accepting jobs.", true, idle, std::string(REJECTING_TEXT)},
      {gone, true, idle, "Standarddrucker nicht vorhanden"},
      {"lp: Error - LPDEST environment variable names default destination that does not exist.",
       true, idle, "Standarddrucker nicht vorhanden"},
      {gone, false, idle, std::string(SERVER_DOWN_TEXT)},
      {"lp: Error - No default destination.", false, idle, std::string(SERVER_DOWN_TEXT)},
      {"lp: Error - kaputt", true, idle, "Drucken fehlgeschlagen (lp)"},
      {"", true, "disabled since Mon Dec 20 10:00:00 1993 -\n\tPaused",
       "Drucker angehalten, Auftrag wartet"},
  };
  for (const auto& c : cases) {
    TempDirectory dir;
    FakeSpooler spooler(dir.path());
    if (c.lpSays.empty())
      spooler.defaultPrinter("Buero");
    else
      spooler.lpRefuses(c.lpSays);
    spooler.serverRunning(c.serverRunning);
    spooler.printerState(c.printerState);
    TestSession session;
    session.keys.type("x");
    deliverToPrinter(session.session, testing::statementOf(1));
    const std::string expected = c.message + ", gespeichert: Depotauszug-1993-12-20.pdf";
    EXPECT_EQ(session.textAt(23, 3, static_cast<int>(expected.size())), expected) << c.lpSays;
    EXPECT_EQ(session.attrAt(23, 3), 4) << c.lpSays;
    EXPECT_EQ(session.keys.beeps(), 1) << c.lpSays;
    EXPECT_EQ(fileBytes("Depotauszug-1993-12-20.pdf").substr(0, 5), "%PDF-") << c.lpSays;
  }
}

TEST_F(Printing, MachineWithoutLpJustKeepsThePdf) {
  FakeSpooler spooler(dir.path(), /*withLp=*/false);
  deliverTo(std::nullopt);
  EXPECT_EQ(status(), "Depotauszug gespeichert: Depotauszug-1993-12-20.pdf");
  EXPECT_EQ(t.attrAt(23, 3), 7);
  EXPECT_TRUE(fs::exists("Depotauszug-1993-12-20.pdf"));
}

TEST_F(Printing, PdfThatCannotBeSavedGivesARedMessage) {
  FakeSpooler spooler(dir.path());
  fs::create_directory("weg");
  fs::current_path("weg");
  fs::remove("../weg");  // the working directory is gone: nothing can be created in it
  deliverTo(std::nullopt);
  expectError(NOT_SAVED_TEXT);
}

TEST(RunCommand, AHangingCommandIsStoppedWithEverythingItStarted) {
  const auto start = std::chrono::steady_clock::now();
  const CommandResult result =
      runCommand({"/bin/sh", "-c", "sleep 30 & sleep 30"}, "", {std::chrono::milliseconds(300)});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(result.timedOut);
  EXPECT_FALSE(result.succeeded());
}

TEST(RunCommand, InputAndOutputPassThroughPipes) {
  const CommandResult result = runCommand({"tr", "a-z", "A-Z"}, "depot\n");
  EXPECT_TRUE(result.succeeded());
  EXPECT_EQ(result.output, "DEPOT\n");
  const CommandResult missing = runCommand({"kein-solches-programm"}, "");
  EXPECT_FALSE(missing.started);
  EXPECT_EQ(missing.startError, ENOENT);
}

}  // namespace
}  // namespace depot
