#pragma once
// A second user for the tests of shared directories: the tests run as root, and another user's
// links, files and limits are made by a child process that has become "nobody".

#include <sys/types.h>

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

}  // namespace depot::testing
