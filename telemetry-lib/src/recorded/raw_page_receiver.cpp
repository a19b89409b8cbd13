/*
 * Collects one page of raw rows from a series of chunks and gives it out as a RawPage or as JSON.
 * The order is fixed: one header, then row messages that continue each other without a hole, then
 * an end message, after which no chunk is accepted. Each message is checked against the header
 * before its rows are stored. finish then compares the whole page with what the caller asked for,
 * since the header is the sender's own account of it.
 */
#include "telemetry-lib/recorded/raw_page_receiver.hpp"

#include <algorithm>
#include <cmath>

#include "telemetry-lib/telemetry_files/import_configuration_json.hpp"
#include "telemetry-lib/units/unit_json.hpp"

namespace kelvanor::telemetry {
namespace {

constexpr std::size_t chunk_byte_limit = 1'048'576;
constexpr std::uint64_t max_page_rows = 100'000;
constexpr std::uint64_t max_page_values = 200'000;
constexpr std::uint64_t max_json_rows = 4096;
constexpr std::uint64_t max_json_values = 32'768;
constexpr std::uint64_t max_channels = 16;
constexpr std::uint64_t max_rows_per_message = 128;
constexpr std::uint64_t max_values_per_message = 4096;
constexpr const char* no_header_text = "Raw transfer has no header";
constexpr const char* mismatch_text = "Raw rows disagree with the requested page.";

// The bounds on rows and channels come before the product, which therefore can't overflow. For a
// page, 100,000 rows fit with 2 channels, but 16 channels allow only 12,500. Zero rows pass, as an
// empty page needs; callers that want at least one row test for it themselves.
bool within(std::uint64_t rows, std::uint64_t channels, std::uint64_t row_limit,
            std::uint64_t value_limit) {
    return rows <= row_limit && channels >= 1 && channels <= max_channels &&
           rows * channels <= value_limit;
}

std::string limits_text(std::uint64_t rows, std::uint64_t values) {
    return "Use 1–16 channels, 1–" + std::to_string(rows) + " rows and at most " +
           std::to_string(values) + " values.";
}

// Takes row numbers as positions in the source, not in the page. With offset 1000, end 1200 and
// 128 rows received, the next message has to start at 1128 and may hold 1 to 72 rows.
bool rows_fit(const RawPageHeader& header, std::uint64_t received, const RawRows& rows) {
    const std::uint64_t n = rows.timestamps.size();
    const std::uint64_t columns = rows.columns.size();
    // The test of start_row has to come first: it keeps start_row at or below header.end, so the
    // subtraction further on can't wrap.
    if (rows.start_row != header.offset + received || n < 1 || n > max_rows_per_message ||
        n * columns > max_values_per_message || n > header.end - rows.start_row ||
        columns != header.channels.size()) {
        return false;
    }
    for (const ChannelValues& column : rows.columns) {
        if (column.size() != n) {
            return false;
        }
    }
    std::optional<std::uint64_t> previous;
    for (std::uint64_t gap : rows.gaps) {
        // Gaps have to lie within this message and rise strictly, so duplicates are refused. For
        // 72 rows from 1128, the range is 1128 to 1199. As messages follow each other, the joined
        // list is sorted too.
        if (gap < rows.start_row || gap >= rows.start_row + n || (previous && gap <= *previous)) {
            return false;
        }
        previous = gap;
    }
    return true;
}

json::Json value_json(const ChannelValues& column, std::uint64_t row) {
    if (!column.is_present(row)) {
        return nullptr;
    }
    if (column.is_int()) {
        return column.int_at(row);
    }
    const double value = column.float_at(row);
    // JSON has no NaN or infinity, so these become null, like a missing value.
    return std::isfinite(value) ? json::Json(value) : json::Json(nullptr);
}

}  // namespace

// Handles one message per chunk. A chunk that is neither header nor rows is taken as the end.
std::expected<void, std::string> RawPageReceiver::receive(std::span<const std::uint8_t> chunk) {
    if (chunk.size() > chunk_byte_limit || complete_) {
        return std::unexpected("Invalid raw transfer state or size.");
    }
    auto message = read_raw_chunk(chunk);
    if (!message) {
        return std::unexpected(message.error());
    }
    if (auto* header = std::get_if<RawPageHeader>(&*message)) {
        return take_header(std::move(*header));
    }
    if (auto* rows = std::get_if<RawRows>(&*message)) {
        return take_rows(std::move(*rows));
    }
    return take_end();
}

// Accepts one header per transfer. offset may equal end, which describes an empty page.
std::expected<void, std::string> RawPageReceiver::take_header(RawPageHeader header) {
    const bool valid =
        !header_ && header.offset <= header.end && header.end <= header.total_rows &&
        within(header.end - header.offset, header.channels.size(), max_page_rows, max_page_values);
    if (!valid) {
        return std::unexpected("Invalid raw page header.");
    }
    // Gives each column its type up front, so take_rows can compare the first message with the
    // header in the same way as later ones.
    for (const RawChannel& channel : header.channels) {
        columns_.push_back(
            ChannelValues::empty(channel.integer ? ChannelType::Int : ChannelType::Float));
    }
    header_ = std::move(header);
    return {};
}

std::expected<void, std::string> RawPageReceiver::take_rows(RawRows rows) {
    if (!header_) {
        return std::unexpected(no_header_text);
    }
    if (!rows_fit(*header_, timestamps_.size(), rows)) {
        return std::unexpected(mismatch_text);
    }
    // All kinds are compared before anything is appended. Checking and appending in one loop could
    // leave some columns longer than others after an error. rows_fit has already made sure that
    // both lists have the same length.
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        if (rows.columns[c].kind() != columns_[c].kind()) {
            return std::unexpected("Raw channel types changed within a page.");
        }
    }
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        (void)columns_[c].append(rows.columns[c]);  // same kinds, checked above
    }
    timestamps_.insert(timestamps_.end(), rows.timestamps.begin(), rows.timestamps.end());
    discontinuities_.insert(discontinuities_.end(), rows.gaps.begin(), rows.gaps.end());
    return {};
}

std::expected<void, std::string> RawPageReceiver::take_end() {
    if (!header_) {
        return std::unexpected(no_header_text);
    }
    // rows_fit stops the page from growing too long, so a difference here means missing rows. An
    // empty page may end right after its header.
    if (timestamps_.size() != header_->end - header_->offset) {
        return std::unexpected("Raw transfer ended before the complete page.");
    }
    complete_ = true;
    return {};
}

// Callable on an rvalue only, because it moves the collected data out of the receiver.
std::expected<RawPage, std::string> RawPageReceiver::finish(
    std::uint64_t offset, std::uint64_t rows, const std::vector<ChannelName>& channels,
    std::uint64_t source_rows) && {
    if (rows < 1 || !within(rows, channels.size(), max_page_rows, max_page_values)) {
        return std::unexpected(limits_text(max_page_rows, max_page_values));
    }
    if (!header_) {
        return std::unexpected(no_header_text);
    }
    const RawPageHeader& header = *header_;
    // The page is cut at the end of the source: offset 1000 with 100 rows of a source of 1050 has
    // to end at 1050.
    const std::uint64_t end = offset > source_rows ? offset : std::min(source_rows, offset + rows);
    bool matches = header.total_rows == source_rows && header.offset == offset && complete_ &&
                   header.end == end && header.channels.size() == channels.size();
    // Names have to match in the requested order, not just as a set. The loop runs only if matches
    // already holds, and so the counts are equal, which keeps the index within header.channels.
    for (std::size_t c = 0; matches && c < channels.size(); ++c) {
        matches = header.channels[c].name == channels[c];
    }
    if (!matches) {
        return std::unexpected("Raw transfer does not match the requested source page.");
    }
    RawPage page{.timestamps = std::move(timestamps_),
                 .discontinuities = std::move(discontinuities_),
                 .columns = {},
                 .offset = offset,
                 .source_rows = source_rows};
    // columns_ was filled in header order, so the same index joins a channel with its values.
    for (std::size_t c = 0; c < channels.size(); ++c) {
        page.columns.emplace_back(header.channels[c], std::move(columns_[c]));
    }
    return page;
}

// Applies tighter limits than finish does, before the page is built: 4096 rows go with up to 8
// channels, 16 channels with up to 2048 rows.
std::expected<json::Json, std::string> raw_page_json(RawPageReceiver receiver, std::uint64_t offset,
                                                     std::uint64_t rows,
                                                     const std::vector<ChannelName>& channels,
                                                     std::uint64_t source_rows) {
    if (rows < 1 || !within(rows, channels.size(), max_json_rows, max_json_values)) {
        return std::unexpected(limits_text(max_json_rows, max_json_values));
    }
    auto page = std::move(receiver).finish(offset, rows, channels, source_rows);
    if (!page) {
        return std::unexpected(page.error());
    }
    const std::uint64_t returned = page->timestamps.size();
    json::Json result = json::Json::object();
    result["mode"] = "raw";
    result["offset"] = offset;
    // null tells the client that this was the last page. With offset 1000 and 50 rows returned, a
    // source of 2000 gives 1050, and a source of 1050 gives null.
    result["next_offset"] =
        offset + returned < source_rows ? json::Json(offset + returned) : json::Json(nullptr);
    result["original_count"] = source_rows;
    result["returned_count"] = returned;
    result["sparsified"] = false;
    json::Json times = json::Json::array();
    // A timestamp that isn't finite becomes null instead of being skipped, so times and column
    // values keep the same index.
    for (double t : page->timestamps) {
        times.push_back(std::isfinite(t) ? json::Json(t) : json::Json(nullptr));
    }
    result["timestamps"] = std::move(times);
    // These are row numbers of the source; subtract offset to get an index into the arrays of this
    // page.
    result["discontinuities"] = page->discontinuities;
    json::Json columns = json::Json::array();
    for (const auto& [channel, values] : page->columns) {
        json::Json column = json::Json::object();
        column["name"] = channel_name_to_json(channel.name);
        // The channel's unit is written as its canonical concrete unit; the values are passed on
        // without conversion.
        column["unit"] = unit_to_json(ConcreteUnit::canonical_of(channel.unit));
        json::Json list = json::Json::array();
        for (std::uint64_t row = 0; row < returned; ++row) {
            list.push_back(value_json(values, row));
        }
        column["values"] = std::move(list);
        columns.push_back(std::move(column));
    }
    result["columns"] = std::move(columns);
    return result;
}

}  // namespace kelvanor::telemetry
