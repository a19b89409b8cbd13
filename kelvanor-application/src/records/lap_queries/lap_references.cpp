#include "kelvanor-application/records/lap_queries/lap_references.hpp"

namespace kelvanor::application::records::lap_queries {

const RecordSpec<ReferenceSource>& ReferenceSource::spec() {
    static const auto spec = declare_record<ReferenceSource>(
        {.name = "ReferenceSource",
         .identity = "kelvanor_application::lap_queries::ReferenceSource"},
        {application::field<&ReferenceSource::source, kinds::UuidText>("source"),
         application::field<&ReferenceSource::snapshot, kinds::Optional<kinds::UuidText>>(
             "snapshot"),
         application::field<&ReferenceSource::lap, kinds::UuidText>("lap")});
    return spec;
}

const RecordSpec<OutingLaps>& OutingLaps::spec() {
    static const auto spec = declare_record<OutingLaps>(
        {.name = "OutingLaps", .identity = "kelvanor_application::lap_queries::OutingLaps"},
        {application::field<&OutingLaps::source, kinds::UuidText>("source"),
         application::field<&OutingLaps::snapshot, kinds::Optional<kinds::UuidText>>("snapshot"),
         application::field<&OutingLaps::laps, kinds::List<kinds::UuidText>>("laps")});
    return spec;
}

const RecordSpec<ReferencedQuery>& ReferencedQuery::spec() {
    static const auto spec = declare_record<ReferencedQuery>(
        {.name = "ReferencedQuery",
         .identity = "kelvanor_application::lap_queries::ReferencedQuery"},
        {application::field<&ReferencedQuery::source, kinds::UuidText>("source"),
         application::field<&ReferencedQuery::snapshot, kinds::Optional<kinds::UuidText>>(
             "snapshot"),
         application::field<&ReferencedQuery::reference, Record<ReferenceSource>>("reference"),
         application::field<&ReferencedQuery::selection, TaggedEnum<ReferencedSelection>>(
             "selection"),
         application::field<&ReferencedQuery::math,
                            kinds::List<Record<telemetry::math::MathDefinition>>>(
             "math", {.defaulted = true})});
    return spec;
}

const RecordSpec<CombinedOptimal>& CombinedOptimal::spec() {
    static const auto spec = declare_record<CombinedOptimal>(
        {.name = "CombinedOptimal",
         .identity = "kelvanor_application::lap_queries::CombinedOptimal"},
        {application::field<&CombinedOptimal::outings, kinds::List<Record<OutingLaps>>>(
            "outings")});
    return spec;
}

const RecordSpec<CombinedOptimalChannels>& CombinedOptimalChannels::spec() {
    static const auto spec = declare_record<CombinedOptimalChannels>(
        {.name = "CombinedOptimalChannels",
         .identity = "kelvanor_application::lap_queries::CombinedOptimalChannels"},
        {application::field<&CombinedOptimalChannels::outings, kinds::List<Record<OutingLaps>>>(
             "outings"),
         application::field<&CombinedOptimalChannels::selection, Record<OptimalSamples>>(
             "selection")});
    return spec;
}

}  // namespace kelvanor::application::records::lap_queries
