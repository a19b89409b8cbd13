#include "kelvanor-application/records/telemetry/script_export.hpp"

namespace kelvanor::application::records::telemetry::script_exports {

const RecordSpec<ScriptExport>& ScriptExport::spec() {
    static const auto spec = declare_record<ScriptExport>(
        {.name = "ScriptExport",
         .identity = "kelvanor_application::telemetry::script_exports::ScriptExport"},
        {application::field<&ScriptExport::source, kinds::UuidText>("source",
                                                                    {.description = "the outing"}),
         application::field<&ScriptExport::snapshot, kinds::Optional<kinds::UuidText>>(
             "snapshot", {.description = "the pinned snapshot"}),
         application::field<&ScriptExport::reference,
                            kinds::Optional<Record<lap_queries::ReferenceSource>>>(
             "reference",
             {.description = "an optional sealed reference lap from any loaded outing"}),
         application::field<&ScriptExport::script, kinds::Text>(
             "script",
             {.description =
                  "Unsaved callback source is accepted without changing the script library."}),
         application::field<&ScriptExport::path, kinds::Optional<kinds::Text>>(
             "path", {.defaulted = true,
                      .description =
                          "Library-relative path of the script; its `require` calls resolve from\n"
                          "there against the script library."}),
         application::field<&ScriptExport::lap, kinds::Optional<kinds::UuidText>>(
             "lap", {.description =
                         "lap output filter: only that lap's outputs are exported; no value: all"}),
         application::field<&ScriptExport::overrides,
                            kinds::Map<UntaggedEnum<script_queries::Binding>>>(
             "overrides", {.defaulted = true, .description = "explicit inputs by name"}),
         application::field<&ScriptExport::destination, kinds::Text>(
             "destination", {.description = "absolute path of the new ZIP file"}),
         application::field<&ScriptExport::format, UnitEnum<telemetry::ExportFormat>>(
             "format", {.description = "format of the data files inside the ZIP"})});
    return spec;
}

}  // namespace kelvanor::application::records::telemetry::script_exports
