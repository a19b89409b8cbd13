#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "telemetry-lib/laps/optimal_lap.hpp"

namespace kelvanor::telemetry {

// Limits of one optimal lap transfer.
inline constexpr std::size_t kOptimalChunkLimit = 65536;
inline constexpr std::uint64_t kOptimalTransferLimit = 8388608;
inline constexpr std::size_t kOptimalSamplesPerMessage = 128;
inline constexpr std::uint64_t kOptimalSampleLimit = 262144;
inline constexpr std::size_t kOptimalLabelLimit = 512;
inline constexpr std::size_t kOptimalLabelBytes = 32768;

// What the sender says about the optimal lap before its samples.
struct OptimalHeader {
    std::vector<std::uint64_t> sources;  // per sector: index into the source laps
    std::uint64_t sample_count = 0;
    std::vector<double> positions;
    std::vector<double> times;
    std::vector<double> distances;
    std::vector<double> boundaries;
    std::vector<std::string> labels;
};

// Messages of one transfer: a Header (absent: no optimal lap), Samples, End.
struct OptimalHeaderMessage {
    std::optional<OptimalHeader> header;
};
struct OptimalSamplesMessage {
    std::vector<double> samples;
};
struct OptimalEndMessage {};
using OptimalMessage = std::variant<OptimalHeaderMessage, OptimalSamplesMessage, OptimalEndMessage>;

std::vector<std::uint8_t> encode_optimal_message(const OptimalMessage& message);
// One message from the start of a chunk and the bytes it took.
std::expected<std::pair<OptimalMessage, std::size_t>, std::string> decode_optimal_transfer_message(
    std::span<const std::uint8_t> chunk);

// Outcome of feeding one chunk.
struct OptimalNeedsMore {};
struct OptimalCompleteWithoutLap {};
using OptimalFeedResult = std::variant<OptimalNeedsMore, OptimalCompleteWithoutLap, OptimalLap>;

// Rebuilds an optimal lap from the messages of a transfer, checking each
// against the source laps it was given. Single use: after the end or the first
// error it refuses every further chunk.
class OptimalDecoder {
  public:
    explicit OptimalDecoder(std::vector<LapPtr> source_laps);

    std::expected<OptimalFeedResult, std::string> feed(std::span<const std::uint8_t> chunk);

  private:
    enum class HeaderSlot { NotYet, WithoutLap, Present };

    std::expected<OptimalFeedResult, std::string> take(const OptimalMessage& message);
    std::optional<std::string> validate(const OptimalHeader& header) const;

    std::vector<LapPtr> source_laps_;
    std::vector<double> samples_;
    HeaderSlot slot_ = HeaderSlot::NotYet;
    OptimalHeader header_;
    std::uint64_t fed_bytes_ = 0;
    bool busy_ = false;
};

// Produces the chunks of a transfer of an optimal lap (or of none).
class OptimalEncoder {
  public:
    static std::expected<OptimalEncoder, std::string> create(
        std::optional<OptimalLap> optimal, const std::vector<LapPtr>& source_laps);

    // The next chunk, nothing after End, or an error.
    std::expected<std::optional<std::vector<std::uint8_t>>, std::string> next_chunk();

  private:
    std::optional<OptimalLap> optimal_;
    std::vector<std::uint64_t> sources_;
    int state_ = 0;
    std::size_t sent_ = 0;
    std::uint64_t total_bytes_ = 0;
};

}  // namespace kelvanor::telemetry
