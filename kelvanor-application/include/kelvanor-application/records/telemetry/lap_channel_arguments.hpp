/*
 * Declares four argument records built on the same base: a source, an optional snapshot, a
 * selection and a list of math definitions. The selection's type is what sets the kinds of request
 * apart, and the two exports add a destination and a format.
 */
#pragma once

// Lap channel queries and exports, exports against a reference lap, and evaluations of one outing.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-application/records/lap_queries/lap_references.hpp"
#include "kelvanor-application/records/telemetry/selection.hpp"

namespace kelvanor::application::records::telemetry {

struct LapChannelArguments {
    Uuid source{};
    std::optional<Uuid> snapshot{};
    // LapExportArguments and LapChannelsSelection hold this same type, so a change to it reaches
    // all three.
    lap_queries::Channels selection{};
    std::vector<math::MathDefinition> math{};
    static const RecordSpec<LapChannelArguments>& spec();
};

struct LapExportArguments {
    Uuid source{};
    std::optional<Uuid> snapshot{};
    std::string destination{};
    ExportFormat format = ExportFormat::csv;
    lap_queries::Channels selection{};
    std::vector<math::MathDefinition> math{};
    static const RecordSpec<LapExportArguments>& spec();
};

struct ReferencedExportArguments {
    Uuid source{};
    std::optional<Uuid> snapshot{};
    // Required by type, unlike the optional reference of ScriptExport.
    lap_queries::ReferenceSource reference{};
    std::string destination{};
    ExportFormat format = ExportFormat::csv;
    lap_queries::ReferencedSelection selection{};
    std::vector<math::MathDefinition> math{};
    static const RecordSpec<ReferencedExportArguments>& spec();
};

struct EvaluateArguments {
    Uuid source{};
    std::optional<Uuid> snapshot{};
    // Starts out holding NoData, the first alternative of Selection, until a query is assigned.
    Selection selection{};
    std::string snippet{};
    std::vector<math::MathDefinition> math{};
    static const RecordSpec<EvaluateArguments>& spec();
};

}  // namespace kelvanor::application::records::telemetry
