#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/record_declaration.hpp"
#include "telemetry-lib/telemetry_files/channel_name.hpp"

// The paged queries that the telemetry source registry forwards to a published
// recording: an events page over a time range, or a page of recorded values
// ("raw", "plot", "export", "aggregate") from a row offset. This reads and
// checks the arguments; the recording's own projections produce the pages.
namespace kelvanor::application {

// The arguments of an events query (the record `Range`); every member is
// required, others are skipped.
struct RecordedEventRange {
    double start = 0.0;
    double end = 0.0;
    std::uint64_t limit = 0;  // events per page

    static const RecordSpec<RecordedEventRange>& spec();

    friend bool operator==(const RecordedEventRange&, const RecordedEventRange&) = default;
};

// The arguments of a recorded-values query (the record `Page`), also accepted
// as an array of the five values in this order; other members are skipped.
struct RecordedPage {
    std::string query;
    std::uint64_t offset = 0;
    std::optional<std::uint64_t> limit;  // rows per page for "raw"
    std::optional<std::uint64_t> count;  // rows for "plot", "export", "aggregate"
    std::vector<telemetry::ChannelName> channels;

    static const RecordSpec<RecordedPage>& spec();

    friend bool operator==(const RecordedPage&, const RecordedPage&) = default;
};

std::expected<RecordedEventRange, std::string> read_recorded_event_range(const Json& arguments);
std::expected<RecordedPage, std::string> read_recorded_page(const Json& arguments);

// Which limits the recording holds a page to: a "raw" page is small, the
// "plot", "export" and "aggregate" pages may be larger.
enum class RecordedRowsKind : std::uint8_t { raw_page, page_projection };

// Rows of the listed channels from a row offset.
struct RecordedRowsRequest {
    std::uint64_t offset = 0;
    std::uint64_t rows = 0;
    std::vector<telemetry::ChannelName> channels;
    RecordedRowsKind kind = RecordedRowsKind::raw_page;

    friend bool operator==(const RecordedRowsRequest&, const RecordedRowsRequest&) = default;
};

using RecordedQueryPlan = std::variant<RecordedEventRange, RecordedRowsRequest>;

// A raw page has 1 to 16 channels, 1 to 4096 rows and at most 32768 values;
// else "Use 1–16 channels, 1–4096 rows and at most 32768 values.".
std::optional<std::string> check_raw_page(std::uint64_t rows, std::size_t channels);

// What a query asks of the recording: an events range (when "query" is
// "events"), the rows of a page, or nothing for a query this recording does not
// answer (any other text, compared byte for byte). Refusals are
// `invalid_arguments` with the reader's or the check's message.
std::expected<std::optional<RecordedQueryPlan>, ApplicationError> plan_recorded_query(
    const Json& arguments);

}  // namespace kelvanor::application
