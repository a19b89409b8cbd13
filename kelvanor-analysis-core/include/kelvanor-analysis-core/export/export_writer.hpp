#pragma once

// The byte sinks an export's content streams through: the content writer
// that enforces the export's deadline and 32 MiB cap and digests what passes,
// and the buffered sink that producers write into.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::analysis {

// A target of export bytes: `write` may accept fewer bytes than offered.
class ByteTarget {
  public:
    virtual ~ByteTarget() = default;
    virtual std::expected<std::size_t, std::string> write(std::span<const std::uint8_t> bytes) = 0;
    virtual std::expected<void, std::string> flush() = 0;
};

inline constexpr std::uint64_t export_content_cap_bytes = 33'554'432;  // 32 MiB

// Refuses every write at or after the deadline ("Export exceeded its
// execution slice; use a smaller range.") and every write that would take the
// total past 32 MiB ("Export exceeds 32 MiB; use a smaller range."), whole;
// counts and digests exactly the bytes the inner target accepted.
class ExportWriter final : public ByteTarget {
  public:
    ExportWriter(ByteTarget& inner, std::chrono::steady_clock::time_point deadline)
        : inner_(inner), deadline_(deadline) {}

    std::expected<std::size_t, std::string> write(std::span<const std::uint8_t> bytes) override;
    // Flushes the inner target whatever the deadline.
    std::expected<void, std::string> flush() override { return inner_.flush(); }

    std::uint64_t total() const { return total_; }
    telemetry::Sha256Digest digest() const { return hasher_.digest(); }

  private:
    ByteTarget& inner_;
    telemetry::Sha256 hasher_;
    std::uint64_t total_ = 0;
    std::chrono::steady_clock::time_point deadline_;
};

// What content producers write into: a 64 KiB buffer in front of a target,
// written through whole (short writes are offered again).
class ContentSink {
  public:
    explicit ContentSink(ByteTarget& target) : target_(target) { buffer_.reserve(buffer_bytes); }

    std::expected<void, std::string> write(std::string_view bytes);
    // Hands the buffered bytes to the target and flushes it.
    std::expected<void, std::string> flush();

    static constexpr std::size_t buffer_bytes = 65'536;

  private:
    std::expected<void, std::string> drain();

    ByteTarget& target_;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace kelvanor::analysis
