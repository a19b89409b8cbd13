#pragma once
// The installer's hooks. An installer starts the program with the hook's argument first
// ("--after-install", "--after-update" or "--before-uninstall", anything after it ignored); the
// program then runs that hook and ends instead of starting. On an ordinary start nothing runs.

#include <span>
#include <string>

namespace kelvanor::platform {

struct InstallerHooks {
    void (*after_install)();
    void (*after_update)();
    void (*before_uninstall)();
};

// True when the arguments named a hook and it ran: the process is to end.
bool run_installer_hooks(std::span<const std::string> arguments, const InstallerHooks& hooks);

}  // namespace kelvanor::platform
