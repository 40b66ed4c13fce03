#include "e2e/e2e_support.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "portfolio/position.h"

namespace depot::e2e {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "depot-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string readFile(const fs::path& path) {
  // In blocks, not a character at a time: the tests read whole programs, and a character at a
  // time takes seconds under the sanitizers.
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  char block[65536];
  while (in.read(block, sizeof block) || in.gcount() > 0)
    bytes.append(block, static_cast<std::size_t>(in.gcount()));
  return bytes;
}

void writeFile(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string holdingRecord(std::string_view name, int quantity, float price, std::int16_t reserved) {
  Position p;
  setField(p.name, name);
  setField(p.buyDate, "01.02.93");
  setField(p.saleDate, "");
  p.quantity = static_cast<std::int16_t>(quantity);
  p.buyPrice = p.currentQuote = p.previousQuote = price;
  p.stopLoss = price * 0.89f;
  p.reserved = reserved;
  const PositionBytes bytes = encodePosition(p);
  return std::string(bytes.begin(), bytes.end());
}

std::string localDate(const char* format) {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char text[64];
  strftime(text, sizeof text, format, &local);
  return text;
}

bool sameCell(const ScreenCell& a, const ScreenCell& b) {
  return a.text == b.text && a.fg == b.fg && a.bg == b.bg && a.bold == b.bold &&
         a.blink == b.blink && a.reverse == b.reverse && a.underline == b.underline;
}

StartedChild startWithPipes(const std::vector<std::string>& argv, const std::string& directory,
                            std::string_view input, const EnvironmentChanges& environment) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
    throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
      close(fd);
    setsid();  // no controlling terminal
    for (const auto& [name, value] : environment) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    if (chdir(directory.c_str()) != 0)
      _exit(126);
    std::vector<char*> args;
    for (const std::string& arg : argv)
      args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (!input.empty() && write(in[1], input.data(), input.size()) < 0)
    ADD_FAILURE() << "input not written";
  close(in[1]);
  return {pid, out[0], err[0]};
}

void readToEnd(int outFd, int errFd, std::string& out, std::string& err) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  int open = 2;
  while (open > 0 && poll(fds, 2, 20000) > 0) {
    for (pollfd& fd : fds) {
      if (fd.fd < 0 || (fd.revents & (POLLIN | POLLHUP)) == 0)
        continue;
      char buffer[4096];
      const ssize_t n = read(fd.fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fd.fd);
        fd.fd = -1;
        --open;
      } else {
        (&fd == &fds[0] ? out : err).append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0)
      close(fd.fd);
  }
}

DepotRun runDepot(const std::string& directory, const std::vector<std::string>& args,
                  std::string_view input, const EnvironmentChanges& environment) {
  std::vector<std::string> argv{depotBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  const StartedChild child = startWithPipes(argv, directory, input, environment);
  DepotRun run;
  readToEnd(child.out, child.err, run.out, run.err);
  int raw = 0;
  waitpid(child.pid, &raw, 0);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

ShellRun runShell(const std::string& command) {
  ShellRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr)
    return run;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    run.output.append(buffer, n);
  const int raw = ::pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

void startAtMenu(PtyTerminal& term) {
  ASSERT_TRUE(term.waitForText(" V 2.1 ")) << term.screenText();
  term.send(" ");
  ASSERT_TRUE(term.waitForTextGone("V 2.1")) << term.screenText();
  ASSERT_TRUE(term.waitForText("Aktiendepotverwaltung")) << term.screenText();
  term.send(" ");
  ASSERT_TRUE(term.waitForText(MENU_STATUS)) << term.screenText();
}

void typeField(PtyTerminal& term, std::string_view text) {
  term.type(text);
  term.send(keys::ENTER);
}

void openPurchase(PtyTerminal& term) {
  term.send("A");
  term.send("k");
  ASSERT_TRUE(term.waitForText("Aktien kaufen")) << term.screenText();
  ASSERT_TRUE(term.waitUntil([&] { return term.cursorVisible(); })) << term.screenText();
}

void enterPurchase(PtyTerminal& term, std::initializer_list<std::string_view> fields) {
  for (std::string_view field : fields)
    typeField(term, field);
  ASSERT_TRUE(term.waitForText("Alle Eingaben korrekt ? (J/N)")) << term.screenText();
  term.send(keys::ENTER);
  ASSERT_TRUE(term.waitForText("Weitere Käufe ? (J/N)")) << term.screenText();
}

void buyFromMenu(PtyTerminal& term, std::initializer_list<std::string_view> fields) {
  openPurchase(term);
  enterPurchase(term, fields);
  typeField(term, "n");
  ASSERT_TRUE(term.waitForText(MENU_STATUS)) << term.screenText();
}

void payInFromMenu(PtyTerminal& term, std::string_view amount) {
  term.send(keys::RIGHT);
  term.send(keys::RIGHT);
  term.send("g");
  ASSERT_TRUE(term.waitForText("Liquidität verändern")) << term.screenText();
  typeField(term, amount);
  ASSERT_TRUE(term.waitForText("erhöht werden ? (J/N)")) << term.screenText();
  term.send(keys::ENTER);
  ASSERT_TRUE(term.waitForText("Weiter mit beliebiger Taste")) << term.screenText();
  term.send(" ");
  ASSERT_TRUE(term.waitForText(MENU_STATUS)) << term.screenText();
}

void loadTheOneFile(PtyTerminal& term, std::string_view listed) {
  term.send("l");
  ASSERT_TRUE(term.waitForText(listed)) << term.screenText();
  term.send(keys::DOWN);
  term.send(keys::ENTER);
  ASSERT_TRUE(term.waitForText(MENU_STATUS)) << term.screenText();
}

void saveUnderProposedName(PtyTerminal& term) {
  term.send("s");
  ASSERT_TRUE(term.waitForText("Eingabe Dateiname, Speichern mit <RET>")) << term.screenText();
  term.send(keys::ENTER);
  ASSERT_TRUE(term.waitForText(MENU_STATUS)) << term.screenText();
}

void endProgram(PtyTerminal& term) {
  term.send("e");
  const auto status = term.waitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, (ExitStatus{.exited = true, .code = 0}));
}

void endWithoutSaving(PtyTerminal& term) {
  ASSERT_TRUE(term.waitForText(MENU_STATUS)) << term.screenText();
  term.send("e");
  ASSERT_TRUE(term.waitForText("Programm trotzdem beenden ? (J/N)")) << term.screenText();
  typeField(term, "j");
  const auto status = term.waitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, (ExitStatus{.exited = true, .code = 0}));
}

}  // namespace depot::e2e
