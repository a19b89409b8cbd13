#include "kelvanor-desk/files_panel/worker_file_read.hpp"

#include <cerrno>
#include <deque>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>

#include "kelvanor-desk/files_panel/native_import.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/files_panel/worker_jobs.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file_error.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;

using application::ApplicationError;
using application::Json;

constexpr std::size_t hash_block_bytes = 65'536;
// The worker refuses a larger file before it compares revisions: hashing past it is wasted.
constexpr std::uint64_t worker_file_limit_bytes = 33'554'432;
// Channels an inspection lists at most; only its roles' rows are read here.
constexpr std::uint64_t inspection_channel_limit = 128;

// The SHA-256 of the file's bytes, which the worker reads the file at; a file that changes
// before the worker reads it is refused there. A path the system cannot say exists is told as
// the reader tells it, before anything is read.
std::expected<std::string, std::string> file_content_revision(const fs::path& path) {
    std::error_code unknown;
    if (!fs::exists(path, unknown))
        return std::unexpected(telemetry::TelemetryFileError::file_not_found().text());
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::unexpected(std::generic_category().message(errno));
    telemetry::Sha256 hash;
    std::vector<char> block(hash_block_bytes);
    std::uint64_t total = 0;
    while (in && total <= worker_file_limit_bytes) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto count = static_cast<std::size_t>(in.gcount());
        hash.update(std::string_view(block.data(), count));
        total += count;
    }
    if (in.bad())
        return std::unexpected(std::generic_category().message(EIO));
    return telemetry::to_hex(hash.digest());
}

// The file the worker prepared, with its laps as the worker times them: also for a file recorded
// far from the track, which the person chose to load, since those are the laps the worker
// publishes for it and its later track changes name.
ReadTelemetryOuting as_read_outing(PreparedNativeImport prepared,
                                   const telemetry::TrackHandle& track,
                                   std::uint64_t track_generation) {
    ReadTelemetryOuting read{.file = std::move(prepared.file),
                             .track_generation = track_generation};
    read.laps = std::move(prepared.laps);
    // Without a track the laps are the file's own, and have no optimal lap.
    if (track && prepared.optimal)
        read.optimal = std::make_shared<const telemetry::OptimalLap>(std::move(*prepared.optimal));
    return read;
}

// The worker's pipes closed under the read: the worker ended (a file that crashed it, a kill, the
// system's memory limit), and the next read starts a new one.
constexpr const char* worker_ended_message = "The analysis worker ended while it read the file.";
constexpr const char* file_changed_message = "The file changed while it was read.";
// The worker's form of a read of the file that failed; what follows it is the failure's own
// text, the reader's for a file it refused, which the person is told alone.
constexpr std::string_view worker_read_failure_prefix =
    "The telemetry file could not be inspected: ";

std::string read_failure_text(const ApplicationError& failure) {
    if (failure.code != application::ErrorCode::unavailable)
        return failure.message;
    if (failure.message == "unexpected end of file" || failure.message == "Broken pipe")
        return worker_ended_message;
    if (failure.message.starts_with(worker_read_failure_prefix))
        return failure.message.substr(worker_read_failure_prefix.size());
    return failure.message;
}

// The worker refused the file without choices: its source gives no units, or misses a channel.
bool needs_choices(const ApplicationError& refusal) {
    const auto status = refusal.details.find("status");
    return status != refusal.details.end() && status->second == "requires_configuration";
}

// The worker's inspection of the file: its channels for each role and their units.
application::Task<std::expected<Json, ApplicationError>> inspect_with_worker(
    application::AnalysisService service, const fs::path& path, const std::string& revision) {
    Json arguments = {{"path", path.string()},
                      {"expected_revision", revision},
                      {"offset", 0},
                      {"limit", inspection_channel_limit}};
    application::JobRequest job{.request = {"inspect_file", "", std::move(arguments)},
                                .sources = {},
                                .token = {},
                                .hold = service.hold(),
                                .preparation = {},
                                .completion_hook = {},
                                .attachment = {},
                                .reserve_sources = false};
    auto outcome = co_await service.run(std::move(job), application::Uuid{});
    if (!outcome)
        co_return std::unexpected(std::move(outcome.error()));
    if ((*outcome)->error)
        co_return std::unexpected(*(*outcome)->error);
    if (!(*outcome)->value || !(*outcome)->value->is_object())
        co_return std::unexpected(import_failure("worker returned no inspection"));
    co_return *(*outcome)->value;
}

// Provisional choices for a file whose source records no units: each role keeps the channel the
// inspection found for it, in the unit the file gives or else the first the role allows, and
// the time column counts seconds unless the file says otherwise. Configure Channels then offers
// the person the choice, as for any file of such a source.
void take_provisional_choices(const Json& report, NativeImportRequest& request) {
    const bool choose_units = report.value("requires_source_units", false);
    request.mappings = Json::array();
    for (const Json& row : report.value("mappings", Json::array())) {
        if (!row.is_object() || !row.contains("channel") || row["channel"].is_null())
            continue;
        Json unit = row.value("source_unit", Json(nullptr));
        const Json allowed = row.value("allowed_source_units", Json::array());
        if (choose_units && unit.is_null() && allowed.is_array() && !allowed.empty())
            unit = allowed.front();
        request.mappings.push_back({{"label", row.value("label", Json(nullptr))},
                                    {"channel", row["channel"]},
                                    {"source_unit", choose_units ? unit : Json(nullptr)}});
    }
    const Json time = report.value("time_source_unit", Json(nullptr));
    request.time_source_unit = !choose_units    ? Json(nullptr)
                               : time.is_null() ? Json("Seconds")
                                                : time;
}

application::Task<std::expected<PreparedNativeImport, ApplicationError>> import_with_choices(
    application::AnalysisService service, NativeImportRequest request) {
    auto prepared = co_await prepare_native_import(service, request);
    if (prepared || !needs_choices(prepared.error()))
        co_return prepared;
    auto report = co_await inspect_with_worker(service, request.path, request.file_revision);
    if (!report)
        co_return prepared;  // the first refusal says what the file misses
    take_provisional_choices(*report, request);
    co_return co_await prepare_native_import(service, std::move(request));
}

void read_telemetry_file_here(kui::App& app, fs::path path, std::optional<std::string> revision,
                              WorkerReadDone done);

// The worker reads the file with the channel choices it gives itself, against the current track
// (kept also when the file lies far from it, or without a track when none is loaded). Only the
// new file goes with it: the panel finds the optimal lap across outings itself. A file it cannot
// read even so, because no channel of it plays some required role (a CSV names none), is read
// here as it is: the person then chooses its channels in Configure Channels.
void read_with_worker(kui::App& app, fs::path path, std::string revision, WorkerReadDone done) {
    telemetry::TrackHandle track = current_track_handle(app);
    const std::uint64_t generation = current_track_generation(app);
    NativeImportRequest request{.path = std::move(path),
                                .file_revision = std::move(revision),
                                .mappings = Json::array(),
                                .time_source_unit = nullptr,
                                .track = track,
                                .allow_distant_track = true,
                                .allow_without_track = true,
                                .source = application::Uuid::random_v4(),
                                .client = {},
                                .existing = {},
                                .sources = nullptr,
                                .gate = nullptr,
                                .job = {}};
    using Outcome = std::expected<PreparedNativeImport, ApplicationError>;
    auto shared_done = std::make_shared<WorkerReadDone>(std::move(done));
    const bool started = run_with_analysis_service(
        app,
        [&app, request = std::move(request), track = std::move(track), generation,
         shared_done](application::AnalysisService service) -> application::Task<void> {
            auto prepared =
                std::make_shared<Outcome>(co_await import_with_choices(service, request));
            app.foreground().post([&app, prepared, path = request.path,
                                   revision = request.file_revision, track, generation,
                                   shared_done] {
                if (!*prepared &&
                    (prepared->error().code == application::ErrorCode::limit_exceeded ||
                     needs_choices(prepared->error())))
                    return read_telemetry_file_here(app, path, revision,
                                                    [shared_done](ReadTelemetryResult read) {
                                                        (*shared_done)(std::move(read));
                                                    });
                if (!*prepared)
                    return (*shared_done)(std::unexpected(read_failure_text(prepared->error())));
                (*shared_done)(as_read_outing(std::move(**prepared), track, generation));
            });
        });
    if (!started)
        (*shared_done)(std::unexpected(std::string(analysis_unavailable_message)));
}

// The reads of one batch that are in the analysis worker's queue at once. The worker serves this
// program's jobs one at a time from a queue that holds at most 16 of them, shared with the
// program's other work: a few reads in it keep the worker busy (it reads the next file while the
// archive of the last is read back here) without crowding that queue; the others wait here, in
// order, for one of them to end.
class WorkerSlots {
  public:
    void enter(std::function<void()> start) {
        if (running_ < worker_reads_per_batch) {
            ++running_;
            return start();
        }
        waiting_.push_back(std::move(start));
    }
    void leave() {
        if (waiting_.empty()) {
            --running_;
            return;
        }
        std::function<void()> next = std::move(waiting_.front());
        waiting_.pop_front();
        next();  // takes the slot given back
    }

  private:
    static constexpr std::size_t worker_reads_per_batch = 4;
    std::size_t running_ = 0;
    std::deque<std::function<void()>> waiting_;
};

// The file hashed on the pool, then read by the worker once `slots` (when given) lets it in.
void read_file(kui::App& app, fs::path path, std::shared_ptr<WorkerSlots> slots,
               WorkerReadDone done) {
    if (!analysis_link(app) || !worker_takes_current_track(app))
        return read_telemetry_file_here(app, std::move(path), std::nullopt, std::move(done));
    app.background().run([&app, path = std::move(path), slots = std::move(slots),
                          done = std::move(done)]() mutable {
        auto revision =
            std::make_shared<std::expected<std::string, std::string>>(file_content_revision(path));
        app.foreground().post([&app, path = std::move(path), slots = std::move(slots),
                               done = std::move(done), revision] {
            if (!*revision)
                return done(std::unexpected(std::move(revision->error())));
            if (!slots)
                return read_with_worker(app, path, std::move(**revision), done);
            // A waiting read holds its slots weakly: the read that lets it in holds them.
            slots->enter([&app, path, revision, weak = std::weak_ptr(slots), done] {
                read_with_worker(app, path, std::move(**revision),
                                 [slots = weak.lock(), done](ReadTelemetryResult read) {
                                     slots->leave();
                                     done(std::move(read));
                                 });
            });
        });
    });
}

// The file read here, on the background executor: without an analysis service, beyond what
// the worker's import takes (a file over its size limit, or more storage or laps than its
// archive holds), as the worker's own refusal directs, while its channels wait for the
// person's choices, or under a track the worker does not take. A file the worker refused that
// way is read only while it still holds the revision the worker was asked to read.
void read_telemetry_file_here(kui::App& app, fs::path path, std::optional<std::string> revision,
                              WorkerReadDone done) {
    const std::uint64_t generation = current_track_generation(app);
    app.background().run([&app, path = std::move(path), revision = std::move(revision),
                          track = current_track_handle(app), generation, done = std::move(done)] {
        auto read = std::make_shared<ReadTelemetryResult>([&]() -> ReadTelemetryResult {
            if (revision && file_content_revision(path) != *revision)
                return std::unexpected(std::string(file_changed_message));
            auto opened = telemetry::open_telemetry_file(path);
            if (!opened)
                return std::unexpected(opened.error().text());
            auto file = std::make_shared<const telemetry::TelemetryFile>(std::move(*opened));
            DetectedLaps laps = detect_outing_laps(file, track);
            return ReadTelemetryOuting{.file = std::move(file),
                                       .laps = std::move(laps.laps),
                                       .optimal = std::move(laps.optimal),
                                       .track_generation = generation,
                                       .far_from_track = laps.far_from_track};
        }());
        app.foreground().post([read, done] { done(std::move(*read)); });
    });
}

}  // namespace

// A track made here can hold more outline points than the worker's analysis takes (a bounded
// outline, sector count and name lengths), from a long lap's samples: files opened under it are
// read and timed here, as a track change times them, rather than refused.
bool worker_takes_current_track(const kui::App& app) {
    const telemetry::TrackHandle track = current_track_handle(app);
    return !track || track->validate_for_analysis().has_value();
}

void read_telemetry_file(kui::App& app, fs::path path, WorkerReadDone done) {
    read_file(app, std::move(path), nullptr, std::move(done));
}

std::vector<std::shared_ptr<TelemetryRead>> start_telemetry_reads(kui::App& app,
                                                                  std::vector<fs::path> paths) {
    auto slots = std::make_shared<WorkerSlots>();
    std::vector<std::shared_ptr<TelemetryRead>> reads;
    reads.reserve(paths.size());
    for (fs::path& path : paths) {
        auto read = std::make_shared<TelemetryRead>();
        reads.push_back(read);
        read_file(app, std::move(path), slots, [read](ReadTelemetryResult result) {
            read->result = std::move(result);
            // Taken out first: whoever waits may let go of this read while it is told.
            if (std::function<void()> ended = std::exchange(read->ended, {}))
                ended();
        });
    }
    return reads;
}

void read_telemetry_files(kui::App& app, std::vector<fs::path> paths,
                          std::function<void(std::vector<ReadTelemetryResult>)> done) {
    auto reads = std::make_shared<std::vector<std::shared_ptr<TelemetryRead>>>(
        start_telemetry_reads(app, std::move(paths)));
    auto remaining = std::make_shared<std::size_t>(reads->size());
    auto finish = [reads, done = std::move(done)] {
        std::vector<ReadTelemetryResult> results;
        results.reserve(reads->size());
        for (const std::shared_ptr<TelemetryRead>& read : *reads)
            results.push_back(std::move(*read->result));
        done(std::move(results));
    };
    if (reads->empty())
        return finish();
    for (const std::shared_ptr<TelemetryRead>& read : *reads) {
        auto count_down = [remaining, finish] {
            if (--*remaining == 0)
                finish();
        };
        if (read->result)
            count_down();
        else
            read->ended = std::move(count_down);
    }
}

}  // namespace kelvanor::desk
