/*
 * Verifies a downloaded update package and starts it as a detached process that is told to wait
 * for this one. install_update_on_quit takes the pending release from the Updater global and hands
 * it to start_update_installer, which runs check_downloaded_package and calls the launcher only
 * when that succeeds. Failures travel up as text in std::expected and end in the log. The launcher
 * is passed in as a function, so the verification does not depend on how a process is started.
 */
#include "kelvanor-desk/updates/update_installer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "kelvanor-platform/owner_only_folder.hpp"
#include "kelvanor-platform/program_launch.hpp"
#include "telemetry-lib/util/log.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::desk {
namespace {

constexpr std::size_t hash_piece_bytes = 1 << 20;

// Closes the descriptor on every return path of the check. A failed open leaves -1, which is not
// closed. Keep it a local: an implicit copy would close the same number twice.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Only A to F need folding because the input is a hex digest: "9AF0" becomes "9af0".
std::string lower_case(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c + ('a' - 'A'));
    return text;
}

// Hashes from the descriptor's current offset to end of file, so the caller must pass one that has
// not been read yet. Memory use stays at one piece whatever the package size.
std::expected<std::string, std::string> sha256_of(int fd, const std::string& name) {
    telemetry::Sha256 hash;
    std::vector<std::uint8_t> piece(hash_piece_bytes);
    for (;;) {
        const ssize_t got = ::read(fd, piece.data(), piece.size());
        // A signal can interrupt read before it delivers data; that is a retry, not a failure.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::unexpected(fmt::format("could not read {}: {}", name, std::strerror(errno)));
        if (got == 0)
            return telemetry::to_hex(hash.digest());
        hash.update(std::span<const std::uint8_t>(piece.data(), static_cast<std::size_t>(got)));
    }
}

}  // namespace

std::vector<std::string> update_installer_arguments(bool restart, std::int64_t process) {
    // With restart true and process 4242 this gives "--wait-for-process", "4242", "--restart".
    return {"--wait-for-process", std::to_string(process), restart ? "--restart" : "--silent"};
}

std::expected<void, std::string> check_downloaded_package(const DownloadedRelease& release) {
    const std::string name = release.package.filename().string();
    if (auto folder = platform::check_owner_only_folder(release.package.parent_path()); !folder)
        return std::unexpected(
            fmt::format("the download folder is not safe: {}", folder.error().message));
    // O_NOFOLLOW makes the open fail if the last path component is a symbolic link. Type, owner,
    // size, hash and mode are then all handled through this one descriptor, so they concern the
    // same file even if the name is changed meanwhile.
    FileDescriptor file{::open(release.package.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (file.fd < 0)
        return std::unexpected(fmt::format("could not open {}: {}", name, std::strerror(errno)));
    struct stat facts {};
    if (::fstat(file.fd, &facts) != 0)
        return std::unexpected(fmt::format("could not read {}: {}", name, std::strerror(errno)));
    if (!S_ISREG(facts.st_mode) || facts.st_uid != ::geteuid())
        return std::unexpected(fmt::format("{} is not a file of this user", name));
    // Comparing sizes first rejects a truncated download without hashing it.
    if (static_cast<std::uint64_t>(facts.st_size) != release.size)
        return std::unexpected(fmt::format("{} is {} bytes, not the {} the release feed names",
                                           name, facts.st_size, release.size));
    auto digest = sha256_of(file.fd, name);
    if (!digest)
        return std::unexpected(digest.error());
    if (*digest != lower_case(release.sha256))
        return std::unexpected(fmt::format("{} does not match its SHA-256", name));
    // The owner's execute bit is set last, so a package that fails a check never gets it here.
    if (::fchmod(file.fd, S_IRWXU) != 0)
        return std::unexpected(
            fmt::format("could not make {} executable: {}", name, std::strerror(errno)));
    return {};
}

InstallerLauncher detached_installer_launcher() {
    return [](const std::filesystem::path& program,
              std::span<const std::string> arguments) -> std::expected<void, std::string> {
        if (auto started = platform::start_detached_program(program, arguments); !started)
            return std::unexpected(started.error().message);
        return {};
    };
}

std::expected<void, std::string> start_update_installer(const DownloadedRelease& release,
                                                        bool restart,
                                                        const InstallerLauncher& launch) {
    if (auto checked = check_downloaded_package(release); !checked)
        return checked;
    // The process id is this application's own, since it is still running when the installer
    // starts.
    const std::vector<std::string> arguments =
        update_installer_arguments(restart, static_cast<std::int64_t>(::getpid()));
    return launch(release.package, arguments);
}

void install_update_on_quit(kui::App& app, const InstallerLauncher& launch) {
    if (!app.has_global<Updater>())
        return;
    const Updater& updater = app.global<Updater>();
    if (!updater.client || !updater.pending)
        return;
    // The application is quitting, so a failure is logged rather than shown.
    if (auto started = start_update_installer(*updater.pending, updater.restart_on_quit, launch);
        !started) {
        telemetry::module_logger("kelvanor_desk::updates")
            ->error("Could not start the update installer: {}", started.error());
    }
}

}  // namespace kelvanor::desk
