#include "kelvanor-desk/files_panel/outing_extension.hpp"

#include <memory>

#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "telemetry-lib/telemetry_files/derived_files.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"

namespace kelvanor::desk {
namespace {

using Done = std::function<void(kui::App&, std::expected<void, std::string>)>;

// The outing's data with every file appended in order, and its laps; runs on any thread.
struct Extended {
    telemetry::FileHandle file;
    DetectedLaps laps;
};

std::expected<Extended, std::string> extend_all(telemetry::FileHandle file,
                                                const std::vector<std::filesystem::path>& paths,
                                                const telemetry::TrackHandle& track) {
    for (const std::filesystem::path& path : paths) {
        auto read = telemetry::open_telemetry_file(path);
        if (!read)
            return std::unexpected(path.string() + ": " + read.error().text());
        auto appended = telemetry::extended_by(*file, *read);
        if (!appended)
            return std::unexpected(path.string() + ": " + appended.error().text());
        file = std::make_shared<const telemetry::TelemetryFile>(std::move(*appended));
    }
    DetectedLaps laps = detect_outing_laps(file, track);
    return Extended{.file = std::move(file), .laps = std::move(laps)};
}

void take_extension(kui::App& app, const kui::Entity<LoadedOuting>& outing,
                    std::uint64_t track_generation, std::vector<std::filesystem::path> paths,
                    Extended extended) {
    app.update(outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>& cx) {
        state.telemetry = std::move(extended.file);
        state.extended_by.insert(state.extended_by.end(), paths.begin(), paths.end());
        cx.notify();
    });
    // Laps detected for another track than the current one are detected again.
    if (current_track_generation(app) != track_generation) {
        refresh_outing_laps(app, outing);
        return;
    }
    extended.laps.track_generation = track_generation;
    install_outing_laps(app, outing, std::move(extended.laps));
    if (auto panel = files_panel(app))
        app.update(*panel,
                   [](FilesPanel& p, kui::Context<FilesPanel>& cx) { mark_changed(p, cx); });
}

}  // namespace

void extend_outing_by_files(kui::App& app, const kui::Entity<LoadedOuting>& outing,
                            std::vector<std::filesystem::path> paths, Done done) {
    telemetry::FileHandle first = app.read(outing).telemetry;
    if (!first) {
        done(app, std::unexpected(std::string("the outing has no data to extend")));
        return;
    }
    const std::uint64_t generation = current_track_generation(app);
    app.background().run([weak = outing.downgrade(), first, paths = std::move(paths),
                          track = current_track_handle(app), generation, done = std::move(done),
                          &app]() mutable {
        auto extended =
            std::make_shared<std::expected<Extended, std::string>>(extend_all(first, paths, track));
        track.reset();
        app.foreground().post([weak, first, paths = std::move(paths), generation, extended,
                               done = std::move(done), &app]() mutable {
            auto outing = weak.upgrade();
            if (!outing) {
                done(app, std::unexpected(std::string("the outing was closed")));
                return;
            }
            if (app.read(*outing).telemetry != first)
                *extended =
                    std::unexpected(std::string("the outing changed while it was extended"));
            if (!*extended) {
                const std::string error = extended->error();
                done(app, std::unexpected(error));
                return;
            }
            take_extension(app, *outing, generation, std::move(paths), std::move(**extended));
            // The old data is freed off the UI thread.
            app.background().run([held = std::move(first)]() mutable { held.reset(); });
            done(app, {});
        });
    });
}

}  // namespace kelvanor::desk
