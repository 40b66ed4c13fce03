#include "support/other_user.h"

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <new>

namespace depot::testing {

namespace {

std::string runForked(const std::optional<OtherUser>& user,
                      const std::function<std::string()>& body, int timeoutSeconds) {
  int channel[2];
  if (pipe(channel) != 0)
    return "cannot create a pipe";
  const pid_t child = fork();
  if (child < 0)
    return "cannot fork";
  if (child == 0) {
    close(channel[0]);
    std::string result;
    if (user && (setgroups(0, nullptr) != 0 || setgid(user->gid) != 0 || setuid(user->uid) != 0)) {
      result = "cannot become the other user";
    } else {
      try {
        result = body();
      } catch (const std::exception& e) {
        result = std::string("exception in the child: ") + e.what();
      } catch (...) {
        result = "unknown exception in the child";
      }
    }
    if (result.empty())
      result = "ok";
    std::size_t done = 0;
    while (done < result.size()) {
      const ssize_t put = write(channel[1], result.data() + done, result.size() - done);
      if (put <= 0)
        break;
      done += static_cast<std::size_t>(put);
    }
    _exit(0);
  }
  close(channel[1]);
  std::string result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  bool timedOut = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd wait{channel[0], POLLIN, 0};
    if (poll(&wait, 1, static_cast<int>(left.count())) <= 0)
      continue;
    char buffer[4096];
    const ssize_t got = read(channel[0], buffer, sizeof buffer);
    if (got <= 0)
      break;
    result.append(buffer, static_cast<std::size_t>(got));
  }
  close(channel[0]);
  if (timedOut)
    kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  if (timedOut)
    return "the child did not finish within " + std::to_string(timeoutSeconds) + " s";
  if (result.empty())
    return "the child ended without a result (status " + std::to_string(status) + ")";
  return result == "ok" ? "" : result;
}

}  // namespace

std::optional<OtherUser> otherUser() {
  if (geteuid() != 0)
    return std::nullopt;
  const passwd* entry = getpwnam("nobody");
  if (!entry || entry->pw_uid == 0)
    return std::nullopt;
  return OtherUser{entry->pw_uid, entry->pw_gid};
}

std::string runAs(const OtherUser& user, const std::function<std::string()>& body,
                  int timeoutSeconds) {
  return runForked(user, body, timeoutSeconds);
}

std::string runInChild(const std::function<std::string()>& body, int timeoutSeconds) {
  return runForked(std::nullopt, body, timeoutSeconds);
}

OtherUserLoop::OtherUserLoop(const OtherUser& user, const std::function<bool()>& step) {
  void* shared = mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED)
    return;
  count_ = new (shared) std::atomic<long>(0);
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0)
      _exit(1);
    for (;;) {
      if (step())
        count_->fetch_add(1);
    }
  }
}

OtherUserLoop::~OtherUserLoop() {
  stop();
  if (count_ != nullptr)
    munmap(count_, sizeof(std::atomic<long>));
}

long OtherUserLoop::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  return count_ != nullptr ? count_->load() : 0;
}

}  // namespace depot::testing
