/*
 * Runs the hook named by an installer switch, which counts only as the first argument.
 */
#include "kelvanor-platform/installer_hooks.hpp"

namespace kelvanor::platform {

bool run_installer_hooks(std::span<const std::string> arguments, const InstallerHooks& hooks) {
    if (arguments.empty()) {
        return false;
    }
    void (*hook)() = nullptr;
    if (arguments.front() == "--after-install") {
        hook = hooks.after_install;
    } else if (arguments.front() == "--after-update") {
        hook = hooks.after_update;
    } else if (arguments.front() == "--before-uninstall") {
        hook = hooks.before_uninstall;
    } else {
        return false;
    }
    // A hook left null still counts as handled: the result tells that the switch was recognised.
    if (hook != nullptr) {
        hook();
    }
    return true;
}

}  // namespace kelvanor::platform
