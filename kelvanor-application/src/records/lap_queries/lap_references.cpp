/*
 * Declares the JSON tables for lap queries that may reach across several loaded outings. Small
 * records that name laps within an outing are nested in the larger queries, together with the
 * selection types declared in lap_selections.cpp. Such a query therefore says where its laps come
 * from at the outer level and what to return in the nested selection. Each table is a
 * function-local static, created on first use and then shared.
 */
#include "kelvanor-application/records/lap_queries/lap_references.hpp"

namespace kelvanor::application::records::lap_queries {

// Names a single lap together with the outing that holds it, so the reference can come from
// another outing than the query's target. Only the snapshot may be without a value.
const RecordSpec<ReferenceSource>& ReferenceSource::spec() {
    static const auto spec = declare_record<ReferenceSource>(
        {.name = "ReferenceSource",
         .identity = "kelvanor_application::lap_queries::ReferenceSource"},
        // The published schema describes none of the members.
        {application::field<&ReferenceSource::source, kinds::UuidText>("source"),
         application::field<&ReferenceSource::snapshot, kinds::Optional<kinds::UuidText>>(
             "snapshot"),
         application::field<&ReferenceSource::lap, kinds::UuidText>("lap")});
    return spec;
}

// Unlike ReferenceSource, one entry carries a list of laps, so several laps of the same outing
// share a single `source` and `snapshot`.
const RecordSpec<OutingLaps>& OutingLaps::spec() {
    static const auto spec = declare_record<OutingLaps>(
        {.name = "OutingLaps", .identity = "kelvanor_application::lap_queries::OutingLaps"},
        {application::field<&OutingLaps::source, kinds::UuidText>(
             "source", {.description = "the loaded outing"}),
         application::field<&OutingLaps::snapshot, kinds::Optional<kinds::UuidText>>(
             "snapshot", {.description = "the published snapshot of that outing to use; no value "
                                         "means its current snapshot"}),
         application::field<&OutingLaps::laps, kinds::List<kinds::UuidText>>(
             "laps", {.description = "the source laps taken from this outing, by lap identity"})});
    return spec;
}

// The tagged selection has its own object under `selection`, as in `{"query": "compare", "laps":
// [...]}`, so its members cannot collide with the names out here. The reference sits outside it
// because it applies to whichever variant is chosen. `math` is the only member marked as
// defaulted.
const RecordSpec<ReferencedQuery>& ReferencedQuery::spec() {
    static const auto spec = declare_record<ReferencedQuery>(
        {.name = "ReferencedQuery",
         .identity = "kelvanor_application::lap_queries::ReferencedQuery"},
        {application::field<&ReferencedQuery::source, kinds::UuidText>(
             "source", {.description = "the target outing"}),
         application::field<&ReferencedQuery::snapshot, kinds::Optional<kinds::UuidText>>(
             "snapshot", {.description = "pinned snapshot of the target outing; no value captures "
                                         "the current published state"}),
         application::field<&ReferencedQuery::reference, Record<ReferenceSource>>(
             "reference", {.description = "the reference lap"}),
         application::field<&ReferencedQuery::selection, TaggedEnum<ReferencedSelection>>(
             "selection",
             {.description = "what to do: the query, internally tagged by `query` (`channels`, "
                             "`compare` or `preview`), with its laps, channels and axis"}),
         application::field<&ReferencedQuery::math,
                            kinds::List<Record<telemetry::math::MathDefinition>>>(
             "math", {.defaulted = true,
                      .description = "Math channels of the target, selected as "
                                     "{\"system\":\"math\",\"name\":...}."})});
    return spec;
}

// The laps are grouped by outing, so each group can pin its own snapshot. This query has no
// channel or axis members; CombinedOptimalChannels is the one that adds them.
const RecordSpec<CombinedOptimal>& CombinedOptimal::spec() {
    static const auto spec = declare_record<CombinedOptimal>(
        {.name = "CombinedOptimal",
         .identity = "kelvanor_application::lap_queries::CombinedOptimal"},
        {application::field<&CombinedOptimal::outings, kinds::List<Record<OutingLaps>>>(
            "outings", {.description = "per loaded outing: its identity, optional snapshot and the "
                                       "source laps that may contribute sectors"})});
    return spec;
}

// Takes the same `outings` list as CombinedOptimal and adds the samples to return. The optional
// reference inside `selection` is a bare lap identity, unlike the one in ReferencedQuery, which
// also names an outing.
const RecordSpec<CombinedOptimalChannels>& CombinedOptimalChannels::spec() {
    static const auto spec = declare_record<CombinedOptimalChannels>(
        {.name = "CombinedOptimalChannels",
         .identity = "kelvanor_application::lap_queries::CombinedOptimalChannels"},
        {application::field<&CombinedOptimalChannels::outings, kinds::List<Record<OutingLaps>>>(
             "outings",
             {.description = "the outings and source laps from which the optimal lap is composed"}),
         application::field<&CombinedOptimalChannels::selection, Record<OptimalSamples>>(
             "selection",
             {.description =
                  "channels, axis, offset, limit and optional reference lap of the query"})});
    return spec;
}

}  // namespace kelvanor::application::records::lap_queries
