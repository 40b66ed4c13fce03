// The example portfolio that the README's first steps use: copied to a directory of its own, it
// loads through the chooser and revalues to the holdings and the capital the README describes.

#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/e2e_support.h"

namespace depot::e2e {
namespace {

namespace fs = std::filesystem;

TEST(ExamplePortfolioEndToEnd, LoadsAndRevaluesAsTheFirstStepsSay) {
  TempDir dir;
  for (const char* name : {"Beispiel.dpt", "Beispiel.mem"})
    fs::copy_file(fs::path(DEPOT_SOURCE_DIR) / "examples" / name, dir.file(name));

  PtyTerminal term({.workingDirectory = dir.path()});
  startAtMenu(term);
  loadTheOneFile(term, "beispiel.dpt");

  term.send(keys::RIGHT);
  term.send(keys::RIGHT);
  term.send("n");
  ASSERT_TRUE(term.waitForText("Allianz")) << term.screenText();
  EXPECT_TRUE(term.screenContains("Siemens")) << term.screenText();
  EXPECT_TRUE(term.screenContains("BASF")) << term.screenText();
  term.send(" ");
  ASSERT_TRUE(term.waitForText("Depotbilanz:")) << term.screenText();
  EXPECT_TRUE(term.screenContains("20000.00")) << term.screenText();  // the capital paid in
}

}  // namespace
}  // namespace depot::e2e
