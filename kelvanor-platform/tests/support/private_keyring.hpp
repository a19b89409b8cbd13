#pragma once

// A credential store of the test process's own: a private session bus with an unlocked
// keyring daemon on it, its files in a temporary folder. Started on first use, once per
// process, and pointed to by the process's DBUS_SESSION_BUS_ADDRESS; it ends with the process.

#include <sys/types.h>

#include <optional>
#include <string>

namespace kelvanor::platform::testing {

// Starts the keyring when needed; false with the reason in `why` when it cannot start.
bool use_private_keyring(std::string& why);

// While it lives, the private keyring's daemon is stopped: calls made meanwhile wait on the bus
// as they would for a store that is waiting for the user, and go on once it resumes.
class KeyringStopped {
  public:
    KeyringStopped();
    ~KeyringStopped();
    KeyringStopped(const KeyringStopped&) = delete;
    KeyringStopped& operator=(const KeyringStopped&) = delete;
    void resume();

  private:
    pid_t daemon_ = 0;
};

// While it lives, the process sees no session bus at all, as on a machine without a store.
class NoSessionBus {
  public:
    NoSessionBus();
    ~NoSessionBus();
    NoSessionBus(const NoSessionBus&) = delete;
    NoSessionBus& operator=(const NoSessionBus&) = delete;

  private:
    std::optional<std::string> address_;
    std::optional<std::string> runtime_;
};

}  // namespace kelvanor::platform::testing
