#pragma once
// Keeping an installed copy current: the `Updater` global on the UI thread with its status
// machine, the client that checks the signed release feed and downloads a newer package, and the
// operations the settings page, the automatic checks and the notifications call.
//
// Only a copy its installer installed updates: the installer leaves a manifest beside the
// program ("kelvanor-install.json": application id, version, channel), without which the updater
// stays Unavailable for the run. The feed address is the KELVANOR_UPDATE_URL variable, else the
// one built in; a manifest names none (a file on disk must not point the copy at another feed).
// A build tree holds no manifest, so its programs never check a feed. Every feed is trusted
// only once its signature verifies with the release public key of the build, and a package only
// once its size and SHA-256 match the trusted feed; packages land in a folder only this user may
// enter.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk/updates/signed_release_source.hpp"
#include "kelvanor-desk/updates/update_status.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

inline constexpr std::string_view installed_copy_manifest_name = "kelvanor-install.json";
inline constexpr std::string_view update_key_invalid = "The update key in this build is invalid.";
inline constexpr std::string_view update_client_failed =
    "Kelvanor could not start its update client.";
inline constexpr std::string_view only_installed_copies =
    "Only installed copies of Kelvanor update automatically.";

// What the installer wrote about this copy.
struct InstalledCopy {
    std::string application_id;
    std::string version;
    std::string channel;  // as written, trimmed
};
std::expected<InstalledCopy, std::string> read_installed_copy(
    const std::filesystem::path& manifest);
// "stable" and "beta" exactly; anything else is no channel.
std::optional<UpdateChannel> installed_channel_of(const InstalledCopy& copy);

// A downloaded package, checked against the trusted feed, waiting for the program to quit. Its
// size and SHA-256 are the feed's, checked again before the package is started.
struct DownloadedRelease {
    std::string version;
    std::filesystem::path package;
    std::string sha256;
    std::uint64_t size = 0;
};

// What a check needs: where releases come from and what this copy is.
struct UpdateClient {
    std::shared_ptr<const SignedReleaseSource> source;
    InstalledCopy copy;
    std::string channel;  // "stable" or "beta"
    std::filesystem::path download_folder;
};

struct UpdateClientConfig {
    std::string public_key_text;                // the build's release public key, base64
    std::filesystem::path manifest;             // the installed copy's manifest
    const char* environment_address = nullptr;  // KELVANOR_UPDATE_URL
    std::string built_in_address;               // the build's feed base; empty: none
    std::filesystem::path download_folder;      // made owner-only before use
};
// The configuration of this process: the build's key and feed, the manifest beside the
// program, the environment and the user's state folder.
UpdateClientConfig process_update_client_config();

// The client, or the reason there is none (one of the four texts above).
std::expected<std::shared_ptr<const UpdateClient>, std::string> make_update_client(
    std::optional<UpdateChannel> channel, const UpdateClientConfig& config);

// Newer when the dotted numbers compare greater, part by part (missing parts count as 0).
bool is_newer_version(std::string_view candidate, std::string_view installed);

// One check against the feed, on a background thread: UpToDate, Failed, or Ready with the
// checked package; `progress` sees the newer version and each new percent of its download.
// A failure is logged as a warning, of the check or of the download.
struct CheckResult {
    UpdateStatus outcome;
    std::optional<DownloadedRelease> release;
};
CheckResult check_for_update(
    const UpdateClient& client,
    const std::function<void(const std::string&, std::uint16_t)>& progress);

struct Updater {
    UpdateStatus status = update_status::Idle{};
    std::shared_ptr<const UpdateClient> client;
    std::optional<kui::WindowHandle> main_window;
    std::optional<DownloadedRelease> pending;
    std::optional<WallClock::time_point> last_checked;
    bool restart_on_quit = false;
    bool checking = false;
    std::optional<UpdateChannel> installed_channel;
    UpdateClientConfig config;

    // Makes the global from the installed copy and the channel setting.
    static void install(std::optional<kui::WindowHandle> main_window, UpdateClientConfig config,
                        kui::App& app);
    // Starts a check unless there is no client, one runs, or a release waits.
    static void check_now(bool manual, kui::App& app);
    // Takes a check's outcome: the status, the waiting release, the notification.
    static void apply_outcome(UpdateStatus outcome, std::optional<DownloadedRelease> release,
                              bool manual, kui::App& app);
};

// The latest percent a download reported, written by the download's thread and read by the UI.
struct UpdateProgressCell {
    std::atomic<std::uint16_t> percent{0};
};
// However often a download reports, its progress reaches the windows at most this often.
inline constexpr std::chrono::milliseconds update_progress_interval{300};
// While the status is Downloading: every interval, shows the cell's percent when it changed.
void relay_update_progress(std::shared_ptr<const UpdateProgressCell> cell, kui::App& app);

// The first automatic check waits for the program to settle in.
inline constexpr std::chrono::seconds first_update_check_delay{60};
inline constexpr std::chrono::hours update_check_interval{4};
// Installs the updater for the main window and, with a client, checks 60 s later and then every
// 4 hours; automatic checks tell the user nothing unless a release is ready.
void start_updater(kui::WindowHandle main_window, kui::App& app);
void start_updater(kui::WindowHandle main_window, UpdateClientConfig config, kui::App& app);

// The channel in force: the one the user pinned in the settings, else the one this copy was
// installed from, else stable (a copy that names none).
UpdateChannel effective_update_channel(std::optional<UpdateChannel> pinned,
                                       std::optional<UpdateChannel> installed);
// The same, read from the app's settings and its updater (either may be absent).
UpdateChannel effective_update_channel(const kui::App& app);

// Stores the channel and, with a client and no running check, starts over on the new channel.
void set_update_channel(std::optional<UpdateChannel> channel, kui::App& app);
// With a release waiting: quit, and start the new version once it is installed.
void restart_to_update(kui::App& app);

// The settings page's status line of the updater (none before install).
std::string updater_status_text(const kui::App& app);

}  // namespace kelvanor::desk
