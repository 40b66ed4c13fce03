#include "e2e/print_server.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace depot::e2e {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* CUPSD = "/usr/sbin/cupsd";
constexpr const char* PDF_BACKEND = "/usr/lib/cups/backend/cups-pdf";
constexpr const char* PDF_PRINTER_DESCRIPTION = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
// The PDF backend reads its settings only from here, from the file that the instance name in
// its device URI picks; each server of ours adds one file of its own and takes it away again.
constexpr const char* BACKEND_CONFIG_DIR = "/etc/cups";
constexpr std::string_view INSTANCE_PREFIX = "depot-test-";
constexpr std::string_view SERVER_DIR_PREFIX = "depot-cups-";
constexpr const char* CLIENTS[] = {"lp",         "lpstat",     "lpadmin",    "lpoptions",
                                   "cupsaccept", "cupsreject", "cupsenable", "cupsdisable",
                                   "gs",         "pdftotext",  "pdfimages"};

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(std::string(path ? path : "") + ":/usr/sbin:/sbin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && access((fs::path(dir) / program).c_str(), X_OK) == 0)
      return true;
  }
  return false;
}

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush())
    throw std::runtime_error("cannot write " + path.string());
}

void makeDirectory(const fs::path& path, mode_t mode, gid_t group) {
  if (mkdir(path.c_str(), mode) != 0 || chmod(path.c_str(), mode) != 0 ||
      chown(path.c_str(), 0, group) != 0) {
    throw std::runtime_error("cannot set up " + path.string() + ": " + std::strerror(errno));
  }
}

// What a test process that died before it could clean up left behind: the PDF printer's
// settings and the server's directory, both named after the process.
void removeLeftoversOfDeadTests() {
  const std::pair<const char*, std::string> places[] = {
      {BACKEND_CONFIG_DIR, "cups-pdf-" + std::string(INSTANCE_PREFIX)},
      {"/tmp", std::string(SERVER_DIR_PREFIX)}};
  for (const auto& [dir, prefix] : places) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(dir, ignored)) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with(prefix))
        continue;
      const pid_t owner = std::atoi(name.c_str() + prefix.size());
      if (owner > 0 && kill(owner, 0) != 0 && errno == ESRCH)
        fs::remove_all(entry.path(), ignored);
    }
  }
}

bool acceptsConnections(const fs::path& socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  const bool connected =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty())
      lines.push_back(line);
  }
  return lines;
}

}  // namespace

std::string PrintServer::unavailable() {
  std::string missing;
  for (const char* file : {CUPSD, PDF_BACKEND, PDF_PRINTER_DESCRIPTION}) {
    if (!fs::exists(file))
      missing += std::string(" ") + file;
  }
  for (const char* program : CLIENTS) {
    if (!onPath(program))
      missing += std::string(" ") + program;
  }
  if (!missing.empty()) {
    return "no print server to test with; missing:" + missing +
           " (Debian packages cups, cups-client, printer-driver-cups-pdf, poppler-utils)";
  }
  if (geteuid() != 0)
    return "the virtual PDF printer works only under a print server started by root";
  if (getgrnam("lp") == nullptr)
    return "no group lp for the print server's filters";
  // Debian's AppArmor profile lets the PDF printer read only its system-wide settings.
  if (readAll("/sys/kernel/security/apparmor/profiles")
          .find(std::string(PDF_BACKEND) + " (enforce)") != std::string::npos) {
    return "AppArmor confines the PDF printer to its system-wide settings and folders";
  }
  if (access(BACKEND_CONFIG_DIR, W_OK) != 0)
    return std::string("cannot add the PDF printer's settings to ") + BACKEND_CONFIG_DIR;
  return {};
}

PrintServer::PrintServer() {
  try {
    start();
  } catch (...) {
    cleanUp();
    throw;
  }
}

PrintServer::~PrintServer() {
  cleanUp();
}

void PrintServer::start() {
  removeLeftoversOfDeadTests();
  // Short, for the socket's name; readable by the filters, which run as user lp.
  std::string pattern =
      "/tmp/" + std::string(SERVER_DIR_PREFIX) + std::to_string(getpid()) + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  chmod(root_.c_str(), 0755);
  const gid_t lp = getgrnam("lp")->gr_gid;
  makeDirectory(root_ / "conf", 0755, lp);
  makeDirectory(root_ / "spool", 0710, lp);
  makeDirectory(root_ / "tmp", 01770, lp);
  makeDirectory(root_ / "cache", 0770, lp);
  makeDirectory(root_ / "state", 0755, lp);
  makeDirectory(root_ / "log", 0755, 0);
  makeDirectory(root_ / "out", 0755, 0);
  makeDirectory(root_ / "home", 0700, 0);

  const fs::path conf = root_ / "conf";
  writeText(conf / "cups-files.conf",
            "ServerRoot " + conf.string() + "\nRequestRoot " + (root_ / "spool").string() +
                "\nTempDir " + (root_ / "tmp").string() + "\nCacheDir " +
                (root_ / "cache").string() + "\nStateDir " + (root_ / "state").string() +
                "\nErrorLog " + (root_ / "log/error_log").string() + "\nAccessLog " +
                (root_ / "log/access_log").string() + "\nPageLog " +
                (root_ / "log/page_log").string() +
                "\nSystemGroup root\nServerBin /usr/lib/cups\n"
                "DataDir /usr/share/cups\n");
  // Only its own socket: no network port, no printers announced or looked for. The debug log
  // shows which filters a job went through.
  writeText(conf / "cupsd.conf", "Listen " + socket().string() +
                                     "\nBrowsing Off\nBrowseLocalProtocols none\n"
                                     "DefaultShared No\nWebInterface No\nLogLevel debug\n"
                                     "MaxLogSize 0\nDefaultAuthType None\n");

  static std::atomic<int> serial{0};
  const std::string instance =
      std::string(INSTANCE_PREFIX) + std::to_string(getpid()) + "-" + std::to_string(++serial);
  const fs::path config = fs::path(BACKEND_CONFIG_DIR) / ("cups-pdf-" + instance + ".conf");
  const int fd = open(config.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0)
    throw std::runtime_error("cannot create " + config.string() + ": " + std::strerror(errno));
  close(fd);
  backendConfig_ = config;
  writeText(config, "Out " + (root_ / "out").string() + "\nAnonDirName " +
                        (root_ / "out").string() + "\nSpool " + (root_ / "pdf-spool").string() +
                        "\nLog " + (root_ / "log").string() + "\nLogType 3\n");

  startDaemon();
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!acceptsConnections(socket())) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("cupsd ended at its start\n" + logs());
    }
    if (Clock::now() > deadline)
      throw std::runtime_error("cupsd does not answer\n" + logs());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (const std::vector<std::string>& setup :
       {std::vector<std::string>{"lpadmin", "-p", PRINTER, "-E", "-v", "cups-pdf:/" + instance,
                                 "-P", PDF_PRINTER_DESCRIPTION},
        std::vector<std::string>{"lpoptions", "-d", PRINTER}}) {
    const CommandResult result = run(setup);
    if (!result.succeeded())
      throw std::runtime_error(setup[0] + " failed: " + result.output + "\n" + logs());
  }
}

void PrintServer::startDaemon() {
  const std::string configFile = (root_ / "conf/cupsd.conf").string();
  const std::string filesFile = (root_ / "conf/cups-files.conf").string();
  const char* argv[] = {CUPSD, "-f", "-c", configFile.c_str(), "-s", filesFile.c_str(), nullptr};
  const char* envp[] = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LANG=C", nullptr};
  const int output =
      open((root_ / "log/cupsd.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (output < 0 || nothing < 0)
    throw std::runtime_error("cannot open cupsd's output");
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // Ends with the test process, however that ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
      _exit(127);
    setsid();
    dup2(nothing, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    execve(CUPSD, const_cast<char* const*>(argv), const_cast<char* const*>(envp));
    _exit(127);
  }
  close(output);
  close(nothing);
  if (pid_ < 0)
    throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
}

void PrintServer::stop() {
  if (pid_ <= 0)
    return;
  kill(pid_, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
}

void PrintServer::cleanUp() {
  stop();
  std::error_code ignored;
  if (!backendConfig_.empty())
    fs::remove(backendConfig_, ignored);
  if (!root_.empty())
    fs::remove_all(root_, ignored);
}

fs::path PrintServer::socket() const {
  return root_ / "cups.sock";
}

PrintServer::Environment PrintServer::environment() const {
  return {{"CUPS_SERVER", socket().string()},  {"CUPS_SERVERROOT", (root_ / "conf").string()},
          {"HOME", (root_ / "home").string()}, {"LPDEST", std::nullopt},
          {"PRINTER", std::nullopt},           {"DEPOT_PRINTER", std::nullopt}};
}

CommandResult PrintServer::run(const std::vector<std::string>& argv) const {
  std::vector<std::string> command = {"env", "-u", "LPDEST", "-u", "PRINTER"};
  for (const auto& [name, value] : environment()) {
    if (value)
      command.push_back(name + "=" + *value);
  }
  command.insert(command.end(), argv.begin(), argv.end());
  return runCommand(command, {}, {std::chrono::seconds(20), /*cLocale=*/true});
}

std::vector<std::string> PrintServer::waitForCompletedJobs(
    std::size_t count, std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const std::vector<std::string> jobs = linesOf(run({"lpstat", "-W", "completed", "-o"}).output);
    if (jobs.size() >= count || Clock::now() > deadline)
      return jobs;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::vector<fs::path> PrintServer::printedFiles() const {
  std::vector<fs::path> files;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(root_ / "out", ignored))
    files.push_back(entry.path());
  return files;
}

std::string PrintServer::log(const std::string& name) const {
  return readAll(root_ / "log" / name);
}

std::string PrintServer::logs() const {
  std::string text;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(root_ / "log", ignored)) {
    const std::string log = readAll(entry.path());
    text += "--- " + entry.path().filename().string() + "\n" +
            log.substr(log.size() - std::min<std::size_t>(log.size(), 6000));
  }
  return text;
}

}  // namespace depot::e2e
