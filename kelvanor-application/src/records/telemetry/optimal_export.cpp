#include "kelvanor-application/records/telemetry/optimal_export.hpp"

namespace kelvanor::application::records::telemetry::optimal {

const RecordSpec<OptimalExport>& OptimalExport::spec() {
    static const auto spec = declare_record<OptimalExport>(
        {.name = "OptimalExport",
         .identity = "kelvanor_application::telemetry::optimal::OptimalExport"},
        {application::field<&OptimalExport::outings, kinds::List<Record<lap_queries::OutingLaps>>>(
             "outings",
             {.description = "the source outings and their laps that feed the optimal lap"}),
         application::field<&OptimalExport::selection, Record<lap_queries::OptimalSamples>>(
             "selection",
             {.description = "the channels, axis, window (`offset`, `limit`) and optional "
                             "reference of the optimal-lap samples to export"}),
         application::field<&OptimalExport::destination, kinds::Text>(
             "destination", {.description = "the path of the export file to create"}),
         application::field<&OptimalExport::format, UnitEnum<telemetry::ExportFormat>>(
             "format", {.description = "the data format of the export"})});
    return spec;
}

}  // namespace kelvanor::application::records::telemetry::optimal
