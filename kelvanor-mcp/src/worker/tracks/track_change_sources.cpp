/*
 * Matches each requested input to a source held in the worker state and returns its storage with a
 * telemetry file built from it. resolve_track_sources checks the limits over the whole list, then
 * takes the inputs one at a time: boundary, repetition, completed state, lap membership. One
 * failing input fails the call, and the sources prepared before it are dropped. The result keeps
 * the order of the inputs.
 */
#include "track_change_sources.hpp"

#include <set>

#include "../telemetry/query_support.hpp"
#include "kelvanor-analysis-core/series/lap_catalog_page.hpp"
#include "kelvanor-application/records/worker/telemetry_query.hpp"
#include "kelvanor-mcp/worker/telemetry/telemetry_query.hpp"

namespace kelvanor::mcp::worker::track_change {
namespace {

using application::ApplicationError;
using application::ErrorCode;
namespace records = application::records::worker;

// Used for requests that are wrong in themselves; a lap mismatch is reported as a conflict
// instead.
ApplicationError invalid(std::string_view message) {
    return ApplicationError::make(ErrorCode::invalid_arguments, message);
}

// The lap limit is shared by all inputs: four sources of 32 laps make 128 and pass, while a single
// source with 129 laps fails. An empty list is within the limits.
bool within_limits(const std::vector<Input>& inputs) {
    std::size_t laps = 0;
    for (const Input& input : inputs) {
        laps += input.laps.size();
    }
    return inputs.size() <= max_sources && laps <= max_laps;
}

// The source whose exact boundary the input names, or nothing.
AdmittedSource* held_source(WorkerTelemetryState& state, const records::TelemetryQuery& query) {
    if (query.kind.value.index() != records::query_kind_prepare) {
        return nullptr;
    }
    const auto found = state.sources.find(query.source);
    if (found == state.sources.end()) {
        return nullptr;
    }
    AdmittedSource& source = found->second;
    // Both the ordinal and the revision must be equal, so a source that has moved past the
    // boundary is refused just like one that has not reached it. The pointer returned refers to
    // the entry inside `state.sources`.
    if (source.pending || source.accepted_ordinal != query.through ||
        source.native_revision != query.native_revision) {
        return nullptr;
    }
    return &source;
}

bool completed_recorded(const AdmittedSource& source) {
    return source.is_recorded() && !source.is_reduced() && source.completed_storage.has_value();
}

// The source's laps in the boundary's analysis context must be the ones the
// desktop program listed, in the same order.
std::expected<void, ApplicationError> check_membership(WorkerTelemetryState& state,
                                                       const Input& input,
                                                       const records::TelemetryQuery& query,
                                                       ExecutionTime deadline) {
    // The boundary is copied and only its query name replaced, so the laps are prepared in the
    // boundary's own context. The reply is not needed, only its success: the laps are read from
    // the state afterwards, which is why this must run before the view is taken.
    Json laps_query = input.boundary;
    laps_query["query"] = "__prepare_laps";
    if (auto brought = execute_telemetry_query(state, laps_query, deadline); !brought) {
        return std::unexpected(std::move(brought.error()));
    }
    const analysis::SourceView view = source_view(state.sources.at(query.source), query.source);
    // Comparing the counts first keeps `view.lap(index)` in range. Order counts too: laps A, B
    // against a published B, A differ at index 0 and give the conflict.
    bool same = view.lap_count() == input.laps.size();
    for (std::size_t index = 0; same && index < input.laps.size(); ++index) {
        same = analysis::lap_identity(view, view.lap(index)) == input.laps[index];
    }
    if (!same) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::conflict,
            "Native and published lap membership differ. Wait for track preparation to finish."));
    }
    return {};
}

}  // namespace

std::expected<std::vector<PreparedSource>, ApplicationError> resolve_track_sources(
    WorkerTelemetryState& state, const std::vector<Input>& inputs, ExecutionTime deadline) {
    if (!within_limits(inputs)) {
        // The message spells out max_sources and max_laps in words, so it has to change along with
        // those constants.
        return std::unexpected(
            invalid("Track changes support four recorded sources and 128 existing laps."));
    }
    std::vector<PreparedSource> prepared;
    std::set<Uuid> seen;
    for (const Input& input : inputs) {
        auto query = records::read_telemetry_query(input.boundary);
        AdmittedSource* source = query ? held_source(state, *query) : nullptr;
        if (source == nullptr) {
            return std::unexpected(invalid("Track sources require exact prepared boundaries."));
        }
        // `query` may be dereferenced from here on, because a boundary that failed to read left
        // `source` null. Repetition is judged by source id, even if the two inputs list different
        // laps.
        if (!seen.insert(query->source).second) {
            return std::unexpected(invalid("Duplicate track source."));
        }
        if (!completed_recorded(*source)) {
            return std::unexpected(
                invalid("Track preparation requires completed recorded sources."));
        }
        if (auto member = check_membership(state, input, *query, deadline); !member) {
            return std::unexpected(std::move(member.error()));
        }
        const telemetry::StorageHandle storage = *source->completed_storage;
        // A disabled source passes the same checks and is returned as well, with the flag carried
        // along.
        prepared.push_back(PreparedSource{.id = query->source,
                                          .storage = storage,
                                          .file = std::make_shared<const telemetry::TelemetryFile>(
                                              telemetry::TelemetryFile::from_storage(storage)),
                                          .enabled = input.enabled});
    }
    return prepared;
}

}  // namespace kelvanor::mcp::worker::track_change
