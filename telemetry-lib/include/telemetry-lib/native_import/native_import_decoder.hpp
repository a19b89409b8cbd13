#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "telemetry-lib/native_import/native_import_header.hpp"
#include "telemetry-lib/recorded/recorded_receiver.hpp"
#include "telemetry-lib/telemetry_files/video_position.hpp"

namespace kelvanor::telemetry {

// The payload of a Samples frame: one recorded chunk and, for a file with
// video, the full video reference of each sample the chunk adds.
struct NativeSamplesFrame {
    std::vector<std::uint8_t> recorded;
    std::optional<std::vector<std::optional<VideoPosition>>> video;

    friend bool operator==(const NativeSamplesFrame&, const NativeSamplesFrame&) = default;
};

// Appends the `video` part of a Samples frame: its tag and, when present, the
// entries. The recorded chunk goes before it as a byte sequence.
void append_native_samples_video(
    std::vector<std::uint8_t>& bytes,
    std::optional<std::span<const std::optional<VideoPosition>>> video);
// Refuses bytes after the frame ("Trailing native import frame bytes.").
std::expected<NativeSamplesFrame, std::string> decode_native_samples_frame(
    std::span<const std::uint8_t> payload);

// Whether incoming video references agree with those stored for the same
// samples: both absent, or both present with a finite incoming time equal to
// the stored one and a file index (when given) below `video_file_count`.
bool video_references_agree(std::span<const std::optional<VideoPosition>> incoming,
                            std::span<const std::optional<VideoPosition>> stored,
                            std::size_t video_file_count);

// Fills the growing file of a native import from its Samples payloads. Any
// failure, and the payload that completes the file, leave it finished: every
// later payload is refused with "Native import decoder is no longer usable.".
class NativeImportDecoder {
  public:
    std::expected<std::optional<StorageHandle>, std::string> decode_frame(
        std::span<const std::uint8_t> payload);

    const StorageHandle& storage() const { return receiver_.storage(); }

  private:
    friend std::expected<NativeImportDecoder, std::string> native_import_into_file(
        const NativeImportHeader& header);
    NativeImportDecoder(RecordedReceiver receiver, std::uint64_t transfer_bytes)
        : receiver_(std::move(receiver)), transfer_bytes_(transfer_bytes) {}

    std::expected<void, std::string> apply_video(
        const std::optional<std::vector<std::optional<VideoPosition>>>& video, std::uint64_t before,
        std::uint64_t after);

    RecordedReceiver receiver_;
    std::uint64_t transfer_bytes_ = 0;
    bool finished_ = false;
};

// Checks the header once more, starts the recorded receiver from its recorded
// header and binds the assignments, source units and video files.
std::expected<NativeImportDecoder, std::string> native_import_into_file(
    const NativeImportHeader& header);

}  // namespace kelvanor::telemetry
