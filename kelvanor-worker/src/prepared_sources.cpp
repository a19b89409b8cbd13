#include "prepared_sources.hpp"

#include <set>

#include "kelvanor-analysis-core/series/lap_catalog_page.hpp"
#include "kelvanor-application/records/worker/telemetry_query.hpp"
#include "kelvanor-worker/telemetry/telemetry_query.hpp"
#include "telemetry/query_support.hpp"

namespace kelvanor::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;
namespace records = application::records::worker;

ApplicationError membership_conflict() {
    return ApplicationError::make(
        ErrorCode::conflict,
        "Native and published lap membership differ. Wait for track preparation to finish.");
}

bool within_limits(const std::vector<SourceReference>& references, std::size_t max_sources) {
    std::size_t laps = 0;
    for (const SourceReference& reference : references) {
        laps += reference.laps.size();
    }
    return references.size() <= max_sources && laps <= max_prepared_laps;
}

// The source whose exact boundary the reference names, or nothing.
AdmittedSource* held_source(WorkerTelemetryState& state, const records::TelemetryQuery& query) {
    if (query.kind.value.index() != records::query_kind_prepare) {
        return nullptr;
    }
    const auto found = state.sources.find(query.source);
    if (found == state.sources.end()) {
        return nullptr;
    }
    AdmittedSource& source = found->second;
    if (source.pending || source.accepted_ordinal != query.through ||
        source.native_revision != query.native_revision) {
        return nullptr;
    }
    return &source;
}

bool completed_recorded(const AdmittedSource& source) {
    return source.is_recorded() && !source.is_reduced() && source.completed_storage.has_value();
}

// The listed laps of the source in the boundary's analysis context: all of
// its laps, in its order, found by the identities the desktop program
// computed for them.
std::expected<std::vector<telemetry::LapPtr>, ApplicationError> listed_laps(
    WorkerTelemetryState& state, const SourceReference& reference, const Uuid& id,
    ExecutionTime deadline) {
    Json laps_query = reference.boundary;
    laps_query["query"] = "__prepare_laps";
    if (auto brought = execute_telemetry_query(state, laps_query, deadline); !brought) {
        return std::unexpected(std::move(brought.error()));
    }
    const AdmittedSource& source = state.sources.at(id);
    const analysis::SourceView view = source_view(source, id);
    if (view.lap_count() != reference.laps.size() ||
        source.recorded_laps.size() < reference.laps.size()) {
        return std::unexpected(membership_conflict());
    }
    std::vector<telemetry::LapPtr> laps;
    for (std::size_t listed = 0; listed < reference.laps.size(); ++listed) {
        if (analysis::lap_identity(view, *source.recorded_laps[listed]) != reference.laps[listed]) {
            return std::unexpected(membership_conflict());
        }
        laps.push_back(source.recorded_laps[listed]);
    }
    return laps;
}

}  // namespace

std::expected<std::vector<PreparedSource>, ApplicationError> resolve_prepared_sources(
    WorkerTelemetryState& state, const std::vector<SourceReference>& references,
    const SourceRules& rules, ExecutionTime deadline) {
    if (!within_limits(references, rules.max_sources)) {
        return std::unexpected(ApplicationError::invalid_arguments(rules.limit_text));
    }
    std::vector<PreparedSource> prepared;
    std::set<Uuid> seen;
    for (const SourceReference& reference : references) {
        auto query = records::read_telemetry_query(reference.boundary);
        AdmittedSource* source = query ? held_source(state, *query) : nullptr;
        if (source == nullptr) {
            return std::unexpected(ApplicationError::invalid_arguments(rules.boundary_text));
        }
        if (!seen.insert(query->source).second) {
            return std::unexpected(ApplicationError::invalid_arguments(rules.duplicate_text));
        }
        if (!completed_recorded(*source)) {
            return std::unexpected(ApplicationError::invalid_arguments(rules.completed_text));
        }
        auto laps = listed_laps(state, reference, query->source, deadline);
        if (!laps) {
            return std::unexpected(std::move(laps.error()));
        }
        const telemetry::StorageHandle storage = *source->completed_storage;
        prepared.push_back(PreparedSource{.id = query->source,
                                          .storage = storage,
                                          .file = std::make_shared<const telemetry::TelemetryFile>(
                                              telemetry::TelemetryFile::from_storage(storage)),
                                          .laps = std::move(*laps),
                                          .enabled = reference.enabled});
    }
    return prepared;
}

}  // namespace kelvanor::worker
