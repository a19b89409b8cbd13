/*
 * Answers a query over a bounded range of a recorded package from the page already received into
 * the worker state. The request is checked against its header, the held page is moved out of the
 * state, and the query's kind then picks the path. Raw rows are rendered straight from the
 * receiver; plot, aggregate and export first finish it into a decoded range; events come from a
 * transfer reader. The page is passed by value down that path and used once, so a further query
 * needs a page received anew.
 */
#include "kelvanor-worker/telemetry/recorded_projection.hpp"

#include "kelvanor-analysis-core/events/event_query.hpp"
#include "kelvanor-analysis-core/series/series_window.hpp"
#include "query_support.hpp"
#include "recorded_request.hpp"
#include "sample_exports.hpp"
#include "telemetry-lib/recorded/raw_page_receiver.hpp"

namespace kelvanor::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Outcome;
namespace records = application::records::worker;

bool is_export(const records::TelemetryQuery& query) {
    return std::holds_alternative<records::ExportKind>(query.kind.value);
}

// The caller's mode must agree with the query: an export query without `export_request` is
// refused, and so is any other kind with it. The channel count is tested before the boundary that
// is derived from it. `through` must equal that boundary, so a query that stops one record short
// is refused.
std::expected<void, ApplicationError> check_against_header(const RecordedPackageRequest& request,
                                                           bool export_request) {
    if (is_export(request.query) != export_request) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Use the explicit export operation for a recorded package."));
    }
    if (request.header.format != "kelvanor_recorded_v1" ||
        request.header.stream.channels.size() > max_recorded_channels) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Unsupported raw projection header."));
    }
    const auto boundary = package_boundary(request.header);
    if (!boundary) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Raw projection source size overflows its boundary."));
    }
    if (request.query.through != *boundary ||
        request.query.native_revision != request.header.revision) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Raw projection source boundary does not match its header."));
    }
    return {};
}

// The held page, taken out of the state whether or not it is this source's;
// only a page of this source whose last record was read whole serves. Whether
// the page reached its end is the query's own test of what it received, with
// the query's message.
std::expected<RawPageState, ApplicationError> take_complete_raw_page(WorkerTelemetryState& state,
                                                                     const Uuid& source) {
    std::optional<RawPageState> page = std::move(state.raw_page);
    // Moving from an optional leaves it engaged, so without this reset the state would keep a
    // hollow page that a later query could take for a real one.
    state.raw_page.reset();
    if (!page || page->source != source || page->pending) {
        return std::unexpected(
            ApplicationError::invalid_arguments("No complete raw page for this source."));
    }
    return std::move(*page);
}

// Samples and events are received by different decoder types, and the one held shows what the page
// was received for. A page of the other type is an error here, not an empty result.
std::expected<telemetry::RawPageReceiver, ApplicationError> take_sample_range(RawPageState page) {
    auto* receiver = std::get_if<telemetry::RawPageReceiver>(&page.decoder);
    if (receiver == nullptr) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Expected a recorded sample range."));
    }
    // Moved out by value because the pointer leads into `page`, which ends with this call.
    return std::move(*receiver);
}

// The counterpart for events, which refuses a page that decoded samples.
std::expected<EventTransferReader, ApplicationError> take_event_range(RawPageState page) {
    auto* reader = std::get_if<EventTransferReader>(&page.decoder);
    if (reader == nullptr) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Expected a recorded event range."));
    }
    return std::move(*reader);
}

// The transferred events, when the transfer reached its end and covers exactly the range asked
// for, out of the recording the header describes.
std::expected<RecordedEventRange, ApplicationError> decode_event_transfer(
    EventTransferReader reader, const records::EventsKind& kind,
    const telemetry::RecordedHeader& header) {
    // Asked before `take` is called on the moved reader, whose state is not to be relied on
    // afterwards.
    const bool finished = reader.complete();
    RecordedEventRange range = std::move(reader).take();
    // Both ends must be equal, so a wider transfer does not serve either: events 100 to 300 are
    // refused for a query of 100 to 200. Comparing the source's event total with the header's
    // catches a transfer out of a recording of another length.
    if (!finished || range.start != kind.start || range.end != kind.end ||
        range.source_events != header.events) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Event transfer does not match the requested source range."));
    }
    return range;
}

// Gives one name per listed channel, in the query's order and with duplicates kept.
std::vector<telemetry::ChannelName> channel_names(const records::ChannelList& channels) {
    std::vector<telemetry::ChannelName> names;
    names.reserve(channels.size());
    for (const auto& channel : channels) {
        names.push_back(telemetry::ChannelName{channel.system, channel.name});
    }
    return names;
}

// Unlike plot, aggregate and export, raw rows hold no decoded range here: the receiver goes to the
// library together with the asked rows, the channels and the header's row total, and comes back as
// JSON. A failure there becomes an invalid-arguments error with the library's text.
Outcome raw_rows(RawPageState page, const records::RawKind& kind,
                 const telemetry::RecordedHeader& header) {
    auto receiver = take_sample_range(std::move(page));
    if (!receiver) {
        return std::unexpected(std::move(receiver.error()));
    }
    auto rows = telemetry::raw_page_json(std::move(*receiver), kind.offset, kind.limit,
                                         channel_names(kind.channels), header.rows);
    if (!rows) {
        return std::unexpected(ApplicationError::invalid_arguments(rows.error()));
    }
    return std::move(*rows);
}

// The rows the page decoded, when they are exactly the range asked for.
std::expected<telemetry::RawPage, ApplicationError> decoded_range(
    RawPageState page, std::uint64_t offset, std::uint64_t count,
    const records::ChannelList& channels, const telemetry::RecordedHeader& header) {
    auto receiver = take_sample_range(std::move(page));
    if (!receiver) {
        return std::unexpected(std::move(receiver.error()));
    }
    auto decoded = std::move(*receiver).finish(offset, count, channel_names(channels), header.rows);
    if (!decoded) {
        return std::unexpected(ApplicationError::invalid_arguments(decoded.error()));
    }
    return std::move(*decoded);
}

// `count` sets how many rows must have been decoded; `max_points` plays no part in that and goes
// only to the plotting step.
Outcome recorded_plot(RawPageState page, const records::PlotKind& kind,
                      const telemetry::RecordedHeader& header, ExecutionTime deadline) {
    auto decoded = decoded_range(std::move(page), kind.offset, kind.count, kind.channels, header);
    if (!decoded) {
        return std::unexpected(std::move(decoded.error()));
    }
    return analysis::plot_decoded_range(std::move(*decoded), kind.max_points,
                                        analysis::standard_analysis_limits, deadline);
}

// Needs the same decoded range as a plot, but hands on the query's aggregations in place of a
// point limit.
Outcome recorded_aggregate(RawPageState page, const records::AggregateKind& kind,
                           const telemetry::RecordedHeader& header, ExecutionTime deadline) {
    auto decoded = decoded_range(std::move(page), kind.offset, kind.count, kind.channels, header);
    if (!decoded) {
        return std::unexpected(std::move(decoded.error()));
    }
    return analysis::aggregate_decoded_range(std::move(*decoded),
                                             requested_aggregations(kind.aggregations),
                                             analysis::standard_analysis_limits, deadline);
}

// The transferred events cover exactly the range they were taken for, so the
// page of matches is read from the list whole.
Outcome recorded_events(RawPageState page, const records::EventsKind& kind,
                        const telemetry::RecordedHeader& header, ExecutionTime deadline) {
    auto reader = take_event_range(std::move(page));
    if (!reader) {
        return std::unexpected(std::move(reader.error()));
    }
    auto range = decode_event_transfer(std::move(*reader), kind, header);
    if (!range) {
        return std::unexpected(std::move(range.error()));
    }
    std::size_t next = 0;
    // Gives one event per call and null once the list is used up: with three events, the fourth
    // call and those after it return null. It captures `next` and `range` by reference, so it must
    // not be kept beyond this function.
    const analysis::EventSource events = [&]() -> telemetry::EventHandle {
        return next < range->events.size() ? range->events[next++] : nullptr;
    };
    // Two ranges are at work: `start` and `end` bound the events of the source, while `offset` and
    // `limit` page through those that pass the filters.
    return analysis::query_events(events, kind.start, kind.end, kind.offset, kind.limit,
                                  event_filters(kind.filters), analysis::standard_analysis_limits,
                                  deadline);
}

// Export takes the whole request and the track because the exporter is given the source metadata
// and the stream description along with the rows; the other kinds carry their metadata only in the
// reply.
Outcome recorded_export(RawPageState page, const records::ExportKind& kind,
                        const RecordedPackageRequest& request, const ContextTrack& track,
                        ExecutionTime deadline) {
    auto decoded =
        decoded_range(std::move(page), kind.offset, kind.count, kind.channels, request.header);
    if (!decoded) {
        return std::unexpected(std::move(decoded.error()));
    }
    return export_recorded_page(recorded_query_metadata(request, track), request.header.stream,
                                std::move(*decoded), kind, deadline);
}

// The variant holds one alternative, so the order of these tests does not change the outcome. A
// kind with no branch, such as laps, reaches the error at the end, and by then its page has
// already left the state.
Outcome answer(RawPageState page, const RecordedPackageRequest& request, const ContextTrack& track,
               ExecutionTime deadline) {
    const records::QueryKind& kind = request.query.kind;
    if (const auto* exported = std::get_if<records::ExportKind>(&kind.value)) {
        return recorded_export(std::move(page), *exported, request, track, deadline);
    }
    if (const auto* raw = std::get_if<records::RawKind>(&kind.value)) {
        return raw_rows(std::move(page), *raw, request.header);
    }
    if (const auto* events = std::get_if<records::EventsKind>(&kind.value)) {
        return recorded_events(std::move(page), *events, request.header, deadline);
    }
    if (const auto* plot = std::get_if<records::PlotKind>(&kind.value)) {
        return recorded_plot(std::move(page), *plot, request.header, deadline);
    }
    if (const auto* aggregate = std::get_if<records::AggregateKind>(&kind.value)) {
        return recorded_aggregate(std::move(page), *aggregate, request.header, deadline);
    }
    return std::unexpected(ApplicationError::invalid_arguments(
        "This query does not support a bounded recorded range."));
}

}  // namespace

// The order of the steps decides what a failure costs. Parsing and the header checks come before
// the page is taken, so a request they refuse leaves it in the state; a failure in a later step,
// such as a context that is too new, has already used it up.
Outcome project_recorded_raw(WorkerTelemetryState& state, Json arguments, ExecutionTime deadline,
                             bool export_request) {
    auto request = parse_recorded_request(std::move(arguments));
    if (!request) {
        return std::unexpected(std::move(request.error()));
    }
    if (auto checked = check_against_header(*request, export_request); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    auto page = take_complete_raw_page(state, request->query.source);
    if (!page) {
        return std::unexpected(std::move(page.error()));
    }
    const auto& context = request->query.analysis_context;
    // The query's revision had to equal the header's, but the context has only an upper bound:
    // with the header at 4, a context at 3 or 4 passes and one at 5 does not.
    if (context && context->native_revision > request->header.revision) {
        return std::unexpected(
            ApplicationError::invalid_arguments("The context requires a later input revision."));
    }
    auto track = resolve_recorded_track(*request);
    if (!track) {
        return std::unexpected(std::move(track.error()));
    }
    // A deadline equal to the present moment counts as spent, so a slice of zero length starts no
    // calculation. Raw rows are not handed the deadline, which makes this the one test of time on
    // their path here.
    if (execution_now() >= deadline) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded, "Range calculation time is exhausted. Narrow the range."));
    }
    // Built ahead of the answer but returned only with it; when the answer fails, the error goes
    // out alone.
    Json reply = recorded_projection_metadata(*request, *track);
    auto result = answer(std::move(*page), *request, *track, deadline);
    if (!result) {
        return result;
    }
    reply["result"] = std::move(*result);
    return reply;
}

}  // namespace kelvanor::worker
