// "Drucken" through the real program without DEPOT_PRINTER: the statement becomes a PDF in the
// working directory, the status line names it, and a key brings the menu back.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e/pty_terminal.h"

namespace depot::e2e {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  std::string path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "depot-pdf-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

std::string statementName() {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char name[40];
  strftime(name, sizeof name, "Depotauszug-%Y-%m-%d.pdf", &local);
  return name;
}

TEST(StatementPdfEndToEnd, DruckenWithoutPrinterSettingSavesAPdf) {
  TempDir dir;
  // An lpstat that knows no default printer, first in PATH, so that no real printer is used.
  const fs::path bin = fs::path(dir.path) / "bin";
  fs::create_directories(bin);
  std::ofstream(bin / "lpstat") << "#!/bin/sh\necho 'no system default destination'\n";
  fs::permissions(bin / "lpstat", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  const fs::path work = fs::path(dir.path) / "work";
  fs::create_directories(work);

  PtyTerminal term({.env = {{"DEPOT_PRINTER", std::nullopt},
                            {"PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin")}},
                    .workingDirectory = work.string()});
  ASSERT_TRUE(term.waitForText("V 2.1"));
  term.send(" ");
  ASSERT_TRUE(term.waitForTextGone("V 2.1"));
  term.send(" ");
  ASSERT_TRUE(term.waitForText("Auswahl mit den Cursortasten und <RET>"));
  term.send("A");
  term.send("k");
  ASSERT_TRUE(term.waitForText("Aktien kaufen"));
  for (std::string_view field : {"Siemens", "10", "500", "25", "01.02.93", "600"}) {
    term.type(field);
    term.send(keys::ENTER);
  }
  ASSERT_TRUE(term.waitForText("Alle Eingaben korrekt ? (J/N)"));
  term.send(keys::ENTER);
  ASSERT_TRUE(term.waitForText("Weitere Käufe ? (J/N)"));
  term.type("n");
  term.send(keys::ENTER);
  ASSERT_TRUE(term.waitForText("Auswahl mit den Cursortasten und <RET>"));

  const std::string name = statementName();
  term.send(keys::RIGHT);
  term.send(keys::RIGHT);
  term.send("d");
  ASSERT_TRUE(term.waitForText("Depotauszug gespeichert: " + name)) << term.rowText(23);
  std::ifstream pdf(work / name, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(pdf), std::istreambuf_iterator<char>()};
  EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
  EXPECT_NE(bytes.find("%%EOF"), std::string::npos);

  term.send(" ");
  EXPECT_TRUE(term.waitForTextGone("Depotauszug gespeichert"));
  EXPECT_TRUE(term.waitForText("Auswahl mit den Cursortasten und <RET>"));
}

}  // namespace
}  // namespace depot::e2e
