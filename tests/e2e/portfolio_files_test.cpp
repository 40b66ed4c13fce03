// A portfolio through the real program: loaded through the chooser, saved under a new name,
// and loaded again by a second run of the program.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/pty_terminal.h"
#include "portfolio/position.h"

namespace depot::e2e {
namespace {

struct TempDir {
  std::string path;
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "depot-files-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  void write(const std::string& name, const std::string& content) const {
    std::ofstream(path + "/" + name, std::ios::binary) << content;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path + "/" + name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }
};

std::string holdingRecord(std::string_view name, int quantity, float price) {
  Position p;
  setField(p.name, name);
  setField(p.buyDate, "01.02.93");
  setField(p.saleDate, "");
  p.quantity = static_cast<std::int16_t>(quantity);
  p.buyPrice = p.currentQuote = p.previousQuote = price;
  p.stopLoss = price * 0.89f;
  p.reserved = 0x1234;  // not interpreted, but kept
  const PositionBytes bytes = encodePosition(p);
  return std::string(bytes.begin(), bytes.end());
}

void startAtMenu(PtyTerminal& term) {
  ASSERT_TRUE(term.waitForText("V 2.1"));
  term.send(" ");
  ASSERT_TRUE(term.waitForTextGone("V 2.1"));
  term.send(" ");
  ASSERT_TRUE(term.waitForText("Auswahl mit den Cursortasten und <RET>"));
}

// "Datei", "Laden", and the entry `downs` below ".." in the chooser.
void loadThroughChooser(PtyTerminal& term, int downs, std::string_view expectedEntry) {
  term.send("l");
  ASSERT_TRUE(term.waitForText("Auswahl mit Cursortasten, Laden mit <RET>")) << term.screenText();
  ASSERT_TRUE(term.waitForText(expectedEntry)) << term.screenText();
  EXPECT_TRUE(term.screenContains(".."));
  for (int i = 0; i < downs; ++i)
    term.send(keys::DOWN);
  term.send(keys::ENTER);
  ASSERT_TRUE(term.waitForText("Auswahl mit den Cursortasten und <RET>")) << term.screenText();
}

void expectValuationShows(PtyTerminal& term, std::initializer_list<std::string_view> names) {
  term.send(keys::RIGHT);
  term.send(keys::RIGHT);
  term.send("n");
  for (std::string_view name : names) {
    EXPECT_TRUE(term.waitForText(name)) << name << "\n" << term.screenText();
  }
  // The table and the balance each wait for a key.
  for (int page = 0; page < 4 && !term.screenContains("Auswahl mit den Cursortasten und <RET>");
       ++page) {
    ASSERT_TRUE(term.waitForText("Weiter mit beliebiger Taste")) << term.screenText();
    term.send(" ");
    term.settle();
  }
  ASSERT_TRUE(term.waitForText("Auswahl mit den Cursortasten und <RET>")) << term.screenText();
}

void endProgram(PtyTerminal& term) {
  term.send("e");
  const auto status = term.waitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, (ExitStatus{.exited = true, .code = 0}));
}

TEST(PortfolioFilesEndToEnd, LoadSaveUnderANewNameAndLoadAgainInANewRun) {
  TempDir dir;
  const std::string holdings = holdingRecord("Siemens", 10, 95) + holdingRecord("BASF", 5, 200);
  dir.write("Depot.dpt", holdings);
  dir.write("Depot.mem", " 500           1450          1950          0            01.12.93\r\n");
  {
    PtyTerminal term({.workingDirectory = dir.path});
    startAtMenu(term);
    loadThroughChooser(term, 1, "depot.dpt");
    expectValuationShows(term, {"Siemens", "BASF"});

    term.send("s");
    ASSERT_TRUE(term.waitForText("Eingabe Dateiname, Speichern mit <RET>")) << term.screenText();
    EXPECT_TRUE(term.screenContains("Depot.dpt"));
    term.type("KOPIE.DPT");
    term.send(keys::ENTER);
    ASSERT_TRUE(term.waitForText("Auswahl mit den Cursortasten und <RET>")) << term.screenText();
    endProgram(term);  // saved: no question
  }
  EXPECT_EQ(dir.read("KOPIE.DPT"), holdings);
  const std::string balances = dir.read("KOPIE.mem");
  ASSERT_GE(balances.size(), 10u);
  EXPECT_EQ(balances.substr(0, 5), " 500 ");
  EXPECT_EQ(balances.substr(balances.size() - 2), "\r\n");

  {
    PtyTerminal term({.workingDirectory = dir.path});
    startAtMenu(term);
    loadThroughChooser(term, 2, "kopie.dpt");  // "..", "depot.dpt", "kopie.dpt"
    expectValuationShows(term, {"Siemens", "BASF"});
    endProgram(term);
  }
  EXPECT_EQ(dir.read("Depot.dpt"), holdings);
}

}  // namespace
}  // namespace depot::e2e
