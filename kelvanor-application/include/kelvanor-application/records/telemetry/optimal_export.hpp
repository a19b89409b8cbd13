/*
 * Describes an export that draws on a list of outings, with a selection, a destination and a
 * format. It has no source id of its own, because the outings take that place.
 */
#pragma once

// Exporting the channels of an optimal lap composed across outings.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-application/records/lap_queries/lap_references.hpp"
#include "kelvanor-application/records/telemetry/query_arguments.hpp"

namespace kelvanor::application::records::telemetry::optimal {

struct OptimalExport {
    // The list starts empty, and the vector type sets no minimum.
    std::vector<lap_queries::OutingLaps> outings{};
    lap_queries::OptimalSamples selection{};
    std::string destination{};
    telemetry::ExportFormat format = telemetry::ExportFormat::csv;
    static const RecordSpec<OptimalExport>& spec();
};

}  // namespace kelvanor::application::records::telemetry::optimal
