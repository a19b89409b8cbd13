#include "kelvanor-desk/files_panel/load_file.hpp"

#include <memory>

#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/native_import.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"

namespace kelvanor::desk {

namespace {

struct ReadOuting {
    telemetry::FileHandle file;
    DetectedLaps laps;
};

using ReadResult = std::expected<ReadOuting, std::string>;
// What runs on the pool: the file (read there or given) with its laps for the track.
using ReadStep = std::function<ReadResult(const telemetry::TrackHandle&)>;

ReadOuting with_laps(telemetry::FileHandle file, const telemetry::TrackHandle& track) {
    DetectedLaps laps = detect_outing_laps(file, track);
    return ReadOuting{.file = std::move(file), .laps = std::move(laps)};
}

ReadResult read_outing(const std::filesystem::path& path, const telemetry::TrackHandle& track) {
    auto opened = telemetry::open_telemetry_file(path);
    if (!opened)
        return std::unexpected(opened.error().text());
    return with_laps(std::make_shared<const telemetry::TelemetryFile>(std::move(*opened)), track);
}

ReadTelemetryResult as_read_outing(ReadResult read, std::uint64_t track_generation) {
    if (!read)
        return std::unexpected(std::move(read.error()));
    return ReadTelemetryOuting{.file = std::move(read->file),
                               .laps = std::move(read->laps.laps),
                               .optimal = std::move(read->laps.optimal),
                               .track_generation = track_generation,
                               .far_from_track = read->laps.far_from_track};
}

void finish(kui::App& app, std::filesystem::path path, std::uint64_t track_generation,
            ReadResult read, const LoadFileDone& done) {
    auto outing = as_read_outing(std::move(read), track_generation);
    LoadFileResult result = outing ? add_read_outing(app, std::move(*outing), std::move(path))
                                   : LoadFileResult(std::unexpected(std::move(outing.error())));
    if (done)
        done(std::move(result));
}

// Reads on the pool, then hands the result back on the UI thread.
void run_read(kui::App& app, ReadStep read_step,
              std::function<void(ReadResult, std::uint64_t track_generation)> done) {
    const std::uint64_t track_generation = current_track_generation(app);
    app.background().run([&app, read_step = std::move(read_step), track = current_track_handle(app),
                          track_generation, done = std::move(done)]() mutable {
        auto read = std::make_shared<ReadResult>(read_step(track));
        track.reset();
        app.foreground().post([track_generation, read, done = std::move(done)]() mutable {
            done(std::move(*read), track_generation);
        });
    });
}

// Reads on the pool, then joins the panel on the UI thread.
void run_load(kui::App& app, std::filesystem::path path, ReadStep read_step, LoadFileDone done) {
    run_read(app, std::move(read_step),
             [&app, path = std::move(path), done = std::move(done)](
                 ReadResult read, std::uint64_t track_generation) mutable {
                 finish(app, std::move(path), track_generation, std::move(read), done);
             });
}

// The results of a batch, handed on in the batch's order as soon as every earlier one is in.
struct OrderedJoin {
    struct Result {
        ReadResult read;
        std::uint64_t track_generation = 0;
    };
    std::vector<std::filesystem::path> paths;
    std::vector<std::optional<Result>> results;
    std::size_t next = 0;
    LoadFileDone done;

    void arrive(kui::App& app, std::size_t index, Result result) {
        results[index].emplace(std::move(result));
        for (; next < results.size() && results[next]; ++next) {
            Result ready = std::move(*results[next]);
            results[next].reset();
            finish(app, std::move(paths[next]), ready.track_generation, std::move(ready.read),
                   done);
        }
    }
};

}  // namespace

namespace {

// The laps the panel lists now: every outing's laps and its optimal lap.
std::size_t visible_laps(const kui::App& app, const FilesPanel& panel) {
    std::size_t count = 0;
    for (const auto& outing : panel.outings) {
        const LoadedOuting& state = app.read(outing);
        count += state.laps.size();
        if (state.optimal && app.read(*state.optimal).lap)
            ++count;
    }
    return count;
}

}  // namespace

BuildOutingResult build_prepared_outing(kui::App& app, PreparedNativeImport prepared,
                                        std::filesystem::path path,
                                        std::uint64_t track_generation) {
    auto panel = files_panel(app);
    if (!panel)
        return std::unexpected(std::string(files_panel_missing_message));
    const std::size_t added =
        prepared.laps.size() + (prepared.optimal ? 1 : 0) + (prepared.global_optimal ? 1 : 0);
    if (visible_laps(app, app.read(*panel)) + added > attached_visible_laps_limit)
        return std::unexpected(std::string(visible_laps_exceeded_message));
    DetectedLaps laps{
        .laps = std::move(prepared.laps), .optimal = {}, .track_generation = track_generation};
    if (prepared.optimal)
        laps.optimal = std::make_shared<const telemetry::OptimalLap>(std::move(*prepared.optimal));
    return BuiltOuting{
        .outing = create_loaded_outing(app, std::move(prepared.file), std::move(path),
                                       std::move(laps), prepared.source),
        .track_moved = current_track_generation(app) != track_generation};
}

BuildOutingResult build_read_outing(kui::App& app, ReadTelemetryOuting read,
                                    std::filesystem::path path) {
    if (!files_panel(app))
        return std::unexpected(std::string(files_panel_missing_message));
    const bool track_moved = current_track_generation(app) != read.track_generation;
    DetectedLaps laps{.laps = std::move(read.laps),
                      .optimal = std::move(read.optimal),
                      .track_generation = read.track_generation,
                      .far_from_track = read.far_from_track};
    return BuiltOuting{
        .outing = create_loaded_outing(app, std::move(read.file), std::move(path), std::move(laps)),
        .track_moved = track_moved};
}

LoadFileResult show_built_outing(kui::App& app, BuiltOuting built) {
    auto panel = files_panel(app);
    if (!panel)
        return std::unexpected(std::string(files_panel_missing_message));
    app.update(*panel, [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
        add_outing(state, cx, built.outing);
    });
    // The track changed while the file was read: its laps are detected again for the new one.
    if (built.track_moved)
        refresh_outing_laps(app, built.outing);
    return built.outing;
}

LoadFileResult add_prepared_outing(kui::App& app, PreparedNativeImport prepared,
                                   std::filesystem::path path, std::uint64_t track_generation) {
    auto built = build_prepared_outing(app, std::move(prepared), std::move(path), track_generation);
    if (!built)
        return std::unexpected(std::move(built.error()));
    return show_built_outing(app, std::move(*built));
}

LoadFileResult add_read_outing(kui::App& app, ReadTelemetryOuting read,
                               std::filesystem::path path) {
    auto built = build_read_outing(app, std::move(read), std::move(path));
    if (!built)
        return std::unexpected(std::move(built.error()));
    return show_built_outing(app, std::move(*built));
}

void read_telemetry_file(kui::App& app, std::filesystem::path path,
                         std::function<void(ReadTelemetryResult)> done) {
    ReadStep step = [path = std::move(path)](const telemetry::TrackHandle& track) {
        return read_outing(path, track);
    };
    run_read(app, std::move(step),
             [done = std::move(done)](ReadResult read, std::uint64_t track_generation) {
                 done(as_read_outing(std::move(read), track_generation));
             });
}

void load_telemetry_file(kui::App& app, std::filesystem::path path, LoadFileDone done) {
    ReadStep step = [path](const telemetry::TrackHandle& track) {
        return read_outing(path, track);
    };
    run_load(app, std::move(path), std::move(step), std::move(done));
}

void add_telemetry_outing(kui::App& app, telemetry::TelemetryFile file, std::filesystem::path path,
                          LoadFileDone done) {
    add_telemetry_outing(app, std::make_shared<const telemetry::TelemetryFile>(std::move(file)),
                         std::move(path), std::move(done));
}

void add_telemetry_outing(kui::App& app, telemetry::FileHandle file, std::filesystem::path path,
                          LoadFileDone done) {
    ReadStep step = [file = std::move(file)](const telemetry::TrackHandle& track) -> ReadResult {
        return with_laps(file, track);
    };
    run_load(app, std::move(path), std::move(step), std::move(done));
}

void add_telemetry_outings(kui::App& app, std::vector<OutingToAdd> outings, LoadFileDone done) {
    auto join = std::make_shared<OrderedJoin>();
    join->done = std::move(done);
    join->results.resize(outings.size());
    for (OutingToAdd& outing : outings)
        join->paths.push_back(outing.path);
    for (std::size_t index = 0; index < outings.size(); ++index) {
        ReadStep step = [file = std::move(outings[index].file)](
                            const telemetry::TrackHandle& track) -> ReadResult {
            return with_laps(file, track);
        };
        run_read(app, std::move(step),
                 [join, index, &app](ReadResult read, std::uint64_t track_generation) {
                     join->arrive(app, index,
                                  {.read = std::move(read), .track_generation = track_generation});
                 });
    }
}

}  // namespace kelvanor::desk
