/*
 * Answers a query on a recorded storage by opening a page job and then delivering that job's
 * chunks. An events query opens an event projection and the other known names open a row transfer.
 * The caller keeps the returned job and passes it to next_page_chunk for one chunk at a time. The
 * job is a variant, so both kinds are pulled by the same call.
 */
#include "kelvanor-application/telemetry_sources/recorded_source_query.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/telemetry/recorded_source_pages.hpp"

namespace kelvanor::application {
namespace {

namespace rt = records::telemetry;

constexpr const char* events_per_page = "Use 1–128 events per page.";
constexpr const char* missing_range_count = "Missing recorded range count.";

// Takes the expected returned by an opener. A refusal to open becomes invalid_arguments, while a
// failure during paging gets its code in next_page_chunk.
template <typename Opened>
std::expected<std::optional<RecordedPageJob>, ApplicationError> as_job(Opened opened) {
    if (!opened) {
        return std::unexpected(ApplicationError::invalid_arguments(opened.error()));
    }
    return std::optional<RecordedPageJob>(std::move(*opened));
}

bool asks_for_events(const Json& arguments) {
    if (!arguments.is_object()) {
        return false;
    }
    const auto query = arguments.find("query");
    return query != arguments.end() && query->is_string() && *query == "events";
}

// The projection only has to start: it pages itself, so `limit` just has to
// lie in range.
std::expected<std::optional<RecordedPageJob>, ApplicationError> events_job(
    const telemetry::StorageHandle& storage, const Json& arguments) {
    // The decoder gets a copy, so the caller's arguments stay untouched.
    auto range = decode_operation_arguments<Record<rt::Range>>(Json(arguments));
    if (!range) {
        return std::unexpected(std::move(range.error()));
    }
    if (range->limit < 1 || range->limit > recorded_events_per_page) {
        return std::unexpected(ApplicationError::invalid_arguments(events_per_page));
    }
    return as_job(telemetry::EventRangeProjection::create(
        telemetry::TelemetryFile::from_storage(storage), range->start, range->end));
}

// The records and the telemetry library have separate channel name types; the pairs are rebuilt
// one by one, keeping order and duplicates.
std::vector<telemetry::ChannelName> channel_names(const std::vector<rt::ChannelName>& channels) {
    std::vector<telemetry::ChannelName> names;
    names.reserve(channels.size());
    for (const auto& channel : channels) {
        names.emplace_back(channel.system, channel.name);
    }
    return names;
}

// A raw listing is held to small pages by its projection; a plot, an export
// or an aggregate reads the rows of its range.
std::expected<std::optional<RecordedPageJob>, ApplicationError> rows_job(
    const telemetry::StorageHandle& storage, const Json& arguments) {
    auto page = decode_operation_arguments<Record<rt::Page>>(Json(arguments));
    if (!page) {
        return std::unexpected(std::move(page.error()));
    }
    using telemetry::RawPageTransfer;
    const bool raw = page->query == "raw";
    // Comes before the count check, so an unknown name gives the empty result and not a complaint
    // about a missing count.
    if (!raw && page->query != "plot" && page->query != "export" && page->query != "aggregate") {
        return std::nullopt;
    }
    // The member not chosen is ignored: a plot with a limit of 100 but no count is refused. Only
    // presence is tested, so a count of 0 goes on to the transfer.
    const std::optional<std::uint64_t> rows = raw ? page->limit : page->count;
    if (!rows) {
        return std::unexpected(ApplicationError::invalid_arguments(missing_range_count));
    }
    const auto names = channel_names(page->channels);
    if (raw) {
        return as_job(RawPageTransfer::open_raw_page(storage, page->offset, *rows, names));
    }
    return as_job(RawPageTransfer::open_page_projection(storage, page->offset, *rows, names));
}

}  // namespace

// An empty optional on success means that query is none of events, raw, plot, export and
// aggregate.
std::expected<std::optional<RecordedPageJob>, ApplicationError> query_recorded_source(
    const telemetry::StorageHandle& storage, const Json& arguments) {
    if (asks_for_events(arguments)) {
        return events_job(storage, arguments);
    }
    return rows_job(storage, arguments);
}

std::expected<std::optional<std::vector<std::uint8_t>>, ApplicationError> next_page_chunk(
    RecordedPageJob& job) {
    // The lambda is instantiated for each alternative, so a new job type must offer next_chunk
    // with the same result type. The job is visited by reference because it keeps its reading
    // position between calls.
    auto chunk = std::visit([](auto& page) { return page.next_chunk(); }, job);
    if (!chunk) {
        // An event range over its bounds must be narrowed; a row chunk that
        // cannot be sent is the recording's failure.
        const bool events = std::holds_alternative<telemetry::EventRangeProjection>(job);
        return std::unexpected(ApplicationError::make(
            events ? ErrorCode::limit_exceeded : ErrorCode::unavailable, chunk.error()));
    }
    return std::move(*chunk);
}

}  // namespace kelvanor::application
