/*
 * Prepares a track change: it loads the new track, resolves the recorded sources, optionally
 * reconfigures one of them, detects their laps against the new track and writes the outcome to a
 * derived track archive. One deadline, fixed on entry, is handed through these steps, so time
 * spent early is gone for the later ones. Sources and their detected laps travel in two vectors
 * matched by index, which must keep the same order up to the end of the archive. The archive is
 * created only after detection has succeeded, and the reply is built from its receipt.
 */
#include "kelvanor-worker/tracks/track_change_preparation.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "../prepared_sources.hpp"
#include "../telemetry/query_support.hpp"
#include "kelvanor-analysis-core/identity_digest.hpp"
#include "kelvanor-analysis-core/tracks/outing_distance.hpp"
#include "kelvanor-analysis-core/tracks/track_library_discovery.hpp"
#include "kelvanor-platform/new_file_modes.hpp"
#include "kelvanor-worker/tracks/track_library_operation.hpp"
#include "source_reconfiguration.hpp"
#include "telemetry-lib/laps/derived_track_transfer.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"
#include "telemetry-lib/laps/optimal_transfer.hpp"
#include "telemetry-lib/track/track_json.hpp"
#include "track_change_request.hpp"

namespace kelvanor::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Outcome;

// The time allowed for the whole preparation and not for a single step: if loading the track takes
// 4 seconds, 6 are left for resolving, detecting and writing together.
constexpr ExecutionDuration preparation_slice = std::chrono::seconds(10);
// The limit text spells out the source count in words, so a change to max_sources needs the same
// change in the text.
constexpr SourceRules track_source_rules{
    .max_sources = 4,
    .limit_text = "Track changes support four recorded sources and 128 existing laps.",
    .boundary_text = "Track sources require exact prepared boundaries.",
    .duplicate_text = "Duplicate track source.",
    .completed_text = "Track preparation requires completed recorded sources."};
constexpr const char* slice_text =
    "Track preparation exceeded its execution slice. Use fewer or smaller outings.";

ApplicationError refused(ErrorCode code, std::string_view message) {
    return ApplicationError::make(code, message);
}

// Called between units of work, so it cannot interrupt one that is running; long calls are given
// the deadline itself. The exact deadline instant already counts as exceeded.
std::expected<void, ApplicationError> check_slice(ExecutionTime deadline) {
    if (execution_now() >= deadline) {
        return std::unexpected(refused(ErrorCode::limit_exceeded, slice_text));
    }
    return {};
}

// The new track and, for a track file, where it was read and its revision.
struct LoadedTrack {
    telemetry::TrackHandle track;
    std::optional<std::string> path;
    std::optional<std::string> file_revision;
};

// Turns the selection into a track handle. A file selection also yields its path and revision for
// the reply, an inline definition leaves both empty, and the remaining alternative gives an empty
// handle, which the later steps take to mean that there is no track.
std::expected<LoadedTrack, ApplicationError> load_track(const track_change::Selection& selection,
                                                        ExecutionTime deadline) {
    if (const auto* file = std::get_if<track_change::FileSelection>(&selection.value)) {
        // The revision the caller saw goes along as expected_revision, and the path and revision
        // that are reported come from the inspection result, not from the request.
        Json arguments = {{"path", file->path}, {"expected_revision", file->file_revision}};
        auto inspected = inspect_track_file(std::move(arguments), deadline);
        if (!inspected) {
            return std::unexpected(std::move(inspected.error()));
        }
        return LoadedTrack{
            .track = std::make_shared<const telemetry::Track>(std::move(inspected->track)),
            .path = inspected->canonical_path,
            .file_revision = inspected->revision};
    }
    if (const auto* definition = std::get_if<track_change::DefinitionSelection>(&selection.value)) {
        // An inline definition arrives with the request and does not pass through the file
        // inspection above, so it is validated here before its handle is shared.
        if (auto valid = definition->track->validate_for_analysis(); !valid) {
            return std::unexpected(refused(ErrorCode::invalid_arguments, valid.error()));
        }
        return LoadedTrack{
            .track = definition->track, .path = std::nullopt, .file_revision = std::nullopt};
    }
    return LoadedTrack{};
}

// Stops a choice that needs the user's consent. With a track, a distance returned by far_distance
// means the outing is too far away unless allow_distant_track is set. Without one, the source
// needs a finish point of its own unless allow_without_track is set. Each flag answers only its
// own case: allow_without_track does not let a distant track through.
std::expected<void, ApplicationError> check_track_choice(const PreparedSource& source,
                                                         const telemetry::TrackHandle& track,
                                                         const track_change::Request& request) {
    if (track) {
        const auto distance = analysis::far_distance(*source.file, *track);
        if (distance && !request.allow_distant_track) {
            ApplicationError error =
                refused(ErrorCode::invalid_arguments,
                        "An outing is far from this track. Choose a matching track or explicitly "
                        "keep this choice.");
            // The status is what the two refusals in this function share, so a caller can
            // recognise them without reading the message. This one also names the outing and its
            // distance in meters.
            error.details = {{"status", "requires_track_choice"},
                             {"source", source.id.to_string()},
                             {"distance_meters", *distance}};
            return std::unexpected(std::move(error));
        }
        return {};
    }
    if (!source.file->finish_point() && !request.allow_without_track) {
        ApplicationError error =
            refused(ErrorCode::invalid_arguments,
                    "This outing has no recorded finish line. Explicitly allow analysis without "
                    "lap timing before clearing the track.");
        error.details = {{"status", "requires_track_choice"}};
        return std::unexpected(std::move(error));
    }
    return {};
}

// The laps found in one source and the optimal lap made from those same laps. The entry at an
// index belongs to the prepared source at that index.
struct DetectedSource {
    std::vector<telemetry::LapPtr> laps;
    std::optional<telemetry::OptimalLap> optimal;
};

// Works through the sources in order and stops at the first refusal, so a result that is returned
// has exactly one entry for each source. A source without laps still gets its entry, which keeps
// the indexes aligned.
std::expected<std::vector<DetectedSource>, ApplicationError> detect_sources(
    const std::vector<PreparedSource>& sources, const telemetry::TrackHandle& track,
    const track_change::Request& request, ExecutionTime deadline) {
    std::vector<DetectedSource> detected;
    std::size_t total = 0;
    for (const PreparedSource& source : sources) {
        if (auto in_time = check_slice(deadline); !in_time) {
            return std::unexpected(std::move(in_time.error()));
        }
        if (auto chosen = check_track_choice(source, track, request); !chosen) {
            return std::unexpected(std::move(chosen.error()));
        }
        auto laps = detect_laps_within_slice(source.storage, track, deadline);
        if (!laps) {
            return std::unexpected(refused(ErrorCode::limit_exceeded,
                                           "Track lap detection exceeded its execution slice."));
        }
        // The limit applies to the running sum and not to a single source, and disabled sources
        // count too. With the 128 named in the message, sources of 60, 50 and 30 laps pass at 60
        // and 110 and are refused at 140.
        total += laps->size();
        if (total > max_prepared_laps) {
            return std::unexpected(
                refused(ErrorCode::limit_exceeded,
                        "Track replacement supports 128 prepared laps across all outings."));
        }
        // Must be computed before the next line moves the laps away.
        auto optimal = telemetry::OptimalLap::from_laps(*laps);
        detected.push_back({std::move(*laps), std::move(optimal)});
    }
    return detected;
}

std::string os_error_text(int code) {
    return std::error_code(code, std::system_category()).message();
}

// The archive's name is taken at once, so a file already there is refused
// and left as it is.
std::expected<void, ApplicationError> claim_output(const std::string& path) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, platform::new_file_mode);
    // errno is read straight after the failed open, before another call can change it. On success
    // the descriptor is closed again, leaving an empty file that holds the name; the writer is
    // later given the path, not this descriptor.
    if (fd < 0) {
        return std::unexpected(analysis::track_read_error(os_error_text(errno)));
    }
    ::close(fd);
    return {};
}

// Encoder and writer failures share the code limit_exceeded, whatever their cause, so only the
// text tells them apart.
ApplicationError transfer_error(const std::string& text) {
    return refused(ErrorCode::limit_exceeded, text);
}

// Drains an encoder into frames of the given kind. It serves both the optimal lap of one source
// and the global one, which differ only in the kind written.
std::expected<void, ApplicationError> write_optimal(telemetry::DerivedTrackWriter& writer,
                                                    telemetry::DerivedFrameKind kind,
                                                    telemetry::OptimalEncoder& encoder,
                                                    ExecutionTime deadline) {
    while (true) {
        auto chunk = encoder.next_chunk();
        if (!chunk) {
            return std::unexpected(transfer_error(chunk.error()));
        }
        // An empty chunk marks the end. The test stands before the time check, so an encoder that
        // has just finished succeeds even when the deadline has passed meanwhile.
        if (!*chunk) {
            return {};
        }
        if (auto in_time = check_slice(deadline); !in_time) {
            return in_time;
        }
        // write_frame returns its failure, so a true value here means that the write failed, the
        // reverse of the std::expected results around it.
        if (auto failure = writer.write_frame(kind, **chunk)) {
            return std::unexpected(transfer_error(*failure));
        }
    }
}

// Writes the section of one source in a fixed order: lap chunks, then optimal lap chunks, then one
// SourceEnd frame. An early return leaves the section without its end frame, and the caller then
// abandons the archive without finishing it.
std::expected<void, ApplicationError> write_source(telemetry::DerivedTrackWriter& writer,
                                                   const DetectedSource& source,
                                                   ExecutionTime deadline) {
    // The lap encoder takes laps by value in one vector, while detection holds them through
    // pointers, so they are copied here. The pointers remain in use for the optimal lap below.
    std::vector<telemetry::Lap> plain;
    plain.reserve(source.laps.size());
    for (const telemetry::LapPtr& lap : source.laps) {
        plain.push_back(*lap);
    }
    // The messages for the source are encoded together before the first is written, so an encoding
    // failure adds no lap frame for this source.
    auto messages = telemetry::encode_native_lap_transfer(plain);
    if (!messages) {
        return std::unexpected(transfer_error(messages.error()));
    }
    for (const auto& message : *messages) {
        if (auto in_time = check_slice(deadline); !in_time) {
            return in_time;
        }
        if (auto failure = writer.write_frame(telemetry::DerivedFrameKind::LapChunk, message)) {
            return std::unexpected(transfer_error(*failure));
        }
    }
    // Prepared only after the source's laps are written: its failure is met
    // at its place in the archive, which keeps what was written before it.
    auto optimal = telemetry::OptimalEncoder::create(source.optimal, source.laps);
    if (!optimal) {
        return std::unexpected(transfer_error(optimal.error()));
    }
    if (auto written =
            write_optimal(writer, telemetry::DerivedFrameKind::OptimalChunk, *optimal, deadline);
        !written) {
        return written;
    }
    // The end frame has no payload; its kind alone closes the section.
    if (auto failure = writer.write_frame(telemetry::DerivedFrameKind::SourceEnd, {})) {
        return std::unexpected(transfer_error(*failure));
    }
    return {};
}

// The laps of the enabled sources, which the global optimal lap is made of.
std::vector<telemetry::LapPtr> global_laps(const std::vector<PreparedSource>& sources,
                                           const std::vector<DetectedSource>& detected) {
    std::vector<telemetry::LapPtr> laps;
    for (std::size_t index = 0; index < sources.size(); ++index) {
        if (sources[index].enabled) {
            laps.insert(laps.end(), detected[index].laps.begin(), detected[index].laps.end());
        }
    }
    return laps;
}

// Writes the sections of the sources in order, then the global optimal lap, then the end frame,
// and finally asks the writer for the receipt. The order of the calls is the order of the frames
// in the archive.
std::expected<telemetry::DerivedTrackReceipt, ApplicationError> write_archive(
    const std::string& output, const std::vector<PreparedSource>& sources,
    const std::vector<DetectedSource>& detected, const telemetry::TrackHandle& track,
    ExecutionTime deadline) {
    const std::vector<telemetry::LapPtr> all = global_laps(sources, detected);
    // Prepared before the archive exists, so that a global optimal lap over
    // its limits leaves no file behind.
    auto global = telemetry::OptimalEncoder::create(telemetry::OptimalLap::from_laps(all), all);
    if (!global) {
        return std::unexpected(transfer_error(global.error()));
    }
    // The name must be claimed before the writer is created on the same path, since it is this
    // step that refuses an existing file.
    if (auto claimed = claim_output(output); !claimed) {
        return std::unexpected(std::move(claimed.error()));
    }
    // Disabled sources are listed and written as well. The flag only records that their laps were
    // left out of the global optimal lap, in agreement with global_laps.
    std::vector<telemetry::DerivedTrackInput> inputs;
    for (const PreparedSource& source : sources) {
        inputs.push_back({.file = source.file,
                          .identity = source.id.bytes,
                          .in_global_optimal = source.enabled});
    }
    // The checks before each frame leave the header, the frame's own writes and
    // the frames that no check precedes to the writer.
    auto writer = telemetry::DerivedTrackWriter::create(
        output, inputs, track,
        telemetry::DerivedTrackDeadline{deadline, "Track transfer exceeded its execution slice."});
    if (!writer) {
        return std::unexpected(transfer_error(writer.error()));
    }
    // Holds one count for each source in archive order, added once that source is written. Sources
    // with 12, 0 and 7 laps give {12, 0, 7}; the zero must stay, or the 7 would move to the second
    // source.
    std::vector<std::uint64_t> lap_counts;
    for (std::size_t index = 0; index < detected.size(); ++index) {
        if (auto written = write_source(**writer, detected[index], deadline); !written) {
            return std::unexpected(std::move(written.error()));
        }
        lap_counts.push_back(detected[index].laps.size());
    }
    if (auto written = write_optimal(**writer, telemetry::DerivedFrameKind::GlobalOptimalChunk,
                                     *global, deadline);
        !written) {
        return std::unexpected(std::move(written.error()));
    }
    if (auto failure = (*writer)->write_frame(telemetry::DerivedFrameKind::ArchiveEnd, {})) {
        return std::unexpected(transfer_error(*failure));
    }
    // finish comes after the end frame and is the only source of the receipt, so a reply is never
    // built for an archive that failed partway.
    auto receipt = (*writer)->finish(lap_counts);
    if (!receipt) {
        return std::unexpected(transfer_error(receipt.error()));
    }
    return std::move(*receipt);
}

Json optional_text(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

// Builds the reply with the same keys in all cases: what does not apply is null, not left out.
// Without a track, track and track_id are null, and path and file_revision are filled only for a
// track file.
std::expected<Json, ApplicationError> build_reply(const telemetry::DerivedTrackReceipt& receipt,
                                                  const LoadedTrack& loaded,
                                                  const std::vector<PreparedSource>& sources,
                                                  Json configuration) {
    Json reply = Json::object();
    reply["receipt"] = telemetry::to_json(receipt);
    reply["track"] = nullptr;
    reply["track_id"] = nullptr;
    if (loaded.track) {
        // The serialised text is used twice, for the size limit and for the id. As the id is a
        // digest of this text, a change in how tracks are serialised also changes their ids.
        const std::string text = telemetry::track_to_json(*loaded.track);
        if (text.size() > telemetry::max_track_json_bytes) {
            return std::unexpected(
                refused(ErrorCode::limit_exceeded,
                        "Result exceeds the response limit; paginate or narrow the request."));
        }
        reply["track"] = telemetry::track_to_json_value(*loaded.track);
        reply["track_id"] = analysis::identity_digest(Uuid::nil(), "track", text).to_string();
    }
    reply["path"] = optional_text(loaded.path);
    reply["file_revision"] = optional_text(loaded.file_revision);
    Json ids = Json::array();
    for (const PreparedSource& source : sources) {
        ids.push_back(source.id.to_string());
    }
    reply["sources"] = std::move(ids);
    // Must be read before the next statement moves the configuration away. Without a
    // reconfiguration the value is 0; with one it is the sample count of the rebuilt source.
    reply["source_samples_transferred"] =
        configuration.is_null() ? Json(0) : configuration["sample_count"];
    reply["configuration"] = std::move(configuration);
    return reply;
}

}  // namespace

// Runs the steps in the order their results depend on each other, and returns the first error
// unchanged. Cheap checks on the request come before the track is loaded, and the track before the
// sources are resolved.
Outcome prepare_track_change(WorkerTelemetryState& state, Json arguments) {
    // Fixed before the arguments are read, so decoding them counts against the slice as well.
    const ExecutionTime deadline = execution_deadline_after(execution_now(), preparation_slice);
    auto request = track_change::read_request(std::move(arguments));
    if (!request) {
        return std::unexpected(std::move(request.error()));
    }
    if (!std::filesystem::path(request->output).is_absolute()) {
        return std::unexpected(
            refused(ErrorCode::invalid_arguments,
                    "Track preparation requires an application-owned archive path."));
    }
    auto loaded = load_track(request->selection, deadline);
    if (!loaded) {
        return std::unexpected(std::move(loaded.error()));
    }
    if (auto in_time = check_slice(deadline); !in_time) {
        return std::unexpected(std::move(in_time.error()));
    }
    // The sources are decoded only now, so a track that cannot be loaded is reported ahead of a
    // malformed source list. The value is moved out, and request->sources must not be read
    // afterwards.
    auto inputs = track_change::read_inputs(std::move(request->sources));
    if (!inputs) {
        return std::unexpected(std::move(inputs.error()));
    }
    // Built in the order of the request; the moves leave the decoded inputs used up.
    std::vector<SourceReference> references;
    for (track_change::Input& input : *inputs) {
        references.push_back({.boundary = std::move(input.boundary),
                              .laps = std::move(input.laps),
                              .enabled = input.enabled});
    }
    auto sources = resolve_prepared_sources(state, references, track_source_rules, deadline);
    if (!sources) {
        return std::unexpected(std::move(sources.error()));
    }
    // Null stands for no configuration change, and build_reply tests for exactly that.
    Json configuration = nullptr;
    // Must run after the sources are resolved, because it replaces an entry in their vector, and
    // before detection, so that laps are found in the reconfigured source and not in the one it
    // replaced.
    if (request->configuration) {
        auto changed = reconfigure_prepared_source(*sources, *request->configuration,
                                                   request->output, deadline);
        if (!changed) {
            return std::unexpected(std::move(changed.error()));
        }
        configuration = std::move(*changed);
    }
    auto detected = detect_sources(*sources, loaded->track, *request, deadline);
    if (!detected) {
        return std::unexpected(std::move(detected.error()));
    }
    // Detection may have used up the time; stopping here leaves the derived archive's name
    // unclaimed.
    if (auto in_time = check_slice(deadline); !in_time) {
        return std::unexpected(std::move(in_time.error()));
    }
    auto receipt = write_archive(request->output, *sources, *detected, loaded->track, deadline);
    if (!receipt) {
        return std::unexpected(std::move(receipt.error()));
    }
    return build_reply(*receipt, *loaded, *sources, std::move(configuration));
}

}  // namespace kelvanor::worker
