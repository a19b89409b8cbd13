/*
 * Builds the import header from a recording and its file state, and streams the recording's
 * samples as Samples frames into a native archive. write_native_samples pulls payloads from
 * NativeSampleFrames one at a time and writes each before asking for the next, because they share
 * one buffer. A payload is a length-prefixed snapshot chunk followed by the video positions of the
 * rows it covers. The metadata size and all payloads count towards one transfer limit.
 */
#include "telemetry-lib/native_import/native_import_writing.hpp"

#include "telemetry-lib/native_import/native_import_decoder.hpp"
#include "telemetry-lib/util/compact_binary.hpp"

#include <algorithm>
#include <chrono>

namespace kelvanor::telemetry {

// Copies header, assignments and units, so the result doesn't change with state later.
// state.video_files is dereferenced without a test and has to be set, even for a recording without
// videos.
NativeImportHeader native_import_header_of(const RecordedHeader& recorded,
                                           const TelemetryFileState& state) {
    NativeImportHeader header;
    header.recorded = recorded;
    header.assignments = state.labeled_assignments;
    if (state.source_units) {
        NativeSourceUnits units;
        units.time = state.source_units->time;
        units.channels.assign(state.source_units->channels.begin(),
                              state.source_units->channels.end());
        header.source_units = std::move(units);
    }
    header.video_files = *state.video_files;
    return header;
}

namespace {

// One Samples frame, and the whole stream with its metadata, at most.
constexpr std::uint64_t native_import_frame_limit = 1'048'576;
constexpr std::uint64_t native_import_transfer_limit = 67'108'864;

}  // namespace

// The encoded metadata is built for two reasons: write validates the header before a frame is
// made, and its size starts the running total. With 1,000 bytes of metadata, 67,107,864 bytes
// remain for payloads. The bytes themselves are dropped.
std::expected<NativeSampleFrames, std::string> NativeSampleFrames::create(
    RecordedSnapshot& snapshot, const TelemetryFileState& state) {
    auto metadata = native_import_header_of(snapshot.header(), state).write();
    if (!metadata) {
        return std::unexpected(metadata.error());
    }
    return NativeSampleFrames(snapshot, state, metadata->size());
}

// Keeps pointers to snapshot and state, so both have to outlive this object.
NativeSampleFrames::NativeSampleFrames(RecordedSnapshot& snapshot, const TelemetryFileState& state,
                                       std::uint64_t metadata_bytes)
    : snapshot_(&snapshot),
      state_(&state),
      with_video_(snapshot.header().stream.has_video && state.video_positions != nullptr),
      total_(metadata_bytes) {}

std::expected<std::optional<std::span<const std::uint8_t>>, std::string>
NativeSampleFrames::next() {
    // One buffer for every frame. The chunk goes in after room for the widest
    // length prefix, and its prefix is put right in front of it once its size
    // is known, so the chunk is never moved.
    constexpr std::size_t widest_length = 5;
    // Taken before the chunk is appended, since that moves next_row on; first and last then
    // enclose the rows of this chunk.
    const std::uint64_t first = snapshot_->next_row();
    bytes_.assign(widest_length, 0);
    auto appended = snapshot_->append_next_chunk(bytes_);
    if (!appended) {
        return std::unexpected(appended.error());
    }
    if (!*appended) {
        return std::nullopt;
    }
    length_.clear();
    compact_binary::Writer(length_).length(bytes_.size() - widest_length);
    // If the prefix takes 2 bytes, it goes to positions 3 and 4, and the payload starts at 3,
    // right before the chunk at 5. The unused bytes in front are left out of the span.
    const std::size_t start = widest_length - length_.size();
    std::copy(length_.begin(), length_.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(start));
    const std::uint64_t last = snapshot_->next_row();
    std::optional<std::span<const std::optional<VideoPosition>>> video;
    // A chunk that doesn't advance the row has no positions to send. For the others,
    // video_positions needs an entry for each row up to last.
    if (with_video_ && last > first) {
        video = std::span<const std::optional<VideoPosition>>(*state_->video_positions)
                    .subspan(first, last - first);
    }
    append_native_samples_video(bytes_, video);
    const std::span<const std::uint8_t> payload = std::span(bytes_).subspan(start);
    // Raised before the check, so that a stream past its limit stays failed.
    total_ += payload.size();
    if (payload.size() > native_import_frame_limit || total_ > native_import_transfer_limit) {
        return std::unexpected("Native import transfer exceeds its byte limit.");
    }
    // Points into bytes_, so the next call to next() overwrites it.
    return payload;
}

// Returns success once the snapshot has no more chunks. After an error, frames written earlier
// stay in the writer.
std::expected<void, std::string> write_native_samples(NativeArchiveWriter& writer,
                                                      RecordedSnapshot& snapshot,
                                                      const TelemetryFileState& state,
                                                      const std::optional<SamplesDeadline>& stop) {
    auto frames = NativeSampleFrames::create(snapshot, state);
    if (!frames) {
        return std::unexpected(frames.error());
    }
    while (true) {
        // Tested before each frame, so a frame already begun is finished even if the deadline
        // passes meanwhile. Reaching the deadline exactly counts as late.
        if (stop && execution_clock_tick(std::chrono::steady_clock::now()) >= stop->deadline) {
            return std::unexpected(stop->text);
        }
        auto payload = frames->next();
        if (!payload) {
            return std::unexpected(payload.error());
        }
        if (!*payload) {
            return {};
        }
        if (auto written = writer.write_frame(NativeArchiveFrameKind::Samples, **payload);
            !written) {
            return written;
        }
    }
}

}  // namespace kelvanor::telemetry
