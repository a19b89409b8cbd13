/*
 * Checks a release feed on a schedule or on request, downloads a newer release and keeps it
 * pending until the application quits. The state lives in the Updater global: start_updater
 * installs it, check_now marks it as checking and spawn_check does the slow work on a background
 * executor. Results return by posts to the foreground executor, where apply_outcome stores them
 * and shows a notification. The background work touches only its own client reference and an
 * atomic progress cell, so the global needs no lock. Without a client, the status says why and no
 * check runs.
 */
#include "kelvanor-desk/updates/updater.hpp"

#include <fmt/format.h>

#include <charconv>
#include <fstream>
#include <sstream>

#include "kelvanor-desk-model/persistence/persistence_folders.hpp"
#include "kelvanor-desk/scripts_window/scripts_window.hpp"
#include "kelvanor-desk/updates/update_notifications.hpp"
#include "kelvanor-platform/owner_only_folder.hpp"
#include "kelvanor-platform/program_launch.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/log.hpp"

#ifndef KELVANOR_RELEASE_PUBLIC_KEY
#define KELVANOR_RELEASE_PUBLIC_KEY ""
#endif
#ifndef KELVANOR_UPDATE_FEED_URL
#define KELVANOR_UPDATE_FEED_URL ""
#endif

namespace kelvanor::desk {
namespace {

constexpr std::size_t manifest_limit_bytes = 65'536;

// The static shared pointer keeps the logger alive, so the returned reference stays valid between
// calls.
spdlog::logger& log() {
    static const auto logger = telemetry::module_logger("kelvanor_desk::updates");
    return *logger;
}

std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// A missing member and one that is not a string both come back empty, so callers have one case to
// test.
std::string string_member(const telemetry::json::Json& json, std::string_view key) {
    const auto found = json.find(std::string(key));
    return found != json.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string_view channel_name(UpdateChannel channel) {
    return channel == UpdateChannel::beta ? "beta" : "stable";
}

// Reads the leading dot-separated numbers: "1.10.0-rc1" gives 1, 10, 0. Text that does not start
// with a digit gives an empty list, and a number too large for 64 bits ends the list before it.
std::vector<std::uint64_t> version_parts(std::string_view version) {
    std::vector<std::uint64_t> parts;
    while (!version.empty()) {
        std::uint64_t part = 0;
        const auto [end, error] =
            std::from_chars(version.data(), version.data() + version.size(), part);
        if (error != std::errc())
            break;  // a suffix such as "-rc1" ends the numbers
        parts.push_back(part);
        version.remove_prefix(static_cast<std::size_t>(end - version.data()));
        if (version.empty() || version.front() != '.')
            break;
        version.remove_prefix(1);
    }
    return parts;
}

// The newest asset of this application that is newer than the installed copy.
const ReleaseAsset* newest_release(const ReleaseFeed& feed, const InstalledCopy& copy) {
    // Points into feed.assets, so the result is valid only while the caller keeps the feed. Among
    // equal versions the first one stays.
    const ReleaseAsset* newest = nullptr;
    for (const ReleaseAsset& asset : feed.assets) {
        if (!is_newer_version(asset.version, copy.version))
            continue;
        if (!newest || is_newer_version(asset.version, newest->version))
            newest = &asset;
    }
    return newest;
}

// Runs one check in the background. The App pointer is carried along but used only inside posted
// callbacks, which run in the foreground. The client is held by shared pointer, so replacing the
// updater's client does not disturb a running check.
void spawn_check(std::shared_ptr<const UpdateClient> client, bool manual, kui::App& app) {
    kui::ForegroundExecutor* ui = &app.foreground();
    kui::App* context = &app;
    // Shared by the background writer and the foreground relay, so it lives until the later of the
    // two lets go.
    auto cell = std::make_shared<UpdateProgressCell>();
    app.background().run([client = std::move(client), manual, ui, context, cell] {
        bool started = false;
        CheckResult result = check_for_update(
            *client,
            [&started, ui, context, cell](const std::string& version, std::uint16_t percent) {
                // Relaxed order is enough because the number stands alone and publishes no other
                // data.
                cell->percent.store(percent, std::memory_order_relaxed);
                // Only the first report posts the change to Downloading and starts the relay.
                // Later ones just update the cell, so a fast download does not flood the
                // foreground with posts.
                if (started)
                    return;
                started = true;
                ui->post([context, version, cell] {
                    if (!context->has_global<Updater>())
                        return;
                    context->global_mut<Updater>().status = update_status::Downloading{version, 0};
                    context->refresh_windows();
                    relay_update_progress(cell, *context);
                });
            });
        // The lambda is mutable so that the outcome and release can be moved out of the captured
        // result.
        ui->post([context, manual, result = std::move(result)]() mutable {
            Updater::apply_outcome(std::move(result.outcome), std::move(result.release), manual,
                                   *context);
        });
    });
}

}  // namespace

// Reads the manifest that identifies an installed copy. The application id and version are
// required; the channel may be missing or unknown, and installed_channel_of then gives nullopt.
std::expected<InstalledCopy, std::string> read_installed_copy(
    const std::filesystem::path& manifest) {
    std::ifstream in(manifest, std::ios::binary);
    if (!in)
        return std::unexpected(fmt::format("no installation manifest at {}", manifest.string()));
    // One byte beyond the limit is requested so that an oversized file can be told apart: 65,536
    // bytes pass, while reading 65,537 is refused. gcount gives the real length, since a shorter
    // file ends the read early.
    std::string text(manifest_limit_bytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > manifest_limit_bytes)
        return std::unexpected("the installation manifest is too large");
    auto json = telemetry::json::read_json(text);
    if (!json || !json->is_object())
        return std::unexpected("the installation manifest is not a JSON object");
    InstalledCopy copy{.application_id = string_member(*json, "application_id"),
                       .version = string_member(*json, "version"),
                       .channel = trimmed(string_member(*json, "channel"))};
    if (copy.application_id.empty() || copy.version.empty())
        return std::unexpected("the installation manifest names no application or version");
    return copy;
}

std::optional<UpdateChannel> installed_channel_of(const InstalledCopy& copy) {
    if (copy.channel == "beta")
        return UpdateChannel::beta;
    if (copy.channel == "stable")
        return UpdateChannel::stable;
    return std::nullopt;
}

// Gathers the settings of the running process. environment_address is null when the variable is
// not set.
UpdateClientConfig process_update_client_config() {
    UpdateClientConfig config{.public_key_text = KELVANOR_RELEASE_PUBLIC_KEY,
                              .manifest = {},
                              .environment_address = std::getenv("KELVANOR_UPDATE_URL"),
                              .built_in_address = KELVANOR_UPDATE_FEED_URL,
                              .download_folder = application_data_folder() / "updates"};
    // The manifest is looked for beside the executable. If that path is unknown the manifest path
    // stays empty, and reading it later fails as for a copy that was not installed.
    if (auto executable = platform::running_executable_path())
        config.manifest = executable->parent_path() / installed_copy_manifest_name;
    return config;
}

// Builds a client or returns the text to show as the reason updates are unavailable. The key is
// tested first, then the manifest and address. A nullopt channel means the one the copy was
// installed with.
std::expected<std::shared_ptr<const UpdateClient>, std::string> make_update_client(
    std::optional<UpdateChannel> channel, const UpdateClientConfig& config) {
    // A build without a release key has none to parse: its key is invalid like a damaged one.
    auto key = parse_release_public_key(config.public_key_text);
    if (!key) {
        log().error("Update public key: {}", key.error());
        return std::unexpected(std::string(update_key_invalid));
    }
    // The feed's base address is the environment's override, else the build's; a copy the
    // installer did not install is refused for that, not for a missing address.
    auto copy = read_installed_copy(config.manifest);
    const auto address = update_feed_address(config.environment_address, config.built_in_address);
    if (!address && copy) {
        log().error("Update client: no release feed address is configured");
        return std::unexpected(std::string(update_client_failed));
    }
    // Past this test both copy and address hold values: a missing address with a readable manifest
    // has already returned above.
    if (!copy) {
        log().info("Updates are off: {}", copy.error());
        return std::unexpected(std::string(only_installed_copies));
    }
    // Worked out before the copy is moved into the client below. An explicit choice wins over the
    // manifest's channel, and stable is used when neither is known.
    const std::optional<UpdateChannel> effective = channel ? channel : installed_channel_of(*copy);
    auto client = std::make_shared<UpdateClient>(UpdateClient{
        .source = std::make_shared<const SignedReleaseSource>(*address, *key),
        .copy = std::move(*copy),
        .channel = std::string(channel_name(effective.value_or(UpdateChannel::stable))),
        .download_folder = config.download_folder});
    return std::shared_ptr<const UpdateClient>(std::move(client));
}

// Compares number by number, so "1.10" is newer than "1.9". Suffixes do not count: "2.0-rc1" and
// "2.0" are equal, and neither is newer. A candidate without a leading number is never newer.
bool is_newer_version(std::string_view candidate, std::string_view installed) {
    std::vector<std::uint64_t> a = version_parts(candidate);
    std::vector<std::uint64_t> b = version_parts(installed);
    if (a.empty())
        return false;
    const std::size_t length = std::max(a.size(), b.size());
    // Padding with zeros makes "1.2" equal to "1.2.0"; without it the longer list would compare as
    // greater.
    a.resize(length, 0);
    b.resize(length, 0);
    return a > b;
}

// Does the whole check on the calling thread and reports failures as a Failed status. A release is
// returned only together with Ready. progress is called on this same thread, and only if there is
// something to download.
CheckResult check_for_update(
    const UpdateClient& client,
    const std::function<void(const std::string&, std::uint16_t)>& progress) {
    auto feed = client.source->fetch_feed(client.channel, client.copy.application_id);
    if (!feed) {
        log().warn("Update check failed: {}", feed.error());
        return {update_status::Failed{feed.error()}, std::nullopt};
    }
    const ReleaseAsset* newest = newest_release(*feed, client.copy);
    if (!newest)
        return {update_status::UpToDate{}, std::nullopt};
    auto folder = platform::ensure_owner_only_folder(client.download_folder);
    if (!folder) {
        std::string failure =
            fmt::format("the download folder is not safe: {}", folder.error().message);
        log().warn("Update download failed: {}", failure);
        return {update_status::Failed{std::move(failure)}, std::nullopt};
    }
    // Reports zero before the transfer begins, so the status changes to Downloading even if the
    // first percentage is slow to come.
    progress(newest->version, 0);
    const std::filesystem::path package = *folder / newest->file_name;
    auto downloaded = client.source->download_package(
        *newest, package, [&](std::uint16_t percent) { progress(newest->version, percent); });
    if (!downloaded) {
        log().warn("Update download failed: {}", downloaded.error());
        return {update_status::Failed{downloaded.error()}, std::nullopt};
    }
    // The hash and size from the feed travel with the package path, because the installer step
    // checks the file against them again before launching it.
    return {update_status::Ready{newest->version}, DownloadedRelease{.version = newest->version,
                                                                     .package = package,
                                                                     .sha256 = newest->sha256,
                                                                     .size = newest->size}};
}

// Builds the updater completely before publishing it as a global. The channel chosen in the
// settings overrides the installed one, but installed_channel itself keeps the manifest's value.
void Updater::install(std::optional<kui::WindowHandle> main_window, UpdateClientConfig config,
                      kui::App& app) {
    Updater updater;
    updater.main_window = main_window;
    if (auto copy = read_installed_copy(config.manifest))
        updater.installed_channel = installed_channel_of(*copy);
    std::optional<UpdateChannel> channel = updater.installed_channel;
    if (app.has_global<AppSettingsEntity>()) {
        if (const auto chosen = read_app_settings(app).update_channel)
            channel = chosen;
    }
    if (auto client = make_update_client(channel, config)) {
        updater.client = std::move(*client);
    } else {
        updater.status = update_status::Unavailable{std::move(client.error())};
    }
    // Kept so that set_update_channel can build another client later. It is moved only now because
    // the calls above still read it.
    updater.config = std::move(config);
    app.set_global(std::move(updater));
}

void Updater::check_now(bool manual, kui::App& app) {
    if (!app.has_global<Updater>())
        return;
    Updater& updater = app.global_mut<Updater>();
    // One check at a time, and none once a release is pending, so a ready package is not
    // downloaded again or replaced.
    if (!updater.client || updater.checking || updater.pending)
        return;
    // Set before the work is handed over, so a second call that comes before the outcome is turned
    // away.
    updater.checking = true;
    updater.status = update_status::Checking{};
    app.refresh_windows();
    spawn_check(updater.client, manual, app);
}

// Ends a check, whether it succeeded or failed. Clearing checking is what allows the next one, and
// last_checked is updated for failures too.
void Updater::apply_outcome(UpdateStatus outcome, std::optional<DownloadedRelease> release,
                            bool manual, kui::App& app) {
    if (!app.has_global<Updater>())
        return;
    Updater& updater = app.global_mut<Updater>();
    updater.checking = false;
    updater.last_checked = WallClock::now();
    updater.status = outcome;
    // Taken before the move, because a moved-from optional still reports a value.
    const bool released = release.has_value();
    updater.pending = std::move(release);
    app.refresh_windows();
    if (updater.main_window)
        show_update_outcome(*updater.main_window, outcome, released, manual, app);
}

namespace {

// Each run asks for a check and then books the next, so the chain continues even when check_now
// declines. The first delay differs from the interval used afterwards.
void schedule_update_check(kui::App& app, kui::Duration delay) {
    kui::App* context = &app;
    app.foreground().post_after(delay, [context] {
        Updater::check_now(false, *context);
        schedule_update_check(*context, update_check_interval);
    });
}

}  // namespace

// Copies the percentage from the cell to the status at a fixed pace, booking itself again while
// the status is Downloading. It stops by itself once apply_outcome stores another status.
void relay_update_progress(std::shared_ptr<const UpdateProgressCell> cell, kui::App& app) {
    kui::App* context = &app;
    app.foreground().post_after(update_progress_interval, [cell = std::move(cell), context] {
        if (!context->has_global<Updater>())
            return;
        Updater& updater = context->global_mut<Updater>();
        auto* downloading = std::get_if<update_status::Downloading>(&updater.status);
        if (!downloading)
            return;  // the download has ended
        const std::uint16_t percent = cell->percent.load(std::memory_order_relaxed);
        // Windows are redrawn only when the number has changed.
        if (downloading->percent != percent) {
            downloading->percent = percent;
            context->refresh_windows();
        }
        relay_update_progress(cell, *context);
    });
}

// Install must come first, since the schedule depends on whether it produced a client. Without one
// no timer is started.
void start_updater(kui::WindowHandle main_window, UpdateClientConfig config, kui::App& app) {
    Updater::install(main_window, std::move(config), app);
    if (app.global<Updater>().client)
        schedule_update_check(app, first_update_check_delay);
}

void start_updater(kui::WindowHandle main_window, kui::App& app) {
    start_updater(main_window, process_update_client_config(), app);
}

// With beta pinned and stable installed the result is beta; with nothing pinned the installed
// channel counts.
UpdateChannel effective_update_channel(std::optional<UpdateChannel> pinned,
                                       std::optional<UpdateChannel> installed) {
    return pinned.value_or(installed.value_or(UpdateChannel::stable));
}

UpdateChannel effective_update_channel(const kui::App& app) {
    const std::optional<UpdateChannel> pinned =
        app.has_global<AppSettingsEntity>() ? read_app_settings(app).update_channel : std::nullopt;
    const auto* updater = app.try_global<Updater>();
    return effective_update_channel(pinned, updater ? updater->installed_channel : std::nullopt);
}

// Saves the choice, then switches the client and checks at once. nullopt removes the choice and
// returns to the installed channel.
void set_update_channel(std::optional<UpdateChannel> channel, kui::App& app) {
    if (app.has_global<AppSettingsEntity>()) {
        app.update(app.global<AppSettingsEntity>().entity,
                   [&](AppSettings& settings, kui::Context<AppSettings>& cx) {
                       // Choosing the same value again emits no change, so nothing is saved or
                       // redrawn for it.
                       if (settings.update_channel == channel)
                           return;
                       settings.update_channel = channel;
                       cx.emit(SavedValueChanged{});
                       cx.notify();
                   });
    }
    if (!app.has_global<Updater>())
        return;
    Updater& updater = app.global_mut<Updater>();
    if (updater.checking || !updater.client)
        return;
    auto client = make_update_client(channel, updater.config);
    if (!client)
        return;  // the old client and status stay
    updater.client = std::move(*client);
    // A release from the former channel must not be installed on quit, and check_now would also
    // refuse to run while one is pending.
    updater.pending.reset();
    updater.status = update_status::Idle{};
    Updater::check_now(true, app);
}

void restart_to_update(kui::App& app) {
    if (!app.has_global<Updater>())
        return;
    Updater& updater = app.global_mut<Updater>();
    if (!updater.pending)
        return;
    // Set before the quit begins, because install_update_on_quit reads it to choose between
    // restarting and a silent install.
    updater.restart_on_quit = true;
    quit_after_scripts_window(app);  // unsaved script edits are asked about first
}

// Gives an empty text when no updater was installed. The age is worked out at each call, so it is
// current whenever the text is drawn again.
std::string updater_status_text(const kui::App& app) {
    if (!app.has_global<Updater>())
        return {};
    const Updater& updater = app.global<Updater>();
    return update_status_text(updater.status, updater.last_checked, WallClock::now());
}

}  // namespace kelvanor::desk
