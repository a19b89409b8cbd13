/*
 * Declares the request that runs a script over a source and writes the result to a destination in
 * a chosen export format. It joins the script members of a preview with the destination and format
 * of a channel export, and its spec is built once and shared.
 */
#include "kelvanor-application/records/telemetry/script_export.hpp"

namespace kelvanor::application::records::telemetry::script_exports {

// Two members differ from PreviewArguments although their names match. Here reference is a whole
// ReferenceSource record instead of a bare UUID, and overrides is defaulted, so a request that
// overrides nothing can leave it out. Code that turns one request into the other has to convert
// reference.
const RecordSpec<ScriptExport>& ScriptExport::spec() {
    static const auto spec = declare_record<ScriptExport>(
        {.name = "ScriptExport",
         .identity = "kelvanor_application::telemetry::script_exports::ScriptExport"},
        // The published schema describes the script's source and path only.
        {application::field<&ScriptExport::source, kinds::UuidText>("source"),
         application::field<&ScriptExport::snapshot, kinds::Optional<kinds::UuidText>>("snapshot"),
         application::field<&ScriptExport::reference,
                            kinds::Optional<Record<lap_queries::ReferenceSource>>>("reference"),
         application::field<&ScriptExport::script, kinds::Text>(
             "script",
             {.description =
                  "Unsaved callback source is accepted without changing the script library."}),
         application::field<&ScriptExport::path, kinds::Optional<kinds::Text>>(
             "path", {.defaulted = true,
                      .description =
                          "Library-relative path of the script; its `require` calls resolve from\n"
                          "there against the script library."}),
         application::field<&ScriptExport::lap, kinds::Optional<kinds::UuidText>>("lap"),
         application::field<&ScriptExport::overrides,
                            kinds::Map<UntaggedEnum<script_queries::Binding>>>("overrides",
                                                                               {.defaulted = true}),
         application::field<&ScriptExport::destination, kinds::Text>("destination"),
         application::field<&ScriptExport::format, UnitEnum<telemetry::ExportFormat>>("format")});
    return spec;
}

}  // namespace kelvanor::application::records::telemetry::script_exports
