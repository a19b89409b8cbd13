#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "telemetry-lib/execution_clock.hpp"
#include "telemetry-lib/laps/native_lap_transfer.hpp"
#include "telemetry-lib/laps/optimal_transfer.hpp"
#include "telemetry-lib/track/track_preparation_inputs.hpp"
#include "telemetry-lib/util/json_value.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::telemetry {

inline constexpr std::uint64_t kDerivedArchiveLimit = 67108864;
inline constexpr std::uint32_t kDerivedHeaderLimit = 2048;
inline constexpr std::uint32_t kDerivedPayloadLimit = 65536;
// The receiver reads the archive through a buffer of this many bytes.
inline constexpr std::size_t derived_archive_buffer_size = 65536;

enum class DerivedFrameKind : std::uint8_t {
    LapChunk = 0,
    OptimalChunk = 1,
    SourceEnd = 2,
    GlobalOptimalChunk = 3,
    ArchiveEnd = 4,
};

// What the worker's reply says about the archive it wrote.
struct DerivedTrackReceipt {
    std::uint64_t bytes = 0;
    std::string sha256;
    std::vector<std::uint64_t> lap_counts;
};

json::Json to_json(const DerivedTrackReceipt& receipt);

// One recorded outing of a track preparation.
struct DerivedTrackInput {
    FileHandle file;
    SourceIdentity identity{};
    bool in_global_optimal = false;
};

struct DerivedTrackSource {
    SourceIdentity identity{};
    std::vector<LapPtr> laps;
    std::optional<OptimalLap> optimal;
};

// Per outing its laps and optimal lap, and the optimal lap over all of them.
struct DerivedTrack {
    std::vector<DerivedTrackSource> sources;
    std::optional<OptimalLap> global_optimal;
};

struct DerivedMoreFrames {};
using DerivedFrameResult = std::variant<DerivedMoreFrames, DerivedTrack>;

// Reads a derived track archive frame by frame, bound to the exact track and
// outings it was made for. Single use: after the result or an error it
// refuses every further frame.
class DerivedTrackReceiver {
  public:
    static std::expected<std::unique_ptr<DerivedTrackReceiver>, std::string> open(
        const std::string& path, std::vector<DerivedTrackInput> sources, TrackHandle track,
        DerivedTrackReceipt receipt);

    std::expected<DerivedFrameResult, std::string> next_frame();

  private:
    enum class Slot { Pending, Complete };

    DerivedTrackReceiver() = default;
    // Up to `size` bytes of the file, fewer only at its end; a failed read gives the system's text.
    std::expected<std::size_t, std::string> read_file(char* into, std::size_t size);
    // Exactly `size` bytes, counted against the receipt and hashed; a short read fails with
    // "failed to fill whole buffer".
    std::expected<void, std::string> read(std::uint8_t* into, std::size_t size);
    std::optional<std::string> prepare_next_source();
    std::expected<DerivedFrameResult, std::string> take_frame(DerivedFrameKind kind,
                                                              std::vector<std::uint8_t> payload);
    std::optional<std::string> feed_optimal(OptimalDecoder& decoder,
                                            const std::vector<std::uint8_t>& payload, Slot& slot,
                                            std::optional<OptimalLap>& lap);

    // The archive is read in blocks of this buffer, set before the file is opened.
    std::vector<char> buffer_;
    std::ifstream in_;
    Sha256 hash_;
    std::uint64_t read_bytes_ = 0;
    DerivedTrackReceipt receipt_;
    std::vector<DerivedTrackInput> sources_;
    TrackHandle track_;
    std::optional<NativeLapDecoder> lap_decoder_;
    std::optional<std::vector<LapPtr>> pending_laps_;
    std::optional<OptimalDecoder> optimal_decoder_;
    std::optional<OptimalDecoder> global_decoder_;
    std::vector<DerivedTrackSource> finished_;
    Slot optimal_slot_ = Slot::Pending;
    std::optional<OptimalLap> optimal_;
    Slot global_slot_ = Slot::Pending;
    std::optional<OptimalLap> global_;
    bool busy_ = false;
};

// The instant on the calling thread's execution clock from which every write
// of the archive is refused, and the text it is refused with.
struct DerivedTrackDeadline {
    ExecutionInstant at{};
    std::string timeout_text;
};

// Writes a derived track archive in the order the receiver expects, through a
// 64 KiB buffer. A failing write or flush is refused with the system's text.
class DerivedTrackWriter {
  public:
    // With a deadline, every write at or after it is refused and writes
    // nothing, the magic and the header included.
    static std::expected<std::unique_ptr<DerivedTrackWriter>, std::string> create(
        const std::string& path, const std::vector<DerivedTrackInput>& sources,
        const TrackHandle& track, std::optional<DerivedTrackDeadline> deadline = std::nullopt);

    std::optional<std::string> write_frame(DerivedFrameKind kind,
                                           std::span<const std::uint8_t> payload);
    // Closes the file whether or not the archive is complete.
    std::expected<DerivedTrackReceipt, std::string> finish(
        const std::vector<std::uint64_t>& lap_counts);

  private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    DerivedTrackWriter() = default;
    std::optional<std::string> write(std::span<const std::uint8_t> bytes);
    std::optional<std::string> close();

    std::unique_ptr<std::FILE, Closer> out_;
    Sha256 hash_;
    std::uint64_t written_ = 0;
    std::size_t source_count_ = 0;
    std::size_t source_index_ = 0;
    int last_kind_ = 0;
    std::optional<DerivedTrackDeadline> deadline_;
};

}  // namespace kelvanor::telemetry
