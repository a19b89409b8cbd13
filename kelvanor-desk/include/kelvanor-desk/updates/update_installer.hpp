#pragma once
// Installing a downloaded release when the program quits. The release is an installer program;
// it is started once, after the quit, and waits for this process to exit before it replaces the
// installed copy: silently after a plain quit, showing its progress and starting the program
// again when the user chose "Restart now". It is started only from the owner-only download
// folder, and only while the file there is still the one the trusted feed named (a regular file
// of this user, with the feed's size and SHA-256), so a file changed after its download never
// runs. The quit is never held up.

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "kelvanor-desk/updates/updater.hpp"

namespace kelvanor::desk {

// The installer's arguments: "--wait-for-process" and the process id, then "--restart" or
// "--silent".
std::vector<std::string> update_installer_arguments(bool restart, std::int64_t process);

// Checks the package again and makes it executable by its owner only; the error says what failed.
std::expected<void, std::string> check_downloaded_package(const DownloadedRelease& release);

// Starts a program detached with these arguments (the platform's start in the program).
using InstallerLauncher = std::function<std::expected<void, std::string>(
    const std::filesystem::path&, std::span<const std::string>)>;
InstallerLauncher detached_installer_launcher();

// Checks the package and starts it for the current process; the error is the reason it was not.
std::expected<void, std::string> start_update_installer(const DownloadedRelease& release,
                                                        bool restart,
                                                        const InstallerLauncher& launch);

// The quit step: with an update client and a release waiting, starts its installer; a refusal is
// logged ("Could not start the update installer: {}") and the quit goes on. Without a release it
// does nothing and logs nothing.
void install_update_on_quit(kui::App& app, const InstallerLauncher& launch);

}  // namespace kelvanor::desk
