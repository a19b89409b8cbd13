/*
 * Turns one local telemetry file into a native archive on disk and answers with a report on it.
 * The entry function at the end runs fixed steps: resolve the laps of sources already prepared,
 * decode and check the call, read the file, settle the track, snapshot the source, detect laps,
 * write the archive, build the report. One deadline, taken at entry, bounds the work, and a step
 * that fails ends the run with its error. The header and the lap and optimal transfers are encoded
 * before the output file is created, so a refusal there leaves nothing on disk.
 */
#include "kelvanor-worker/imports/native_import_preparation.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <span>
#include <system_error>
#include <utility>

#include "../prepared_sources.hpp"
#include "../telemetry/query_support.hpp"
#include "kelvanor-analysis-core/imports/import_report.hpp"
#include "kelvanor-analysis-core/imports/native_import_file.hpp"
#include "kelvanor-analysis-core/imports/unreadable_file_error.hpp"
#include "kelvanor-application/features/imports_feature.hpp"
#include "kelvanor-application/records/channels/import_mapping_records.hpp"
#include "kelvanor-application/records/imports/import_records.hpp"
#include "kelvanor-platform/new_file_modes.hpp"
#include "native_import_request.hpp"
#include "telemetry-lib/laps/native_lap_transfer.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"
#include "telemetry-lib/laps/optimal_transfer.hpp"
#include "telemetry-lib/native_import/native_archive.hpp"
#include "telemetry-lib/native_import/native_import_writing.hpp"
#include "telemetry-lib/recorded/recorded_snapshot.hpp"
#include "telemetry-lib/track/track_json.hpp"

namespace kelvanor::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Outcome;

// One budget for the whole preparation, counted on the execution clock from entry. The steps share
// it and do not get ten seconds each.
constexpr ExecutionDuration preparation_slice = std::chrono::seconds(10);
// check_call writes the same 128 as a literal of its own, so changing only this constant would
// leave that check working with the old number.
constexpr std::uint64_t report_limit = 128;
// Goes to the archive writer together with the deadline. An overrun the writer notices itself is
// answered through archive_failure, while one seen by check_slice is answered as limit_exceeded.
constexpr const char* transfer_timeout_text =
    "Native import transfer exceeded its execution slice.";

// The limit text spells out the number of sources in words, so it has to change together with
// max_sources. The lap limit it mentions is not a member set here.
constexpr SourceRules existing_source_rules{
    .max_sources = 3,
    .limit_text = "Import preparation supports three existing sources and 128 existing laps.",
    .boundary_text = "Import sources require exact prepared boundaries.",
    .duplicate_text = "Duplicate import source.",
    .completed_text = "Additional imports require completed recorded sources."};

ApplicationError refused(ErrorCode code, std::string_view message) {
    return ApplicationError::make(code, message);
}

// Adds the members of details to the error's own: a key already present is overwritten and the
// others stay. The error is taken by value, so the caller gets back the changed one.
ApplicationError with_status(ApplicationError error, Json details) {
    for (auto& [key, value] : details.items()) {
        error.details[key] = value;
    }
    return error;
}

// Reaching the deadline exactly already counts as exceeding it. This only polls the clock: a long
// step is not interrupted, and its overrun shows at the next check.
std::expected<void, ApplicationError> check_slice(ExecutionTime deadline) {
    if (execution_now() >= deadline) {
        return std::unexpected(
            refused(ErrorCode::limit_exceeded,
                    "File preparation exceeded its execution slice. Use a smaller file or load it "
                    "through Kelvanor."));
    }
    return {};
}

// Writing the archive failed: said as the inspection's own failure.
ApplicationError archive_failure(std::string_view text) {
    return analysis::inspection_failure(text);
}

// Takes "existing" out of the caller's arguments, decodes it and resolves it to one flat list of
// laps. The arguments are changed in place, so that what remains can be decoded as a PrepareFile
// afterwards.
std::expected<std::vector<telemetry::LapPtr>, ApplicationError> existing_laps(
    WorkerTelemetryState& state, Json& arguments, ExecutionTime deadline) {
    // With the key absent, this empty array goes through the same decoding and resolving as an
    // empty list written by the caller.
    Json value = Json::array();
    if (const auto found = arguments.find("existing"); found != arguments.end()) {
        // The value has to be moved out first, because the erase destroys the element that found
        // refers to.
        value = std::move(*found);
        arguments.erase("existing");
    }
    auto existing = native_import::read_existing(std::move(value));
    if (!existing) {
        return std::unexpected(std::move(existing.error()));
    }
    std::vector<SourceReference> references;
    for (native_import::Existing& entry : *existing) {
        // Existing has no on/off member, so each source named in the request is passed on as
        // enabled.
        references.push_back({.boundary = std::move(entry.boundary),
                              .laps = std::move(entry.laps),
                              .enabled = true});
    }
    auto sources = resolve_prepared_sources(state, references, existing_source_rules, deadline);
    if (!sources) {
        return std::unexpected(std::move(sources.error()));
    }
    std::vector<telemetry::LapPtr> laps;
    for (const PreparedSource& source : *sources) {
        // The laps are joined source by source, in the order of the resolved list. Which source a
        // lap came from is no longer recorded in the result.
        laps.insert(laps.end(), source.laps.begin(), source.laps.end());
    }
    return laps;
}

// Applies the file inspection's own check to the path and revision first, so a call that
// inspection would refuse on those is refused here as well. The call has no offset or limit, so
// fixed values fill those two members.
std::expected<void, ApplicationError> check_call(const native_import::PrepareFile& call) {
    const application::records::imports::InspectFile inspection{
        .path = call.path, .expected_revision = call.file_revision, .offset = 0, .limit = 128};
    if (auto checked = application::check_inspect_file(inspection); !checked) {
        return checked;
    }
    // A nil UUID cannot identify the new source, and a relative output would depend on the
    // worker's current directory: "out.bin" is refused, "/tmp/out.bin" passes this test.
    if (call.source == Uuid::nil() || !std::filesystem::path(call.output).is_absolute()) {
        return std::unexpected(
            refused(ErrorCode::invalid_arguments,
                    "Native import needs an application-owned source identity and archive path."));
    }
    return {};
}

// Has three results: an error, a track to use, or a successful null handle that means no track.
// Callers must therefore test the expected itself and not take a null handle for a failure.
std::expected<telemetry::TrackHandle, ApplicationError> settle_track(
    const telemetry::TelemetryFile& file, const native_import::PrepareFile& call) {
    if (!call.track) {
        // Without a chosen track, either a finish point in the file or the caller's explicit flag
        // is enough to go on. The refusal carries a status member, so the caller can tell it from
        // other invalid arguments and ask for a track.
        if (!file.finish_point() && !call.allow_without_track) {
            return std::unexpected(with_status(
                refused(ErrorCode::invalid_arguments,
                        "Select a track, or explicitly load this file as an outing without lap "
                        "timing."),
                {{"status", "requires_track_choice"}}));
        }
        return nullptr;
    }
    const telemetry::TrackHandle& track = *call.track;
    // The track has to pass its own validation before it is compared with the file's position.
    if (auto valid = track->validate_for_analysis(); !valid) {
        return std::unexpected(refused(ErrorCode::invalid_arguments, valid.error()));
    }
    if (auto near = analysis::check_distant_track(file, *track, call.allow_distant_track); !near) {
        return std::unexpected(std::move(near.error()));
    }
    return track;
}

// Keeps two scopes apart: laps and optimal cover the imported file alone, combined and
// global_optimal cover the existing sources as well. Either optimal lap may be empty, which the
// final report states as not available.
struct PreparedLaps {
    std::vector<telemetry::LapPtr> laps;
    std::optional<telemetry::OptimalLap> optimal;
    std::vector<telemetry::LapPtr> combined;  // the existing sources' laps, then these
    std::optional<telemetry::OptimalLap> global_optimal;
};

// Detects the file's laps and derives both optimal laps from them. A detection without a result is
// answered as a slice overrun, whatever stopped it.
std::expected<PreparedLaps, ApplicationError> prepare_laps(const telemetry::FileHandle& file,
                                                           const telemetry::TrackHandle& track,
                                                           std::vector<telemetry::LapPtr> existing,
                                                           ExecutionTime deadline) {
    auto laps = detect_laps_within_slice(file->storage(), track, deadline);
    if (!laps) {
        return std::unexpected(
            refused(ErrorCode::limit_exceeded, "Lap preparation exceeded its execution slice."));
    }
    // Existing laps go into combined first and the new ones are appended below. With 2 existing
    // laps and 3 detected ones, combined holds 5, and the file's own start at index 2.
    PreparedLaps prepared{.laps = std::move(*laps),
                          .optimal = {},
                          .combined = std::move(existing),
                          .global_optimal = {}};
    prepared.optimal = telemetry::OptimalLap::from_laps(prepared.laps);
    // The handles are copied, not moved, because prepared.laps is still needed for the file's own
    // transfer and for the lap count in the report.
    prepared.combined.insert(prepared.combined.end(), prepared.laps.begin(), prepared.laps.end());
    prepared.global_optimal = telemetry::OptimalLap::from_laps(prepared.combined);
    return prepared;
}

// The frames' sources, prepared before the archive exists so that a
// transfer over its limits leaves no file behind.
struct ArchiveTransfers {
    // The two encoders are drawn on chunk by chunk while the archive is written, whereas the lap
    // messages below are complete already, one element for each frame.
    telemetry::OptimalEncoder global_optimal;
    telemetry::OptimalEncoder optimal;
    std::vector<std::vector<std::uint8_t>> lap_messages;
};

// Pairs each optimal lap with the very list it was computed from: the global one with combined,
// the file's own with laps. A failure of any of the three encodings is answered as limit_exceeded
// with the encoder's text.
std::expected<ArchiveTransfers, ApplicationError> prepare_transfers(const PreparedLaps& prepared) {
    auto global_optimal =
        telemetry::OptimalEncoder::create(prepared.global_optimal, prepared.combined);
    if (!global_optimal) {
        return std::unexpected(refused(ErrorCode::limit_exceeded, global_optimal.error()));
    }
    auto optimal = telemetry::OptimalEncoder::create(prepared.optimal, prepared.laps);
    if (!optimal) {
        return std::unexpected(refused(ErrorCode::limit_exceeded, optimal.error()));
    }
    // The lap encoder takes a vector of laps and not of handles, so each lap is copied out of its
    // handle.
    std::vector<telemetry::Lap> plain;
    plain.reserve(prepared.laps.size());
    for (const telemetry::LapPtr& lap : prepared.laps) {
        plain.push_back(*lap);
    }
    auto messages = telemetry::encode_native_lap_transfer(plain);
    if (!messages) {
        return std::unexpected(refused(ErrorCode::limit_exceeded, messages.error()));
    }
    return ArchiveTransfers{.global_optimal = std::move(*global_optimal),
                            .optimal = std::move(*optimal),
                            .lap_messages = std::move(*messages)};
}

// One frame's payload from its source, valid until the next is taken; nothing once the source
// is exhausted.
using FramePayload = std::expected<std::optional<std::span<const std::uint8_t>>, std::string>;

// Writes the frames of one kind. The slice is checked before each frame is written, so running
// out of it while the archive is written answers as the preparation's slice overrun; a source or
// a write that fails is the archive's failure.
std::expected<void, ApplicationError> write_kind(telemetry::NativeArchiveWriter& writer,
                                                 telemetry::NativeArchiveFrameKind kind,
                                                 const std::function<FramePayload()>& next,
                                                 ExecutionTime deadline) {
    // A payload has three states: an error, an empty optional that ends this kind, or bytes to
    // write as one frame. A source that is exhausted at its first call adds no frame at all.
    while (true) {
        auto payload = next();
        if (!payload) {
            return std::unexpected(archive_failure(payload.error()));
        }
        // The end is tested before the slice, so a kind with nothing left to write succeeds even
        // when the deadline has passed.
        if (!*payload) {
            return {};
        }
        if (auto in_time = check_slice(deadline); !in_time) {
            return in_time;
        }
        // The first star unwraps the expected and the second the optional. The bytes must be
        // written before next is called again, since that call may replace the buffer behind the
        // span.
        if (auto written = writer.write_frame(kind, **payload); !written) {
            return std::unexpected(archive_failure(written.error()));
        }
    }
}

// The returned function keeps a reference to messages and its own index, so the vector must
// outlive it and stay unchanged. With two messages, three calls give message 0, message 1 and then
// the empty end.
std::function<FramePayload()> lap_frames(const std::vector<std::vector<std::uint8_t>>& messages) {
    return [&messages, next = std::size_t{0}]() mutable -> FramePayload {
        if (next == messages.size()) {
            return std::nullopt;
        }
        return std::span<const std::uint8_t>(messages[next++]);
    };
}

// The reading position lives in the encoder, which is held by reference, so one encoder can feed
// the archive only once and has to outlive the returned function.
std::function<FramePayload()> optimal_frames(telemetry::OptimalEncoder& encoder) {
    return [&encoder, chunk = std::vector<std::uint8_t>()]() mutable -> FramePayload {
        auto next = encoder.next_chunk();
        if (!next) {
            return std::unexpected(std::move(next.error()));
        }
        if (!*next) {
            return std::nullopt;
        }
        // The bytes move into the closure because next is destroyed on return, and a span over it
        // would dangle. The following call overwrites them.
        chunk = std::move(**next);
        return std::span<const std::uint8_t>(chunk);
    };
}

// Samples, laps, the optimal lap and the global optimal lap, kind by kind, then the end.
std::expected<void, ApplicationError> write_frames(telemetry::NativeArchiveWriter& writer,
                                                   telemetry::RecordedSnapshot& snapshot,
                                                   const telemetry::TelemetryFileState& state,
                                                   ArchiveTransfers& transfers,
                                                   ExecutionTime deadline) {
    using Kind = telemetry::NativeArchiveFrameKind;
    // The output file exists by the time this runs, so a failure here leaves a started archive at
    // the output path.
    auto samples = telemetry::NativeSampleFrames::create(snapshot, state);
    if (!samples) {
        return std::unexpected(archive_failure(samples.error()));
    }
    // The order of this array is the order of the frames in the archive. The functions refer to
    // samples and transfers without owning them, and both live until the loop is done.
    const std::pair<Kind, std::function<FramePayload()>> kinds[] = {
        {Kind::Samples, [&samples] { return samples->next(); }},
        {Kind::Laps, lap_frames(transfers.lap_messages)},
        {Kind::Optimal, optimal_frames(transfers.optimal)},
        {Kind::GlobalOptimal, optimal_frames(transfers.global_optimal)}};
    for (const auto& [kind, next] : kinds) {
        if (auto written = write_kind(writer, kind, next, deadline); !written) {
            return written;
        }
    }
    // The end frame has no payload and is written only after all four kinds succeeded, so an
    // archive broken off earlier does not have it.
    if (auto written = writer.write_frame(Kind::End, {}); !written) {
        return std::unexpected(archive_failure(written.error()));
    }
    return {};
}

// The configured source as the archive carries it: its snapshot and the header built from it,
// encoded, both taken before the laps are prepared.
struct ArchiveSource {
    telemetry::RecordedSnapshot snapshot;
    telemetry::TelemetryFileState state;
    std::vector<std::uint8_t> metadata;
};

// Captures the snapshot under the new source identity and encodes the header from it. The sample
// frames are later made from the same snapshot and state, so header and samples describe the same
// data.
std::expected<ArchiveSource, ApplicationError> archive_source(const telemetry::FileHandle& file,
                                                              const Uuid& source) {
    auto snapshot = telemetry::RecordedSnapshot::capture(file->storage(), source.bytes);
    if (!snapshot) {
        return std::unexpected(refused(ErrorCode::limit_exceeded, snapshot.error()));
    }
    // Kept as a value of its own, since the header needs it now and the sample frames need it
    // again after the laps are prepared.
    telemetry::TelemetryFileState state = file->storage().read().state();
    // Encoded here, so that a header past its byte limit is refused before any work on the laps
    // and before the archive's file is made.
    auto metadata = telemetry::native_import_header_of(snapshot->header(), state).write();
    if (!metadata) {
        return std::unexpected(refused(ErrorCode::limit_exceeded, metadata.error()));
    }
    return ArchiveSource{.snapshot = std::move(*snapshot),
                         .state = std::move(state),
                         .metadata = std::move(*metadata)};
}

// The archive is created under its own name, which must not exist yet, and written through
// that one open file: a file already there is refused and left as it is, and no other
// preparation can take the name while this one writes.
std::expected<std::FILE*, ApplicationError> create_output(const std::string& path) {
    // O_CREAT with O_EXCL makes the test for an existing name and the creation one atomic step,
    // and a symbolic link at the path is refused too. O_CLOEXEC keeps the descriptor from passing
    // to a program started with exec.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, platform::new_file_mode);
    if (fd < 0) {
        return std::unexpected(
            archive_failure(std::error_code(errno, std::system_category()).message()));
    }
    // On success the stream takes over the descriptor, and closing the stream closes both. On
    // failure the descriptor is still held here and has to be closed by hand.
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        // Saved before close, which may set errno itself and hide the reason fdopen failed.
        const int error = errno;
        ::close(fd);
        return std::unexpected(
            archive_failure(std::error_code(error, std::system_category()).message()));
    }
    return file;
}

// What was written stays at the output in every outcome: the desktop program owns that path.
std::expected<telemetry::NativeArchiveReceipt, ApplicationError> write_archive(
    const native_import::PrepareFile& call, ArchiveSource& source, const PreparedLaps& prepared,
    ExecutionTime deadline) {
    auto transfers = prepare_transfers(prepared);
    if (!transfers) {
        return std::unexpected(std::move(transfers.error()));
    }
    // The last check before the file is created: an overrun found up to this point leaves the
    // output path untouched.
    if (auto in_time = check_slice(deadline); !in_time) {
        return std::unexpected(std::move(in_time.error()));
    }
    auto output = create_output(call.output);
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    // Every write checks the slice, the header's too.
    auto writer = telemetry::NativeArchiveWriter::create_in(
        *output, source.metadata,
        telemetry::NativeArchiveDeadline{deadline, transfer_timeout_text});
    if (!writer) {
        return std::unexpected(archive_failure(writer.error()));
    }
    if (auto written = write_frames(*writer, source.snapshot, source.state, *transfers, deadline);
        !written) {
        return std::unexpected(std::move(written.error()));
    }
    // The receipt supplies the byte count and SHA-256 that the report gives for the archive.
    auto receipt = writer->finish();
    if (!receipt) {
        return std::unexpected(archive_failure(receipt.error()));
    }
    return std::move(*receipt);
}

}  // namespace

// Runs the preparation from raw arguments to the report. The worker's telemetry state is used only
// to resolve the existing sources; the imported file reaches the caller through the archive and
// the report.
Outcome prepare_worker_native_import(WorkerTelemetryState& state, Json arguments) {
    // Taken before anything is decoded, so resolving the existing sources also spends the slice.
    const ExecutionTime deadline = execution_deadline_after(execution_now(), preparation_slice);
    if (!arguments.is_object()) {
        return std::unexpected(
            refused(ErrorCode::invalid_arguments, "Import arguments must be an object."));
    }
    // Has to come before read_prepare_file: it removes "existing", a key for which PrepareFile
    // declares no field.
    auto existing = existing_laps(state, arguments, deadline);
    if (!existing) {
        return std::unexpected(std::move(existing.error()));
    }
    auto call = native_import::read_prepare_file(std::move(arguments));
    if (!call) {
        return std::unexpected(std::move(call.error()));
    }
    if (auto checked = check_call(*call); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    auto read = analysis::read_native_import_file(
        call->path, call->file_revision,
        application::records::channels::import_choices(call->mappings, call->time_source_unit),
        deadline);
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    const analysis::InspectedFile& inspected = read->inspected;
    const telemetry::FileHandle& file = read->file;
    // Reading may have used up the slice, so it is checked before the track and snapshot work
    // begins.
    if (auto in_time = check_slice(deadline); !in_time) {
        return std::unexpected(std::move(in_time.error()));
    }
    auto track = settle_track(*file, *call);
    if (!track) {
        return std::unexpected(std::move(track.error()));
    }
    auto source = archive_source(file, call->source);
    if (!source) {
        return std::unexpected(std::move(source.error()));
    }
    // Reads the existing laps, so it has to run before they are moved into prepare_laps. The
    // settled track may be null here, and the handle that comes back is the one used for lap
    // detection.
    const telemetry::TrackHandle detection_track =
        analysis::import_timing_track(std::move(*track), *existing);
    auto prepared = prepare_laps(file, detection_track, std::move(*existing), deadline);
    if (!prepared) {
        return std::unexpected(std::move(prepared.error()));
    }
    auto receipt = write_archive(*call, *source, *prepared, deadline);
    if (!receipt) {
        return std::unexpected(std::move(receipt.error()));
    }
    // The archive is finished by now, so an error from the report is returned with the archive
    // still in place.
    auto report = analysis::build_import_report(*file, 0, report_limit);
    if (!report) {
        return report;
    }
    (*report)["path"] = inspected.canonical_path;
    (*report)["file_revision"] = inspected.revision;
    (*report)["file_bytes"] = inspected.size;
    (*report)["source_id"] = call->source.to_string();
    (*report)["archive_bytes"] = receipt->bytes;
    (*report)["archive_sha256"] = receipt->sha256;
    (*report)["lap_count"] = prepared->laps.size();
    (*report)["optimal_available"] = prepared->optimal.has_value();
    (*report)["global_optimal_available"] = prepared->global_optimal.has_value();
    (*report)["telemetry_loaded"] = false;
    (*report)["remembered_choices_applied"] = false;
    return report;
}

}  // namespace kelvanor::worker
