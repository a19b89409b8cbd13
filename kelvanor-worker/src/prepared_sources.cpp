/*
 * Turns source references into prepared sources, in the order given, or stops at the first refusal
 * and returns no partial list. The size limits are checked before any query runs. Each reference
 * then goes through the same steps: read the source id from its boundary, refuse a repeat, run the
 * boundary against the shared worker state, and match the listed laps with what that state now
 * holds. Most refusals take their wording from the caller's rules; a lap mismatch is a conflict
 * with a fixed text, and a failed query passes on its own error.
 */
#include "prepared_sources.hpp"

#include <set>

#include "kelvanor-analysis-core/series/lap_catalog_page.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-worker/telemetry/telemetry_query.hpp"
#include "telemetry/query_support.hpp"

namespace kelvanor::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;

ApplicationError membership_conflict() {
    return ApplicationError::make(
        ErrorCode::conflict,
        "Native and published lap membership differ. Wait for track preparation to finish.");
}

// The lap limit counts the laps of all references together, not per source: four sources with 32
// laps each make 128 and pass, one lap more is refused.
bool within_limits(const std::vector<SourceReference>& references, std::size_t max_sources) {
    std::size_t laps = 0;
    for (const SourceReference& reference : references) {
        laps += reference.laps.size();
    }
    return references.size() <= max_sources && laps <= max_prepared_laps;
}

// The source a boundary names. A boundary that is no prepare query is not a
// prepared boundary at all; a source member that does not read says why.
std::expected<Uuid, ApplicationError> boundary_source(const Json& boundary,
                                                      const SourceRules& rules) {
    // A boundary that is not an object yields an empty value, which differs from "prepare", so the
    // read of `source` below is reached only with an object.
    const Json query = boundary.is_object() ? boundary.value("query", Json()) : Json();
    if (query != "prepare") {
        return std::unexpected(ApplicationError::invalid_arguments(rules.boundary_text));
    }
    auto id =
        application::read_value<application::kinds::UuidText>(boundary.value("source", Json()));
    if (!id) {
        return std::unexpected(ApplicationError::invalid_arguments(id.error()));
    }
    return *id;
}

// The storage test also covers the caller, which dereferences `completed_storage` without another
// check.
bool completed_recorded(const AdmittedSource& source) {
    return source.is_recorded() && !source.is_reduced() && source.completed_storage.has_value();
}

// The listed laps of the source as its prepare query left them: all of its
// laps, in its order, found by the identities the desktop program computed
// for them.
std::expected<std::vector<telemetry::LapPtr>, ApplicationError> listed_laps(
    const AdmittedSource& source, const SourceReference& reference, const Uuid& id) {
    const analysis::SourceView view = source_view(source, id);
    // The first test refuses a list that is shorter or longer than the view; the second keeps the
    // index below within `recorded_laps`, which may hold more laps than are listed.
    if (view.lap_count() != reference.laps.size() ||
        source.recorded_laps.size() < reference.laps.size()) {
        return std::unexpected(membership_conflict());
    }
    std::vector<telemetry::LapPtr> laps;
    for (std::size_t listed = 0; listed < reference.laps.size(); ++listed) {
        // Compared position by position, so the right laps in another order are a conflict too: A,
        // B listed as B, A fails at index 0.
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
        auto id = boundary_source(reference.boundary, rules);
        if (!id) {
            return std::unexpected(std::move(id.error()));
        }
        if (!seen.insert(*id).second) {
            return std::unexpected(ApplicationError::invalid_arguments(rules.duplicate_text));
        }
        // Running the boundary proves the worker holds exactly it, and brings the
        // source's laps to the boundary's context; its refusals are its own.
        if (auto ran = execute_telemetry_query(state, reference.boundary, deadline); !ran) {
            return std::unexpected(std::move(ran.error()));
        }
        // Looked up after the query has run, since the run can change the state. The reference is
        // used within this pass only, before the next boundary runs.
        const AdmittedSource& source = state.sources.at(*id);
        if (!completed_recorded(source)) {
            return std::unexpected(ApplicationError::invalid_arguments(rules.completed_text));
        }
        auto laps = listed_laps(source, reference, *id);
        if (!laps) {
            return std::unexpected(std::move(laps.error()));
        }
        const telemetry::StorageHandle storage = *source.completed_storage;
        prepared.push_back(PreparedSource{.id = *id,
                                          .storage = storage,
                                          .file = std::make_shared<const telemetry::TelemetryFile>(
                                              telemetry::TelemetryFile::from_storage(storage)),
                                          .laps = std::move(*laps),
                                          .enabled = reference.enabled});
    }
    return prepared;
}

}  // namespace kelvanor::worker
