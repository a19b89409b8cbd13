#include "kelvanor-desk/files_panel/load_file.hpp"

#include <memory>

#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/files_panel/outing_tables_ahead.hpp"
#include "kelvanor-desk/files_panel/worker_file_read.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {

namespace {

using application::ApplicationError;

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

// Steps of the tables' work per turn of the loop while an opened file waits to show.
constexpr int table_steps_per_turn = 8;

// An outing the person opened, made and waiting to show until the window's tables of every
// outing's laps have its laps computed.
struct OutingShowingAhead {
    BuiltOuting built;
    OutingTablesAhead tables;
    LoadFileDone done;
    std::function<void(kui::App&)> then;
};

void release_ahead(kui::App& app, std::shared_ptr<OutingShowingAhead> showing) {
    if (showing->tables.release_step())
        return;
    app.foreground().post([&app, showing]() mutable { release_ahead(app, std::move(showing)); });
}

void log_tables_refusal(const std::filesystem::path& path, const ApplicationError& error) {
    telemetry::module_logger("kelvanor_desk::files_panel")
        ->info("{} shows before the lap tables computed its laps: {}", path.string(),
               error.message);
}

// Shows the outing once the tables are done, or at once when they refused on the way: the file
// the person opened always joins, and a table left behind computes its laps as it draws.
void step_ahead(kui::App& app, std::shared_ptr<OutingShowingAhead> showing) {
    auto ready = showing->tables.advance(app, table_steps_per_turn);
    if (ready && !*ready) {
        app.foreground().post([&app, showing]() mutable { step_ahead(app, std::move(showing)); });
        return;
    }
    std::expected<void, ApplicationError> valid =
        ready ? showing->tables.validate(app) : std::unexpected(std::move(ready.error()));
    if (!valid)
        log_tables_refusal(app.read(showing->built.outing).path, valid.error());
    LoadFileResult shown = show_built_outing(app, showing->built);
    if (shown && valid)
        showing->tables.commit(app);
    if (showing->done)
        showing->done(std::move(shown));
    showing->then(app);
    release_ahead(app, std::move(showing));
}

// A read outing of the person's own opening: made, then shown after the window's tables of every
// outing's laps have computed its laps. `then` runs once it shows or fails.
void finish_ahead(kui::App& app, kui::WindowHandle window, std::filesystem::path path,
                  std::uint64_t track_generation, ReadResult read, const LoadFileDone& done,
                  std::function<void(kui::App&)> then) {
    auto outing = as_read_outing(std::move(read), track_generation);
    BuildOutingResult built = outing ? build_read_outing(app, std::move(*outing), path)
                                     : BuildOutingResult(std::unexpected(outing.error()));
    if (!built) {
        if (done)
            done(std::unexpected(std::move(built.error())));
        return then(app);
    }
    std::optional<std::expected<OutingTablesAhead, ApplicationError>> ahead;
    (void)app.update_window(window, [&](kui::Window& w, kui::App& a) {
        ahead = OutingTablesAhead::begin(built->outing, w, a);
    });  // a closed window has no tables to wait for
    if (ahead && !*ahead)
        log_tables_refusal(path, ahead->error());
    if (!ahead || !*ahead || (*ahead)->target_count() == 0) {
        LoadFileResult shown = show_built_outing(app, std::move(*built));
        if (done)
            done(std::move(shown));
        return then(app);
    }
    step_ahead(app,
               std::make_shared<OutingShowingAhead>(OutingShowingAhead{.built = std::move(*built),
                                                                       .tables = std::move(**ahead),
                                                                       .done = done,
                                                                       .then = std::move(then)}));
}

// The results of a batch, handed on in the batch's order as soon as every earlier one is in and
// has shown (or failed).
struct OrderedJoin {
    struct Result {
        ReadResult read;
        std::uint64_t track_generation = 0;
    };
    std::vector<std::filesystem::path> paths;
    std::vector<std::optional<Result>> results;
    std::size_t next = 0;
    LoadFileDone done;
    // The window whose tables compute each outing's laps before it shows; none to show at once.
    std::optional<kui::WindowHandle> window;
    bool showing = false;
};

void hand_on(kui::App& app, const std::shared_ptr<OrderedJoin>& join) {
    while (!join->showing && join->next < join->results.size() && join->results[join->next]) {
        const std::size_t index = join->next;
        OrderedJoin::Result ready = std::move(*join->results[index]);
        join->results[index].reset();
        if (!join->window) {
            finish(app, std::move(join->paths[index]), ready.track_generation,
                   std::move(ready.read), join->done);
            ++join->next;
            continue;
        }
        join->showing = true;
        finish_ahead(app, *join->window, std::move(join->paths[index]), ready.track_generation,
                     std::move(ready.read), join->done, [join](kui::App& a) {
                         join->showing = false;
                         ++join->next;
                         hand_on(a, join);
                     });
    }
}

void arrive(kui::App& app, const std::shared_ptr<OrderedJoin>& join, std::size_t index,
            OrderedJoin::Result result) {
    join->results[index].emplace(std::move(result));
    hand_on(app, join);
}

void join_outings(kui::App& app, std::vector<OutingToAdd> outings, LoadFileDone done,
                  std::optional<kui::WindowHandle> window) {
    auto join = std::make_shared<OrderedJoin>();
    join->done = std::move(done);
    join->window = window;
    join->results.resize(outings.size());
    for (OutingToAdd& outing : outings)
        join->paths.push_back(outing.path);
    const std::uint64_t track_generation = current_track_generation(app);
    for (std::size_t index = 0; index < outings.size(); ++index) {
        // Laps read with the file for the current track are kept; they join on a later turn of
        // the loop, as laps detected here would.
        if (auto& laps = outings[index].laps; laps && laps->track_generation == track_generation) {
            ReadOuting read{.file = std::move(outings[index].file), .laps = std::move(*laps)};
            app.foreground().post(
                [join, index, read = std::move(read), track_generation, &app]() mutable {
                    arrive(app, join, index,
                           {.read = std::move(read), .track_generation = track_generation});
                });
            continue;
        }
        ReadStep step = [file = std::move(outings[index].file)](
                            const telemetry::TrackHandle& track) -> ReadResult {
            return with_laps(file, track);
        };
        run_read(app, std::move(step),
                 [join, index, &app](ReadResult read, std::uint64_t track_generation) {
                     arrive(app, join, index,
                            {.read = std::move(read), .track_generation = track_generation});
                 });
    }
}

}  // namespace

std::size_t listed_lap_count(const kui::App& app,
                             const std::vector<kui::Entity<LoadedOuting>>& outings) {
    std::size_t count = 0;
    for (const auto& outing : outings) {
        const LoadedOuting& state = app.read(outing);
        count += state.laps.size();
        if (state.optimal && app.read(*state.optimal).lap)
            ++count;
    }
    return count;
}

std::size_t shown_lap_count(const kui::App& app, const FilesPanel& panel) {
    std::vector<kui::Entity<LoadedOuting>> enabled;
    for (const auto& outing : panel.outings)
        if (app.read(outing).enabled)
            enabled.push_back(outing);
    return listed_lap_count(app, enabled);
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
        if (built.totals && !built.track_moved)
            add_prepared_outing(state, cx, built.outing, std::move(*built.totals));
        else
            add_outing(state, cx, built.outing, FilesPanelEvent::file_loaded);
    });
    // The track changed while the file was read: its laps are detected again for the new one.
    if (built.track_moved)
        refresh_outing_laps(app, built.outing);
    return built.outing;
}

LoadFileResult add_read_outing(kui::App& app, ReadTelemetryOuting read,
                               std::filesystem::path path) {
    auto built = build_read_outing(app, std::move(read), std::move(path));
    if (!built)
        return std::unexpected(std::move(built.error()));
    return show_built_outing(app, std::move(*built));
}

void load_telemetry_file(kui::App& app, std::filesystem::path path, LoadFileDone done) {
    read_telemetry_file(
        app, path, [&app, path, done = std::move(done)](ReadTelemetryResult read) mutable {
            LoadFileResult result = read ? add_read_outing(app, std::move(*read), std::move(path))
                                         : LoadFileResult(std::unexpected(std::move(read.error())));
            if (done)
                done(std::move(result));
        });
}

void add_telemetry_outing(kui::App& app, telemetry::FileHandle file, std::filesystem::path path,
                          LoadFileDone done) {
    ReadStep step = [file = std::move(file)](const telemetry::TrackHandle& track) -> ReadResult {
        return with_laps(file, track);
    };
    run_load(app, std::move(path), std::move(step), std::move(done));
}

void open_telemetry_outings(kui::App& app, kui::WindowHandle window,
                            std::vector<OutingToAdd> outings, LoadFileDone done) {
    join_outings(app, std::move(outings), std::move(done), window);
}

}  // namespace kelvanor::desk
