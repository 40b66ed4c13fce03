#pragma once
// A second user for the tests of shared directories: the tests run as root, and another user's
// links, files and limits are made by a child process that has become "nobody".

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>

namespace depot::testing {

struct OtherUser {
  uid_t uid;
  gid_t gid;
};

// "nobody", when this process may become it (it runs as root); none otherwise.
std::optional<OtherUser> otherUser();
inline constexpr const char* NO_OTHER_USER =
    "needs to run as root to act as a second user (nobody) in a child process";

// Runs body in a forked child that has dropped to user: what body returns (empty for success,
// otherwise what went wrong) comes back; a child that dies or does not finish within
// timeoutSeconds reports that instead.
std::string runAs(const OtherUser& user, const std::function<std::string()>& body,
                  int timeoutSeconds = 60);

// Runs body in a forked child of the same user, for an action that might hang.
std::string runInChild(const std::function<std::string()>& body, int timeoutSeconds);

// A child that has become `user` and calls `step` over and over, as fast as the kernel lets it,
// counting the calls that returned true: another user at work beside the test while it runs.
// The child dies with the test process, so that a failed assertion leaves none behind.
class OtherUserLoop {
 public:
  OtherUserLoop(const OtherUser& user, const std::function<bool()>& step);
  ~OtherUserLoop();
  OtherUserLoop(const OtherUserLoop&) = delete;
  OtherUserLoop& operator=(const OtherUserLoop&) = delete;

  // Whether the child could be started at all.
  bool started() const { return pid_ > 0; }
  // Ends the child and returns how many of its calls returned true.
  long stop();

 private:
  pid_t pid_ = -1;
  std::atomic<long>* count_ = nullptr;  // shared with the child
};

}  // namespace depot::testing
