#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "telemetry-lib/laps/lap.hpp"

namespace kelvanor::telemetry {

inline constexpr std::size_t kNativeLapMessageLimit = 65536;
inline constexpr std::uint64_t kNativeLapTransferLimit = 16777216;
inline constexpr std::size_t kNativeLapLimit = 128;
inline constexpr std::size_t kNativeProjectionChunk = 128;

// The projector state of a lap as it is carried (the maps follow separately).
struct NativeProjectionState {
    std::uint64_t first_index = 0;
    std::uint64_t next_index = 0;
    double start_offset = 0.0;
    std::optional<Vec2> last_point;
    double accumulated = 0.0;
    std::optional<double> last_distance;
    TrackPositionState cursor;
    std::uint64_t forward_count = 0;
    std::uint64_t reverse_count = 0;
};

// Opens one lap of a transfer.
struct NativeLapHeader {
    double start = 0.0;
    double end = 0.0;
    std::optional<std::uint64_t> confirmation;
    bool starts_at_finish = false;
    bool ends_at_finish = false;
    std::vector<std::optional<LapSector>> sectors;
    LapType kind;
    std::optional<NativeProjectionState> projection;
};

struct NativeForwardChunk {
    std::vector<MapEntry> pairs;  // lap position -> track distance
};
struct NativeReverseChunk {
    std::vector<MapEntry> pairs;  // track distance -> lap position
};
struct NativeEndLap {};
struct NativeEndTransfer {};
using NativeLapChunk = std::variant<NativeLapHeader, NativeForwardChunk, NativeReverseChunk,
                                    NativeEndLap, NativeEndTransfer>;

std::vector<std::uint8_t> encode_native_lap_chunk(const NativeLapChunk& chunk);
// One message from the front of `bytes` and the number of bytes it took, read
// with a 64 KiB budget; a decoding fault is returned as the codec's text.
std::expected<std::pair<NativeLapChunk, std::size_t>, std::string> decode_native_lap_message(
    std::span<const std::uint8_t> bytes);

// Rebuilds the laps of one file from a native lap transfer, message by
// message, checking each against the receiving file and its track. Single
// use: after EndTransfer or the first failure it refuses every message.
class NativeLapDecoder {
  public:
    static std::expected<NativeLapDecoder, std::string> create(FileHandle file, TrackHandle track);

    // A frozen live outing may carry its open lap.
    void allow_current_lap() { current_lap_allowed_ = true; }

    // Nothing while more is expected; the laps after EndTransfer.
    std::expected<std::optional<std::vector<Lap>>, std::string> push(
        std::span<const std::uint8_t> message);

  private:
    NativeLapDecoder(FileHandle file, TrackHandle track)
        : file_(std::move(file)), track_(std::move(track)) {}

    std::optional<std::string> check_header(const NativeLapHeader& header) const;
    std::optional<std::string> push_projection(const std::vector<MapEntry>& pairs, bool reverse);
    std::expected<std::optional<std::vector<Lap>>, std::string> act(NativeLapChunk chunk);
    std::optional<std::string> end_lap();

    FileHandle file_;
    TrackHandle track_;
    std::optional<NativeLapHeader> open_;
    SharedEntryLog forward_;
    SharedEntryLog reverse_;
    bool reverse_started_ = false;
    std::vector<Lap> laps_;
    std::uint64_t total_bytes_ = 0;
    bool busy_ = false;
    bool current_lap_allowed_ = false;
};

// A transfer of the given laps, encoded one message at a time, so that only
// the message being sent is held: per lap its header, its forward and reverse
// map entries in chunks and EndLap, then EndTransfer.
class NativeLapTransfer {
  public:
    // More than 128 laps: "Native import supports at most 128 laps.".
    static std::expected<NativeLapTransfer, std::string> create(std::vector<Lap> laps);

    // The next message, nothing after EndTransfer. A message over 64 KiB or a
    // transfer over 16 MiB fails with "Native lap transfer exceeds its byte
    // limit." and ends the transfer.
    std::expected<std::optional<std::vector<std::uint8_t>>, std::string> next_chunk();

  private:
    enum class Step { Header, Forward, Reverse, EndLap, EndTransfer, Done };

    explicit NativeLapTransfer(std::vector<Lap> laps) : laps_(std::move(laps)) {}
    NativeLapChunk next_message();

    std::vector<Lap> laps_;
    std::size_t lap_ = 0;
    Step step_ = Step::Header;
    std::vector<MapEntry> forward_;  // the current lap's entries inside it
    std::vector<MapEntry> reverse_;
    std::size_t from_ = 0;  // the next entry of the current map
    std::uint64_t total_ = 0;
};

// The messages of a transfer of the given laps, each encoded on its own.
std::expected<std::vector<std::vector<std::uint8_t>>, std::string> encode_native_lap_transfer(
    const std::vector<Lap>& laps);

}  // namespace kelvanor::telemetry
