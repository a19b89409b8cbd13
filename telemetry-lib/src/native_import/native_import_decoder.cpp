/*
 * Rebuilds a telemetry file from a native import header and a series of Samples payloads, each
 * holding a recorded chunk and an optional list of video positions. The header sets up a receiver
 * and its storage; each payload then adds its samples first and has its video list checked against
 * them afterwards. The storage is returned with the payload that completes the recording. After
 * that, or after an error, the decoder takes no more payloads. The writing side of the video list
 * is kept here as well, next to its reader.
 */
#include "telemetry-lib/native_import/native_import_decoder.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "recorded/recorded_decoding.hpp"
#include "telemetry-lib/recorded/recorded_limits.hpp"

namespace kelvanor::telemetry {

using compact_binary::Reader;
using compact_binary::Writer;

namespace {

// Sizes equal to a limit still pass: a payload of 1048576 bytes is accepted and one of 1048577 is
// refused.
constexpr std::uint64_t transfer_byte_limit = 67108864;
constexpr std::uint64_t payload_byte_limit = 1048576;

// A sample without video is a clear tag and nothing more. A position may also have a time but no
// file, so the two kinds of absence must be kept apart.
std::expected<std::optional<VideoPosition>, std::string> read_video_entry(Reader& in) {
    RECORDED_TRY(present, in.optional_tag());
    if (!present) {
        return std::nullopt;
    }
    VideoPosition position;
    RECORDED_TRY(file, in.optional_u64());
    position.file = file;
    RECORDED_TRY(time, in.f64());
    position.time = time;
    return position;
}

// No list and an empty list are different results, and apply_video treats them differently.
std::expected<std::optional<std::vector<std::optional<VideoPosition>>>, std::string> read_video(
    Reader& in) {
    RECORDED_TRY(has_video, in.optional_tag());
    if (!has_video) {
        return std::nullopt;
    }
    // The list's length is checked against the samples its chunk adds only
    // after the chunk is applied, so that a bad chunk, or a chunk that adds
    // none, gives its own reason first. The reservation stays at what one
    // chunk can add.
    RECORDED_TRY(count, in.length());
    std::vector<std::optional<VideoPosition>> video;
    // The count comes from the payload, so it is capped before it reserves memory. The loop still
    // reads every entry it promises, and fails when the bytes run out.
    video.reserve(std::min<std::uint64_t>(in.reserve_hint(count, sizeof(video[0])),
                                          recorded_rows_per_chunk_cap));
    for (std::uint64_t i = 0; i < count; ++i) {
        RECORDED_TRY(entry, read_video_entry(in));
        video.push_back(entry);
    }
    return video;
}

std::expected<NativeSamplesFrame, std::string> read_frame(Reader& in) {
    NativeSamplesFrame frame;
    RECORDED_TRY(recorded, in.bytes());
    frame.recorded = std::move(recorded);
    RECORDED_TRY(video, read_video(in));
    frame.video = std::move(video);
    return frame;
}

// A Samples payload read where it lies: the recorded bytes stay in the
// payload rather than being copied out.
struct SamplesInPlace {
    std::span<const std::uint8_t> recorded;
    std::optional<std::vector<std::optional<VideoPosition>>> video;
};

// Gives nothing on any fault; the general reading then names it.
std::optional<SamplesInPlace> read_in_place(std::span<const std::uint8_t> payload) {
    // Splits the payload by hand. If the length takes 2 bytes and says 300, start is 2 and end is
    // 302: the recorded part is bytes 2 to 301 and the video begins at 302.
    Reader in(payload, compact_binary::Profile::bounded_1mib());
    const auto length = in.length();
    // Keeps end within the payload, as the subspan calls below require.
    if (!length || *length > in.remaining()) {
        return std::nullopt;
    }
    const std::size_t start = in.consumed();
    const std::size_t end = start + static_cast<std::size_t>(*length);
    // The first reader still stands at the start of the recorded part, so the video gets a reader
    // of its own.
    Reader rest(payload.subspan(end), compact_binary::Profile::bounded_1mib());
    auto video = read_video(rest);
    if (!video || rest.remaining() != 0) {
        return std::nullopt;
    }
    // The span points into the payload, so the result must not outlive it.
    return SamplesInPlace{payload.subspan(start, end - start), std::move(*video)};
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

SourceUnits file_source_units(const NativeSourceUnits& units) {
    SourceUnits result;
    result.time = units.time;
    for (const auto& [name, unit] : units.channels) {
        result.channels.emplace(name, unit);
    }
    return result;
}

}  // namespace

// The layout has to match read_video field by field: a tag for the list, its length, then for each
// entry a tag, the optional file and the time. A list holding one empty position is a set tag, the
// length 1 and a clear tag. A change on either side needs the same change on the other.
void append_native_samples_video(
    std::vector<std::uint8_t>& bytes,
    std::optional<std::span<const std::optional<VideoPosition>>> video) {
    Writer out(bytes);
    out.optional_tag(video.has_value());
    if (video) {
        out.length(video->size());
        for (const std::optional<VideoPosition>& position : *video) {
            out.optional_tag(position.has_value());
            if (position) {
                out.optional_u64(position->file);
                out.f64(position->time);
            }
        }
    }
}

// Copies the recorded part out, unlike the reading in place. A fault inside the frame is reported
// before any complaint about bytes left over.
std::expected<NativeSamplesFrame, std::string> decode_native_samples_frame(
    std::span<const std::uint8_t> payload) {
    Reader in(payload, compact_binary::Profile::bounded_1mib());
    auto frame = read_frame(in);
    if (frame && in.remaining() != 0) {
        return std::unexpected("Trailing native import frame bytes.");
    }
    return frame;
}

// Both spans must have the same length, as stored is indexed by the size of incoming; apply_video
// makes sure of it. Times must be exactly equal and gaps must fall on the same samples, so the
// incoming list can change only the file of a position.
bool video_references_agree(std::span<const std::optional<VideoPosition>> incoming,
                            std::span<const std::optional<VideoPosition>> stored,
                            std::size_t video_file_count) {
    for (std::size_t i = 0; i < incoming.size(); ++i) {
        const auto& in = incoming[i];
        const auto& have = stored[i];
        if (in.has_value() != have.has_value()) {
            return false;
        }
        if (!in) {
            continue;
        }
        // Equality alone would let an infinite time through if both sides had it. With 3 video
        // files, index 2 passes and 3 is refused, and a position without a file needs no index
        // check.
        if (!std::isfinite(in->time) || in->time != have->time ||
            (in->file && *in->file >= video_file_count)) {
            return false;
        }
    }
    return true;
}

std::expected<NativeImportDecoder, std::string> native_import_into_file(
    const NativeImportHeader& header) {
    // Also refuses a header that cannot be encoded before a receiver is started; of the result,
    // only the size is used later.
    auto encoded = header.write();
    if (!encoded) {
        return std::unexpected(encoded.error());
    }
    auto receiver = RecordedReceiver::begin(header.recorded);
    if (!receiver) {
        return std::unexpected(receiver.error());
    }
    {
        // The guard has a block of its own so that it is released before the receiver is moved
        // into the decoder.
        StorageWriteGuard guard = receiver->storage().write();
        guard->labeled_assignments = header.assignments;
        if (header.source_units) {
            guard->source_units = file_source_units(*header.source_units);
        } else {
            guard->source_units.reset();
        }
        guard->video_files = share_value(header.video_files);
    }
    return NativeImportDecoder(std::move(*receiver), encoded->size());
}

// The two counts are the samples held before and after the chunk, so the list belongs to indexes
// from before up to, but not including, after.
std::expected<void, std::string> NativeImportDecoder::apply_video(
    const std::optional<std::vector<std::optional<VideoPosition>>>& video, std::uint64_t before,
    std::uint64_t after) {
    StorageWriteGuard guard = receiver_.storage().write();
    TelemetryFileState& state = guard.state();
    // With no new samples, or a file that keeps no video positions, a list is refused even when it
    // is empty.
    if (after == before || state.video_positions == nullptr) {
        if (video) {
            return std::unexpected("Unexpected native video references.");
        }
        return {};
    }
    if (!video) {
        return std::unexpected("Native import is missing video references.");
    }
    // A chunk that takes the count from 100 to 140 needs exactly 40 entries, with empty ones for
    // samples that have no video.
    if (video->size() != after - before) {
        return std::unexpected("Invalid native video dimensions.");
    }
    const std::span<const std::optional<VideoPosition>> stored =
        std::span<const std::optional<VideoPosition>>(*state.video_positions)
            .subspan(before, after - before);
    if (!video_references_agree(*video, stored, state.video_files->size())) {
        return std::unexpected("Invalid native video reference or synchronization.");
    }
    // Nothing is written until the whole list has been compared, so a list that disagrees leaves
    // the stored positions as they were.
    VideoPositions& positions = make_unique_value(state.video_positions);
    std::copy(video->begin(), video->end(),
              positions.begin() + static_cast<std::ptrdiff_t>(before));
    return {};
}

// Gives an empty optional while more payloads are expected, and the storage handle with the one
// that completes the recording.
std::expected<std::optional<StorageHandle>, std::string> NativeImportDecoder::decode_frame(
    std::span<const std::uint8_t> payload) {
    if (finished_) {
        return std::unexpected("Native import decoder is no longer usable.");
    }
    // Set in advance and corrected only at the very end, so every error return leaves the decoder
    // closed. This matters because the samples are already in the storage when their video list is
    // found to be bad.
    finished_ = true;
    transfer_bytes_ = saturating_add(transfer_bytes_, payload.size());
    if (payload.size() > payload_byte_limit || transfer_bytes_ > transfer_byte_limit) {
        return std::unexpected("Native import transfer exceeds its byte limit.");
    }
    std::optional<SamplesInPlace> frame = read_in_place(payload);
    std::vector<std::uint8_t> recorded_copy;
    // The general reading runs to name the fault; if it does succeed, its copy of the recorded
    // bytes is used instead.
    if (!frame) {
        auto decoded = decode_native_samples_frame(payload);
        if (!decoded) {
            return std::unexpected(decoded.error());
        }
        recorded_copy = std::move(decoded->recorded);
        // The frame only points at these bytes, which is why the vector is declared outside this
        // block: it has to live until the chunk is applied.
        frame = SamplesInPlace{recorded_copy, std::move(decoded->video)};
    }
    const std::uint64_t before = storage().read()->sample_count();
    // The samples go in before the video, because apply_video compares the list with the positions
    // stored for them and needs the count from both sides of this call.
    auto applied = receiver_.apply_chunk(frame->recorded);
    if (!applied) {
        return std::unexpected(applied.error());
    }
    const std::uint64_t after = storage().read()->sample_count();
    if (auto video = apply_video(frame->video, before, after); !video) {
        return std::unexpected(video.error());
    }
    // A completed recording keeps the decoder closed; otherwise it opens again for the next
    // payload.
    finished_ = applied->has_value();
    return *applied;
}

}  // namespace kelvanor::telemetry
