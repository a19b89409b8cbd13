#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "telemetry-lib/telemetry_files/channel_name.hpp"
#include "telemetry-lib/telemetry_files/channel_values.hpp"
#include "telemetry-lib/telemetry_files/storage.hpp"
#include "telemetry-lib/units/canonical_unit.hpp"

namespace kelvanor::telemetry {

// One requested channel of a raw page.
struct RawChannel {
    ChannelName name;
    CanonicalUnit unit = CanonicalUnit::None;
    bool integer = false;

    friend bool operator==(const RawChannel&, const RawChannel&) = default;
};

struct RawPageHeader {
    std::uint64_t offset = 0;
    std::uint64_t end = 0;  // one past the page's last sample
    std::uint64_t total_rows = 0;
    std::vector<RawChannel> channels;

    friend bool operator==(const RawPageHeader&, const RawPageHeader&) = default;
};

struct RawRows {
    std::uint64_t start_row = 0;
    std::vector<double> timestamps;
    std::vector<std::uint64_t> gaps;
    std::vector<ChannelValues> columns;  // in request order

    friend bool operator==(const RawRows&, const RawRows&) = default;
};

struct RawEnd {
    friend bool operator==(const RawEnd&, const RawEnd&) = default;
};

// One chunk of a page answer; the variant index is its tag.
using RawChunk = std::variant<RawPageHeader, RawRows, RawEnd>;

// Reads one whole raw chunk (the peer's side of the exchange); refuses
// trailing bytes with "Trailing raw transfer bytes.".
std::expected<RawChunk, std::string> read_raw_chunk(std::span<const std::uint8_t> bytes);

// The answer to one page query against a sealed file: a header, Rows chunks
// of at most 4096 values and 128 rows, then End. The page reads an immutable
// copy of the file taken at opening (its columns shared, not copied), so a
// later change of the file's channels cannot make a chunk read past a column.
class RawPageTransfer {
  public:
    // The raw kind: 1-4096 rows, 1-16 channels, at most 32768 values.
    static std::expected<RawPageTransfer, std::string> open_raw_page(
        const StorageHandle& storage, std::uint64_t offset, std::uint64_t limit,
        const std::vector<ChannelName>& channels);
    // The plot, export and aggregate kinds: 1-100000 rows, 1-16 channels, at
    // most 200000 values.
    static std::expected<RawPageTransfer, std::string> open_page_projection(
        const StorageHandle& storage, std::uint64_t offset, std::uint64_t limit,
        const std::vector<ChannelName>& channels);

    const RawPageHeader& header() const { return header_; }
    // The next chunk's compact bytes; nothing after End.
    std::expected<std::optional<std::vector<std::uint8_t>>, std::string> next_chunk();

  private:
    struct Limits {
        std::uint64_t rows = 0;
        std::uint64_t values = 0;
    };
    static std::expected<RawPageTransfer, std::string> open(
        const StorageHandle& storage, std::uint64_t offset, std::uint64_t limit,
        const std::vector<ChannelName>& channels, Limits limits);
    RawPageTransfer(StorageHandle storage, TelemetryFileState state, RawPageHeader header,
                    std::vector<std::size_t> indices);

    void write_rows(std::vector<std::uint8_t>& bytes, std::uint64_t end) const;

    StorageHandle storage_;
    TelemetryFileState state_;  // the file as it was at opening
    RawPageHeader header_;
    std::vector<std::size_t> indices_;
    bool header_pending_ = true;
    std::uint64_t next_row_ = 0;
    bool finished_ = false;
};

}  // namespace kelvanor::telemetry
