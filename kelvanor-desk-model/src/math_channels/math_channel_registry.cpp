#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"

#include <stdlib.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <tuple>
#include <utility>

#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "kelvanor-desk-model/state/publication_requests.hpp"
#include "kelvanor-desk-model/util/desktop_helpers.hpp"
#include "kelvanor-platform/known_folders.hpp"
#include "telemetry-lib/scripting/kit/script_kit.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;
using Scripts = std::vector<std::shared_ptr<const LibraryScript>>;

// The registry's records: its preparation, its scans and its watcher.
spdlog::logger& log() {
    static const auto logger = telemetry::module_logger("kelvanor_desk::globals::math_channels");
    return *logger;
}

kui::Entity<MathChannelRegistry> registry_entity(const kui::App& app) {
    return app.global<MathChannelRegistryEntity>().entity;
}

void apply_scan(kui::App& app, std::expected<LibraryScanResult, std::string> scanned) {
    bool again = false;
    app.update(registry_entity(app), [&](MathChannelRegistry& registry,
                                         kui::Context<MathChannelRegistry>& cx) {
        registry.scanning = false;
        again = std::exchange(registry.rescan_pending, false);
        if (!scanned) {
            log().error("math channel library scan failed: {}", scanned.error());
            return;
        }
        // The replaced library is freed off the UI thread; readers that still hold its snapshot
        // keep it alive until they let go.
        drop_in_background(
            std::make_tuple(
                std::exchange(registry.scripts,
                              std::make_shared<const Scripts>(std::move(scanned->scripts))),
                std::exchange(registry.math_channels, std::move(scanned->math_channels)),
                std::exchange(registry.aggregations, std::move(scanned->aggregations))),
            cx.app());
        registry.loaded = true;
        ++registry.scans_applied;
        cx.notify();
        cx.emit(LibraryScriptsChanged{std::move(scanned->changed_files)});
    });
    // The entries are immutable and shared, so the writer serializes its copy of the list off
    // the UI thread (a library holds up to 10,000 scripts).
    if (scanned && app.has_global<PersistentStorage>())
        app.global_mut<PersistentStorage>().write_value_deferred(
            math_channels_key, StoredLibraryScripts{*registry_entity(app).read(app).scripts});
    if (scanned)
        request_area_publication(app, scripts_area);
    if (again)
        MathChannelRegistry::rescan(app);
}

// The restored entries with their modules resolved against one another again.
Scripts with_restored_modules(Scripts restored) {
    script_modules::ModuleSources sources;
    for (const auto& script : restored)
        sources.emplace(script->file_name, script->source);
    for (auto& script : restored) {
        auto resolved = std::make_shared<LibraryScript>(*script);
        resolved->modules = resolve_script_modules(script->file_name, *script->source, sources);
        script = std::move(resolved);
    }
    return restored;
}

}  // namespace

std::expected<StoredLibraryScripts, std::string> PersistedForm<StoredLibraryScripts>::decode(
    const Json& value) {
    auto scripts = read_library_scripts(value);
    if (!scripts)
        return std::unexpected(scripts.error());
    return StoredLibraryScripts{std::move(*scripts)};
}

Json PersistedForm<StoredLibraryScripts>::encode(const StoredLibraryScripts& value) {
    return write_library_scripts(value.scripts);
}

MathChannelRegistry MathChannelRegistry::from_persisted(Scripts scripts, fs::path root) {
    MathChannelRegistry registry;
    registry.root = std::move(root);
    LibraryScanResult restored{.scripts = with_restored_modules(std::move(scripts))};
    derive_choices(restored);
    registry.scripts = std::make_shared<const Scripts>(std::move(restored.scripts));
    registry.math_channels = std::move(restored.math_channels);
    registry.aggregations = std::move(restored.aggregations);
    return registry;
}

void MathChannelRegistry::rescan(kui::App& app) {
    fs::path root;
    LibraryScripts previous;
    const bool start = app.update(registry_entity(app), [&](MathChannelRegistry& registry,
                                                            kui::Context<MathChannelRegistry>&) {
        if (registry.scanning) {
            registry.rescan_pending = true;
            return false;
        }
        registry.scanning = true;
        root = registry.root;
        previous = registry.scripts;
        return true;
    });
    if (!start)
        return;
    kui::ForegroundExecutor* ui = &app.foreground();
    app.background().run([ui, &app, root = std::move(root), previous = std::move(previous)] {
        auto scanned = std::make_shared<std::expected<LibraryScanResult, std::string>>(
            scan_library(root, *previous));
        ui->post([&app, scanned] { apply_scan(app, std::move(*scanned)); });
    });
}

namespace {

// Without a home of any kind, the run gets a library of its own that no other user can read or
// place scripts in; a shared folder in the temporary folder would be open to both.
fs::path private_scratch_library() {
    std::string pattern = (platform::temporary_folder() / "kelvanor-math-channels-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        log().error("cannot create a math channel library: {}", std::strerror(errno));
        return {};
    }
    return fs::path(pattern);
}

}  // namespace

fs::path default_math_channel_root() {
    if (auto documents = platform::documents_folder())
        return *documents / "Kelvanor" / "math-channels";
    if (auto local = platform::local_application_data_folder())
        return *local / "Kelvanor" / "math-channels";
    return private_scratch_library();
}

namespace {

constexpr std::string_view kit_stamp_key = "math-channels-sdk-version";

// The stamp of the script kit last written into the library: one unsigned number.
struct KitStampForm {
    static std::expected<std::uint64_t, std::string> decode(const Json& value) {
        if (auto stamp = telemetry::json::as_u64(value))
            return *stamp;
        return std::unexpected(std::string("expected an unsigned integer"));
    }
    static Json encode(const std::uint64_t& stamp) { return Json(stamp); }
};

// The stamp to store once the kit is written; nothing when the library already holds this
// program's kit. The stamp lives in the persistent storage: a run without one leaves the
// folder's files as they are, since nothing would remember that the kit was written.
std::optional<std::uint64_t> kit_stamp_to_store(kui::App& app) {
    if (!app.has_global<PersistentStorage>())
        return std::nullopt;
    const std::uint64_t current = telemetry::scripting::script_kit_fingerprint();
    const auto stored =
        app.global_mut<PersistentStorage>().read_value<std::uint64_t, KitStampForm>(kit_stamp_key);
    if (stored == current)
        return std::nullopt;
    return current;
}

// Creates the folder and, when the stamp says so, writes the kit into it: the first failure.
std::string prepare_library(const fs::path& library, bool write_kit) {
    std::error_code error;
    fs::create_directories(library, error);
    if (error)
        return error.message();
    if (write_kit) {
        auto installed = telemetry::scripting::install_script_kit(library);
        if (!installed)
            return installed.error();
    }
    return {};
}

}  // namespace

void install_math_channel_registry(kui::App& app, std::optional<fs::path> root) {
    Scripts stored;
    if (app.has_global<PersistentStorage>())
        stored = app.global_mut<PersistentStorage>()
                     .read_or_default<StoredLibraryScripts>(math_channels_key)
                     .scripts;
    const fs::path library = root.value_or(default_math_channel_root());
    auto entity = app.new_entity_with<MathChannelRegistry>(
        MathChannelRegistry::from_persisted(std::move(stored), library));
    app.set_global(MathChannelRegistryEntity{.entity = entity});
    kui::ForegroundExecutor* ui = &app.foreground();
    const std::optional<std::uint64_t> stamp = kit_stamp_to_store(app);
    app.background().run([ui, &app, library, stamp] {
        auto failure = std::make_shared<std::string>(prepare_library(library, stamp.has_value()));
        ui->post([&app, library, failure, stamp] {
            if (!failure->empty())
                log().error("failed to prepare math channel library at {}: {}", library.string(),
                            *failure);
            else if (stamp && app.has_global<PersistentStorage>())
                app.global_mut<PersistentStorage>().write_value<std::uint64_t, KitStampForm>(
                    kit_stamp_key, *stamp);
            MathChannelRegistry::rescan(app);
            watch_math_channel_library(app);
        });
    });
}

void watch_math_channel_library(kui::App& app) {
    auto& global = app.global_mut<MathChannelRegistryEntity>();
    if (global.watcher)
        return;
    const fs::path root = registry_entity(app).read(app).root;
    // The quiet-period timer lives on the UI thread; the watcher's thread only posts, and only
    // when no signal is waiting there already, so a burst of file events queues one task.
    auto timer = std::make_shared<std::optional<std::uint64_t>>();
    auto waiting = std::make_shared<std::atomic<bool>>(false);
    kui::ForegroundExecutor* ui = &app.foreground();
    auto started = LibraryWatcher::start(root, [ui, &app, timer, waiting] {
        if (waiting->exchange(true))
            return;
        ui->post([ui, &app, timer, waiting] {
            waiting->store(false);
            if (*timer)
                ui->cancel_timer(**timer);
            *timer = ui->post_after(library_quiet_period, [&app, timer] {
                timer->reset();
                if (app.has_global<MathChannelRegistryEntity>())
                    MathChannelRegistry::rescan(app);
            });
        });
    });
    if (!started && !started.error().watcher_created) {
        log().error("cannot create math channel library watcher: {}", started.error().text);
        return;
    }
    if (!started) {
        log().error("cannot watch math channel library {}: {}", root.string(),
                    started.error().text);
        return;
    }
    global.watcher = std::move(*started);
}

LibraryScripts current_library_scripts(const kui::App& app) {
    const auto* registry = app.try_global<MathChannelRegistryEntity>();
    return registry ? registry->entity.read(app).scripts : LibraryScripts{};
}

}  // namespace kelvanor::desk
