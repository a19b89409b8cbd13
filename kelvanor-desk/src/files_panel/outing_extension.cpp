#include "kelvanor-desk/files_panel/outing_extension.hpp"

#include <memory>
#include <utility>

#include "kelvanor-desk-model/util/desktop_helpers.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/files_panel/worker_file_read.hpp"
#include "telemetry-lib/telemetry_files/derived_files.hpp"
#include "telemetry-lib/telemetry_files/import_configuration.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

// The outing's data with the files appended in order, the files that were, and its laps.
struct Extended {
    telemetry::FileHandle file;
    std::vector<std::filesystem::path> applied;
    std::vector<std::string> skipped;
    DetectedLaps laps;
};

// The log says why; the skipped text the restore reports names the file too.
std::string not_extended(const std::filesystem::path& path, const std::string& error) {
    telemetry::module_logger("kelvanor_desk::workspaces::restore")
        ->warn("Could not extend a restored outing: {}", error);
    return path.string() + ": " + error;
}

// A later recording of an outing whose channels the person configured is read as its own
// source gives them (unbound, or bound and in units as the worker guessed): it is bound and read
// in units as the outing is, or its roles would not match and its values would not be the
// outing's. Other sources bind their channels themselves.
std::expected<telemetry::FileHandle, std::string> prepared_against(
    const telemetry::TelemetryFile& outing, telemetry::FileHandle later) {
    if (!saves_channel_configuration(outing.source()))
        return later;
    auto configured =
        telemetry::apply_configuration(telemetry::Configuration::of_file(outing), *later);
    if (!configured)
        return std::unexpected(configured.error().message);
    return std::make_shared<const telemetry::TelemetryFile>(std::move(*configured));
}

// A file that could not be read, configured or appended is skipped with a warning, and the later
// ones are still tried on the data as it stands; runs on any thread.
Extended extend_all(telemetry::FileHandle file, const std::vector<std::filesystem::path>& paths,
                    const std::vector<ReadTelemetryResult>& reads,
                    const telemetry::TrackHandle& track) {
    Extended extended;
    for (std::size_t index = 0; index < paths.size(); ++index) {
        const std::filesystem::path& path = paths[index];
        const ReadTelemetryResult& read = reads[index];
        if (!read) {
            extended.skipped.push_back(not_extended(path, read.error()));
            continue;
        }
        auto later = prepared_against(*file, read->file);
        if (!later) {
            extended.skipped.push_back(not_extended(path, later.error()));
            continue;
        }
        auto appended = telemetry::extended_by(*file, **later);
        if (!appended) {
            extended.skipped.push_back(not_extended(path, appended.error().text()));
            continue;
        }
        file = std::make_shared<const telemetry::TelemetryFile>(std::move(*appended));
        extended.applied.push_back(path);
    }
    extended.laps = detect_outing_laps(file, track);
    extended.file = std::move(file);
    return extended;
}

void take_extension(kui::App& app, const kui::Entity<LoadedOuting>& outing,
                    std::uint64_t track_generation, Extended extended) {
    app.update(outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>& cx) {
        // The file extended may be the last handle on its data: freed off the UI thread.
        drop_in_background(std::exchange(state.telemetry, std::move(extended.file)), app);
        state.extended_by.insert(state.extended_by.end(), extended.applied.begin(),
                                 extended.applied.end());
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

// On the pool: the read files appended and the laps found on the result; then the outing takes
// both on the UI thread, while its data is still what was extended.
void append_reads(kui::App& app, kui::WeakEntity<LoadedOuting> weak, telemetry::FileHandle first,
                  std::vector<std::filesystem::path> paths, std::vector<ReadTelemetryResult> reads,
                  OutingExtended done) {
    const std::uint64_t generation = current_track_generation(app);
    app.background().run([weak, first, paths = std::move(paths), reads = std::move(reads),
                          track = current_track_handle(app), generation, done = std::move(done),
                          &app]() mutable {
        auto extended = std::make_shared<std::expected<Extended, std::string>>(
            extend_all(first, paths, reads, track));
        reads.clear();
        track.reset();
        app.foreground().post(
            [weak, first, generation, extended, done = std::move(done), &app]() mutable {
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
                std::vector<std::string> skipped = std::move((*extended)->skipped);
                take_extension(app, *outing, generation, std::move(**extended));
                // The old data is freed off the UI thread.
                app.background().run([held = std::move(first)]() mutable { held.reset(); });
                done(app, std::move(skipped));
            });
    });
}

}  // namespace

void extend_outing_by_files(kui::App& app, const kui::Entity<LoadedOuting>& outing,
                            std::vector<std::filesystem::path> paths, OutingExtended done) {
    telemetry::FileHandle first = app.read(outing).telemetry;
    if (!first) {
        done(app, std::unexpected(std::string("the outing has no data to extend")));
        return;
    }
    // The analysis worker reads the files; they are appended here, in order, to the data as read.
    read_telemetry_files(app, paths,
                         [&app, weak = outing.downgrade(), first, paths,
                          done = std::move(done)](std::vector<ReadTelemetryResult> reads) mutable {
                             append_reads(app, weak, std::move(first), std::move(paths),
                                          std::move(reads), std::move(done));
                         });
}

}  // namespace kelvanor::desk
