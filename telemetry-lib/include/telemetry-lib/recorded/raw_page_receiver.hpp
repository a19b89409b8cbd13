#pragma once

// The worker's side of a raw page transfer: the messages that the desktop
// program's RawPageTransfer produces, taken one by one with strict checks,
// and the complete page checked against the page the operation asked for.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "telemetry-lib/recorded/raw_page_transfer.hpp"
#include "telemetry-lib/util/json_value.hpp"

namespace kelvanor::telemetry {

// A received page: its rows' times and segment starts, each channel with its
// column, where it starts and how many rows the source has.
struct RawPage {
    std::vector<double> timestamps;
    std::vector<std::uint64_t> discontinuities;
    std::vector<std::pair<RawChannel, ChannelValues>> columns;
    std::uint64_t offset = 0;
    std::uint64_t source_rows = 0;
};

class RawPageReceiver {
  public:
    // One message: a header first (at most 100000 rows, 1-16 channels,
    // 200000 values), rows in order (1-128 rows and 4096 values each, every
    // column of its channel's kind), then the end once every row is there. A
    // refused message changes nothing.
    std::expected<void, std::string> receive(std::span<const std::uint8_t> chunk);

    // The complete page, when it is exactly the asked one: `rows` from
    // `offset` (cut at the source's end) of `channels`, in order, from a
    // source of `source_rows` rows.
    std::expected<RawPage, std::string> finish(std::uint64_t offset, std::uint64_t rows,
                                               const std::vector<ChannelName>& channels,
                                               std::uint64_t source_rows) &&;

    bool has_header() const { return header_.has_value(); }
    bool complete() const { return complete_; }

  private:
    std::expected<void, std::string> take_header(RawPageHeader header);
    std::expected<void, std::string> take_rows(RawRows rows);
    std::expected<void, std::string> take_end();

    std::optional<RawPageHeader> header_;
    std::vector<double> timestamps_;
    std::vector<std::uint64_t> discontinuities_;
    std::vector<ChannelValues> columns_;
    bool complete_ = false;
};

// The page as the raw kind answers it ({mode, offset, next_offset,
// original_count, returned_count, sparsified, timestamps, discontinuities,
// columns}), within the raw kind's tighter limits of 4096 rows and 32768
// values.
std::expected<json::Json, std::string> raw_page_json(RawPageReceiver receiver, std::uint64_t offset,
                                                     std::uint64_t rows,
                                                     const std::vector<ChannelName>& channels,
                                                     std::uint64_t source_rows);

}  // namespace kelvanor::telemetry
