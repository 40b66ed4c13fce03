// The commands live in a module of their own: a copy without it still starts the screen program
// and says in one line what is missing; an installed copy finds it relative to itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>

#include "app/command_module.h"
#include "e2e/e2e_support.h"
#include "e2e/pty_terminal.h"
#include "system/run_command.h"

namespace depot::e2e {
namespace {

namespace fs = std::filesystem;

TEST(CommandModule, MissingItIsOneLineAndTheScreenProgramStillStarts) {
  TempDir dir;
  const fs::path program = dir.file("depot");
  fs::copy_file(depotBinary(), program);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"show", "Depot.dpt"}, {"--version"}, {"help"}}) {
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const CommandResult run = runCommand(argv, "");
    EXPECT_EQ(run.exitStatus, 1) << args[0];
    EXPECT_EQ(run.output,
              std::string("depot: the commands' module ") + COMMAND_MODULE_FILE + " is missing\n");
  }
  PtyTerminal term({.workingDirectory = dir.path(), .binary = program.string()});
  EXPECT_TRUE(term.waitForText("V 2.1")) << term.screenText();
}

TEST(CommandModule, AnInstalledCopyFindsItRelativeToItself) {
  TempDir dir;
  const fs::path program = dir.file("usr/bin/depot");
  const fs::path module =
      dir.file("usr/bin/" DEPOT_PDF_MODULE_RELATIVE_DIR "/" + std::string(COMMAND_MODULE_FILE));
  fs::create_directories(program.parent_path());
  fs::create_directories(module.parent_path());
  fs::copy_file(depotBinary(), program);
  fs::copy_file(DEPOT_COMMAND_MODULE, module);
  const CommandResult run = runCommand({program.string(), "--version"}, "");
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_EQ(run.output.rfind("depot ", 0), 0u) << run.output;
}

// The screen program starts without the C++ streams (whose start-up sets up every locale facet
// and maps most of the run-time library) and without the commands' libraries: neither is among
// the names its loader resolves.
TEST(CommandModule, TheScreenProgramLinksNeitherTheStreamsNorTheCommandsLibraries) {
  const std::string image = readFile(depotBinary());
  ASSERT_GT(image.size(), 10000u);
  for (const char* name : {"_ZNSt8ios_base4InitC1Ev", "libcsv.so", "csv_parse"})
    EXPECT_EQ(image.find(name), std::string::npos) << name;
  EXPECT_NE(readFile(DEPOT_COMMAND_MODULE).find("csv_parse"), std::string::npos);
}

// The screen program hands an argument to the module only when it names a command; one the
// module has that the list lacks would open the screen program on a portfolio of that name.
TEST(CommandModule, EveryCommandOfTheHelpGoesToTheModule) {
  const CommandResult help = runCommand({depotBinary(), "--help"}, "", {.cLocale = true});
  ASSERT_EQ(help.exitStatus, 0) << help.output;
  const auto commands = help.output.find("Subcommands:");
  ASSERT_NE(commands, std::string::npos) << help.output;
  const std::regex line(R"(\n  ([a-z]+) )");
  int seen = 0;
  for (auto it = std::sregex_iterator(help.output.begin() + static_cast<long>(commands),
                                      help.output.end(), line);
       it != std::sregex_iterator(); ++it, ++seen) {
    const std::string name = (*it)[1];
    EXPECT_NE(std::find(COMMAND_NAMES.begin(), COMMAND_NAMES.end(), name), COMMAND_NAMES.end())
        << name;
  }
  EXPECT_GE(seen, 4) << help.output;
}

}  // namespace
}  // namespace depot::e2e
