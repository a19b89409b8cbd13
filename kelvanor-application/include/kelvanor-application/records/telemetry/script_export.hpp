/*
 * Joins the script, path, lap and overrides of a preview with the destination and format of an
 * export. Unlike a preview it has no max_points.
 */
#pragma once

// Replaying unsaved callback source and exporting what it emits.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-application/records/lap_queries/lap_references.hpp"
#include "kelvanor-application/records/telemetry/query_arguments.hpp"

namespace kelvanor::application::records::telemetry::script_exports {

struct ScriptExport {
    Uuid source{};
    std::optional<Uuid> snapshot{};
    // A ReferenceSource, whereas the reference of PreviewArguments is a plain Uuid, so one cannot
    // be assigned to the other.
    std::optional<lap_queries::ReferenceSource> reference{};
    std::string script{};
    std::optional<std::string> path{};
    std::optional<Uuid> lap{};
    std::map<std::string, script_queries::Binding, std::less<>> overrides{};
    std::string destination{};
    telemetry::ExportFormat format = telemetry::ExportFormat::csv;
    static const RecordSpec<ScriptExport>& spec();
};

}  // namespace kelvanor::application::records::telemetry::script_exports
