/*
 * Declares the arguments for exporting optimal lap samples, drawn from a list of outings and
 * written to one destination in the shared csv or json format.
 */
#include "kelvanor-application/records/telemetry/optimal_export.hpp"

namespace kelvanor::application::records::telemetry::optimal {

// Unlike the lap exports, this record has no `source`, `snapshot` or `math` of its own; laps are
// named through `outings`. No field is optional or defaulted.
const RecordSpec<OptimalExport>& OptimalExport::spec() {
    static const auto spec = declare_record<OptimalExport>(
        {.name = "OptimalExport",
         .identity = "kelvanor_application::telemetry::optimal::OptimalExport"},
        // The published schema describes none of the members.
        {application::field<&OptimalExport::outings, kinds::List<Record<lap_queries::OutingLaps>>>(
             "outings"),
         application::field<&OptimalExport::selection, Record<lap_queries::OptimalSamples>>(
             "selection"),
         application::field<&OptimalExport::destination, kinds::Text>("destination"),
         application::field<&OptimalExport::format, UnitEnum<telemetry::ExportFormat>>("format")});
    return spec;
}

}  // namespace kelvanor::application::records::telemetry::optimal
