/*
 * Turns the JSON arguments of a query on a recording into a plan, without touching the recording
 * itself. An events query gives a time range, and a raw, plot, export or aggregate query gives a
 * row request. The record specs drive the decoding, bounds are checked afterwards, and either kind
 * of failure comes back as invalid_arguments.
 */
#include "kelvanor-application/telemetry_sources/recorded_query.hpp"

#include "kelvanor-application/records/channels/channel_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::application {
namespace {

constexpr std::uint64_t max_events_per_page = 128;
constexpr std::uint64_t max_raw_channels = 16;
constexpr std::uint64_t max_raw_rows = 4096;
// Tighter than the two limits above together: 16 channels times 4096 rows would be 65536 values,
// so 16 channels get at most 2048 rows and 4096 rows at most 8 channels.
constexpr std::uint64_t max_raw_values = 32768;

ApplicationError refused(std::string_view message) {
    return ApplicationError::make(ErrorCode::invalid_arguments, message);
}

bool asks_for_events(const Json& arguments) {
    if (!arguments.is_object()) {
        return false;
    }
    const auto query = arguments.find("query");
    return query != arguments.end() && query->is_string() && query->get<std::string>() == "events";
}

// On success the optional is always filled; it is there to match plan_recorded_query, which
// returns this result as it is.
std::expected<std::optional<RecordedQueryPlan>, ApplicationError> plan_events(
    const Json& arguments) {
    auto range = read_recorded_event_range(arguments);
    if (!range) {
        return std::unexpected(refused(range.error()));
    }
    if (range->limit < 1 || range->limit > max_events_per_page) {
        return std::unexpected(refused("Use 1\u2013128 events per page."));
    }
    return std::optional<RecordedQueryPlan>(*range);
}

}  // namespace

const RecordSpec<RecordedEventRange>& RecordedEventRange::spec() {
    using R = RecordedEventRange;
    // The arguments also hold query, which is no field of this record, so unknown keys have to be
    // skipped.
    static const auto spec = declare_record<R>(
        {.name = "Range",
         .identity = "kelvanor_desk::files::recorded::Range",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::start, kinds::F64>("start", {.description = "start of the range"}),
         field<&R::end, kinds::F64>("end", {.description = "end of the range"}),
         field<&R::limit, kinds::U64>("limit", {.description = "events per page, 1 to 128"})});
    return spec;
}

const RecordSpec<RecordedPage>& RecordedPage::spec() {
    using R = RecordedPage;
    // Both limit and count are optional because the query name decides which one is needed;
    // plan_recorded_query enforces that.
    static const auto spec = declare_record<R>(
        {.name = "Page",
         .identity = "kelvanor_desk::files::recorded::Page",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::query, kinds::Text>("query", {.description = "raw, plot, export or aggregate"}),
         field<&R::offset, kinds::U64>("offset", {.description = "first row"}),
         field<&R::limit, kinds::Optional<kinds::U64>>(
             "limit", {.description = "rows per page; required by raw"}),
         field<&R::count, kinds::Optional<kinds::U64>>(
             "count", {.description = "rows of the range; required by plot, export and "
                                      "aggregate"}),
         field<&R::channels, kinds::List<records::channels::ChannelName>>(
             "channels", {.description = "the channels"})});
    return spec;
}

std::expected<RecordedEventRange, std::string> read_recorded_event_range(const Json& arguments) {
    return read_value<Record<RecordedEventRange>>(arguments);
}

std::expected<RecordedPage, std::string> read_recorded_page(const Json& arguments) {
    return read_value<Record<RecordedPage>>(arguments);
}

std::optional<std::string> check_raw_page(std::uint64_t rows, std::size_t channels) {
    // The single bounds are tested first, so the product is at most 4096 times 16 and cannot
    // overflow. With 16 channels, 2048 rows give 32768 values and pass, while 2049 give 32784 and
    // are refused.
    if (channels < 1 || channels > max_raw_channels || rows < 1 || rows > max_raw_rows ||
        rows * channels > max_raw_values) {
        return "Use 1\u201316 channels, 1\u20134096 rows and at most 32768 values.";
    }
    return std::nullopt;
}

std::expected<std::optional<RecordedQueryPlan>, ApplicationError> plan_recorded_query(
    const Json& arguments) {
    if (asks_for_events(arguments)) {
        return plan_events(arguments);
    }
    // Decoding comes before the query name is looked at, so a decoding error wins over an unknown
    // name.
    auto page = read_recorded_page(arguments);
    if (!page) {
        return std::unexpected(refused(page.error()));
    }
    std::uint64_t rows = 0;
    RecordedRowsKind kind = RecordedRowsKind::raw_page;
    if (page->query == "raw") {
        if (!page->limit) {
            return std::unexpected(refused("Missing recorded range count."));
        }
        if (auto bad = check_raw_page(*page->limit, page->channels.size())) {
            return std::unexpected(refused(*bad));
        }
        rows = *page->limit;
    } else if (page->query == "plot" || page->query == "export" || page->query == "aggregate") {
        if (!page->count) {
            return std::unexpected(refused("Missing recorded range count."));
        }
        // The count is passed on as given; check_raw_page applies to raw pages only.
        rows = *page->count;
        kind = RecordedRowsKind::page_projection;
    } else {
        // An unknown query name is a success without a plan, which the caller can tell from
        // refused arguments.
        return std::optional<RecordedQueryPlan>();
    }
    return std::optional<RecordedQueryPlan>(
        RecordedRowsRequest{page->offset, rows, std::move(page->channels), kind});
}

}  // namespace kelvanor::application
