/*
 * Reads an archive of configured samples frame by frame and combines it with the native recording.
 * open_configured_source checks the receipt's form and the stream identity, then prepares the
 * decoder. receive_configured_source is called again for as long as it returns an empty optional,
 * and gives the finished file at the End frame. The receipt's length and checksum are compared
 * only there, so no file is handed out before they match.
 */
#include "telemetry-lib/native_import/configured_source_receiver.hpp"

#include <algorithm>
#include <cctype>

#include "telemetry-lib/native_import/prepared_import_receiver.hpp"

namespace kelvanor::telemetry {

namespace {

constexpr std::uint64_t smallest_archive = 18;

// Requires equal sample ids, revisions and channel names in the same order, and no input boundary
// on either side. Timestamps and channel values are not compared, so these may differ.
bool same_samples(const TelemetryFileState& a, const TelemetryFileState& b) {
    if (a.input_boundary || b.input_boundary || *a.sample_ids != *b.sample_ids ||
        *a.sample_revisions != *b.sample_revisions || a.channels->size() != b.channels->size()) {
        return false;
    }
    // The three-iterator form of equal does not know where b ends; the size comparison above keeps
    // it in range.
    return std::equal(
        a.channels->begin(), a.channels->end(), b.channels->begin(),
        [](const TelemetryChannel& x, const TelemetryChannel& y) { return x.name == y.name; });
}

}  // namespace

// The result keeps the samples and channels of the configured file and takes video files, metadata
// and video positions from the native one. Video positions belong to rows, so the rows must be
// shown to match first.
std::expected<TelemetryFile, std::string> rebase_configured_samples(
    const TelemetryFile& configured, const TelemetryFile& native_recording) {
    // One lock after the other, never both at once.
    TelemetryFileState state = configured.state_copy();
    const TelemetryFileState native = native_recording.state_copy();
    if (!same_samples(state, native)) {
        return std::unexpected("Configured samples no longer match the native recording.");
    }
    state.video_files = native.video_files;
    state.metadata = native.metadata;
    state.video_positions = native.video_positions;
    return TelemetryFile::from_storage(
        StorageHandle(TelemetryStorage::from_copy(std::move(state))));
}

ConfiguredSourceReceiver::ConfiguredSourceReceiver(NativeArchiveFrames frames,
                                                   NativeImportDecoder decoder,
                                                   TelemetryFile native_recording,
                                                   NativeArchiveReceipt receipt)
    : frames_(std::move(frames)),
      decoder_(std::move(decoder)),
      native_recording_(std::move(native_recording)),
      receipt_(std::move(receipt)) {}

std::expected<ConfiguredSourceReceiver, std::string> open_configured_source(
    NativeArchiveReader reader, const SourceIdentity& identity, TelemetryFile native_recording,
    const NativeArchiveReceipt& receipt) {
    // Refuses a malformed receipt before the archive is opened. Its length and digest can be
    // compared with the real ones only after the last frame.
    if (receipt.bytes < smallest_archive || receipt.bytes > configured_source_byte_limit ||
        !is_sha256_text(receipt.sha256)) {
        return std::unexpected("Invalid configured-source receipt.");
    }
    auto frames = NativeArchiveFrames::open(std::move(reader));
    if (!frames) {
        return std::unexpected(frames.error());
    }
    const AklnStreamHeader& stream = frames->header().recorded.stream;
    // The session and the epoch must both carry the expected identity; a match in one is not
    // enough.
    if (stream.logical_session_id != identity || stream.stream_epoch_id != identity) {
        return std::unexpected("Configured-source identity changed.");
    }
    auto decoder = native_import_into_file(frames->header());
    if (!decoder) {
        return std::unexpected(decoder.error());
    }
    return ConfiguredSourceReceiver(std::move(*frames), std::move(*decoder),
                                    std::move(native_recording), receipt);
}

std::expected<std::optional<TelemetryFile>, std::string>
ConfiguredSourceReceiver::receive_configured_source() {
    if (unusable_) {
        return std::unexpected("Configured-source receiver is no longer usable.");
    }
    // Set before anything can fail and cleared only after a Samples frame is accepted. Each error
    // return thus closes the receiver, and so does handing out the finished file.
    unusable_ = true;
    auto frame = frames_.next("Incomplete configured-source archive.");
    if (!frame) {
        return std::unexpected(frame.error());
    }
    if (frame->kind == NativeArchiveFrameKind::Samples) {
        if (file_) {
            return std::unexpected("Samples follow a completed configured source.");
        }
        auto completed = decoder_.decode_frame(frame->payload);
        if (!completed) {
            return std::unexpected(completed.error());
        }
        // Stays empty until the decoder reports that the samples are complete, so several Samples
        // frames may arrive before that and none after it.
        file_ = std::move(*completed);
        unusable_ = false;
        return std::nullopt;
    }
    if (frame->kind != NativeArchiveFrameKind::End) {
        return std::unexpected("Unexpected derived data in a configured-source archive.");
    }
    // The byte count and digest grow as frames are read, so they can match the receipt only once
    // End has been read.
    if (frames_.bytes_read() != receipt_.bytes ||
        !digest_matches(frames_.digest_hex(), receipt_.sha256)) {
        return std::unexpected("Configured-source archive checksum or length changed.");
    }
    // Catches an archive that matches its receipt but ends before the decoder has completed a
    // file.
    if (!file_) {
        return std::unexpected("Configured source has no complete samples.");
    }
    auto rebased =
        rebase_configured_samples(TelemetryFile::from_storage(*file_), native_recording_);
    if (!rebased) {
        return std::unexpected(rebased.error());
    }
    return std::optional<TelemetryFile>(std::move(*rebased));
}

}  // namespace kelvanor::telemetry
