#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace kelvanor::telemetry::kln {

// Where encoded bytes go: a file being written or a memory buffer.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Error text is the operating system's message.
    virtual std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) = 0;
};

class MemorySink final : public ByteSink {
  public:
    std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return {};
    }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

// Writes to an open stdio stream (not owned).
class StreamSink final : public ByteSink {
  public:
    explicit StreamSink(std::FILE* stream) : stream_(stream) {}
    std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override;

  private:
    std::FILE* stream_;
};

}  // namespace kelvanor::telemetry::kln
