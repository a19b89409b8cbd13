/*
 * Answers a query over a recorded package from the raw page the worker holds. The request is first
 * checked against its own header, then the page is taken out of the state, and the context and the
 * deadline are checked before the rows are built. A failure before the page is taken leaves it in
 * place; after that it is spent, whatever the outcome. A good answer is the projection's metadata
 * with the rows under "result".
 */
#include "kelvanor-mcp/worker/telemetry/recorded_projection.hpp"

#include "recorded_request.hpp"
#include "telemetry-lib/recorded/raw_page_receiver.hpp"

namespace kelvanor::mcp::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Outcome;
namespace records = application::records::worker;

ApplicationError invalid(std::string_view message) {
    return ApplicationError::make(ErrorCode::invalid_arguments, message);
}

bool is_export(const records::TelemetryQuery& query) {
    return std::holds_alternative<records::ExportKind>(query.kind.value);
}

std::expected<void, ApplicationError> check_against_header(const RecordedPackageRequest& request,
                                                           bool export_request) {
    // Refuses both mismatches, an export query on the ordinary operation and an ordinary query on
    // the export operation, with the same message.
    if (is_export(request.query) != export_request) {
        return std::unexpected(
            invalid("Use the explicit export operation for a recorded package."));
    }
    if (request.header.format != "kelvanor_recorded_v1" ||
        request.header.stream.channels.size() > max_recorded_channels) {
        return std::unexpected(invalid("Unsupported raw projection header."));
    }
    const auto boundary = package_boundary(request.header);
    // An overflow leaves no boundary to compare with, so this has to come before the dereference
    // below.
    if (!boundary) {
        return std::unexpected(invalid("Raw projection source size overflows its boundary."));
    }
    // Both values must be equal to the header's; a query that ends before the package's boundary
    // is refused as well.
    if (request.query.through != *boundary ||
        request.query.native_revision != request.header.revision) {
        return std::unexpected(
            invalid("Raw projection source boundary does not match its header."));
    }
    return {};
}

// The held page, taken out of the state whether or not it is this source's.
std::expected<RawPageState, ApplicationError> take_matching_raw_page(WorkerTelemetryState& state,
                                                                     const Uuid& source) {
    std::optional<RawPageState> page = std::move(state.raw_page);
    // A moved-from optional still holds a value, so without the reset the state would seem to keep
    // a page.
    state.raw_page.reset();
    // A page with events counts as complete by itself; otherwise its receiver decides. This looks
    // at the local page, since the one in the state is gone by now.
    const bool complete = page && (page->events || page->receiver.complete());
    if (!page || page->source != source || !complete) {
        return std::unexpected(invalid("No complete raw page for this source."));
    }
    return std::move(*page);
}

// The page comes by value because its receiver is given up to build the rows. Event pages hold no
// samples for this query and are refused.
Outcome raw_rows(RawPageState page, const records::RawKind& kind,
                 const telemetry::RecordedHeader& header) {
    if (page.events) {
        return std::unexpected(invalid("Expected a recorded sample range."));
    }
    std::vector<telemetry::ChannelName> channels;
    for (const auto& channel : kind.channels) {
        channels.push_back(telemetry::ChannelName{channel.system, channel.name});
    }
    auto rows = telemetry::raw_page_json(std::move(page.receiver), kind.offset, kind.limit,
                                         channels, header.rows);
    if (!rows) {
        return std::unexpected(invalid(rows.error()));
    }
    return std::move(*rows);
}

// Separates two refusals in answer(): these kinds are reported as unavailable in this worker, the
// remaining ones other than raw as invalid arguments.
bool is_range_kind(const records::QueryKind& kind) {
    return std::holds_alternative<records::PlotKind>(kind.value) ||
           std::holds_alternative<records::AggregateKind>(kind.value) ||
           std::holds_alternative<records::EventsKind>(kind.value) ||
           std::holds_alternative<records::ExportKind>(kind.value);
}

Outcome answer(RawPageState page, const RecordedPackageRequest& request) {
    const records::QueryKind& kind = request.query.kind;
    if (const auto* raw = std::get_if<records::RawKind>(&kind.value)) {
        return raw_rows(std::move(page), *raw, request.header);
    }
    if (!is_range_kind(kind)) {
        return std::unexpected(invalid("This query does not support a bounded recorded range."));
    }
    return std::unexpected(ApplicationError::make(
        ErrorCode::unavailable,
        "The " + std::string(records::QueryKind::spec().names[kind.value.index()]) +
            " projection of a recorded package is not available in this worker."));
}

}  // namespace

Outcome project_recorded_raw(WorkerTelemetryState& state, const Json& arguments,
                             ExecutionTime deadline, bool export_request) {
    auto request = parse_recorded_request(arguments);
    if (!request) {
        return std::unexpected(std::move(request.error()));
    }
    if (auto checked = check_against_header(*request, export_request); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    // From here on the state no longer holds the page, so a request that fails in a later step
    // needs it delivered again.
    auto page = take_matching_raw_page(state, request->query.source);
    if (!page) {
        return std::unexpected(std::move(page.error()));
    }
    const auto& context = request->query.analysis_context;
    // With a header at revision 5, a context at revision 7 is refused, while one at 5 or below
    // goes on.
    if (context && context->native_revision > request->header.revision) {
        return std::unexpected(invalid("The context requires a later input revision."));
    }
    // Without a context the track keeps its default value and is still handed to the metadata.
    ContextTrack track{};
    if (context) {
        auto resolved = resolve_context_track(request->query.source, *context);
        if (!resolved) {
            return std::unexpected(std::move(resolved.error()));
        }
        track = std::move(*resolved);
    }
    // The deadline is looked at once, before the costly part, and is not passed on to answer().
    // Reaching it exactly counts as exhausted.
    if (execution_now() >= deadline) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded, "Range calculation time is exhausted. Narrow the range."));
    }
    Json reply = recorded_projection_metadata(*request, track);
    auto result = answer(std::move(*page), *request);
    // An error is returned by itself; the metadata built above is dropped.
    if (!result) {
        return result;
    }
    reply["result"] = std::move(*result);
    return reply;
}

}  // namespace kelvanor::mcp::worker
