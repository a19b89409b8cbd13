#include "kelvanor-desk/files_panel/load_file.hpp"

#include <memory>

#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"

namespace kelvanor::desk {

namespace {

struct ReadOuting {
    telemetry::FileHandle file;
    DetectedLaps laps;
};

std::expected<ReadOuting, std::string> read_outing(const std::filesystem::path& path,
                                                   const telemetry::TrackHandle& track) {
    auto opened = telemetry::open_telemetry_file(path);
    if (!opened)
        return std::unexpected(opened.error().text());
    auto file = std::make_shared<const telemetry::TelemetryFile>(std::move(*opened));
    DetectedLaps laps = detect_outing_laps(file, track);
    return ReadOuting{.file = std::move(file), .laps = std::move(laps)};
}

void finish(kui::App& app, std::filesystem::path path, std::uint64_t track_generation,
            std::expected<ReadOuting, std::string> read, const LoadFileDone& done) {
    auto report = [&](LoadFileResult result) {
        if (done)
            done(std::move(result));
    };
    if (!read)
        return report(std::unexpected(std::move(read.error())));
    auto panel = files_panel(app);
    if (!panel)
        return report(std::unexpected(std::string(files_panel_missing_message)));
    const bool track_moved = current_track_generation(app) != track_generation;
    auto outing =
        create_loaded_outing(app, std::move(read->file), std::move(path), std::move(read->laps));
    app.update(*panel, [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
        add_outing(state, cx, outing);
    });
    // The track changed while the file was read: its laps are detected again for the new one.
    if (track_moved)
        refresh_outing_laps(app, outing);
    report(outing);
}

}  // namespace

void load_telemetry_file(kui::App& app, std::filesystem::path path, LoadFileDone done) {
    const std::uint64_t track_generation = current_track_generation(app);
    app.background().run([&app, path = std::move(path), track = current_track_handle(app),
                          track_generation, done = std::move(done)]() mutable {
        auto read =
            std::make_shared<std::expected<ReadOuting, std::string>>(read_outing(path, track));
        track.reset();
        app.foreground().post([&app, path = std::move(path), track_generation, read,
                               done = std::move(done)]() mutable {
            finish(app, std::move(path), track_generation, std::move(*read), done);
        });
    });
}

}  // namespace kelvanor::desk
