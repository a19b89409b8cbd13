#include "kelvanor-application/records/telemetry/lap_channel_arguments.hpp"

namespace kelvanor::application::records::telemetry {

const RecordSpec<LapChannelArguments>& LapChannelArguments::spec() {
    static const auto spec = declare_record<LapChannelArguments>(
        {.name = "LapChannelArguments",
         .identity = "kelvanor_application::telemetry::LapChannelArguments"},
        {application::field<&LapChannelArguments::source, kinds::UuidText>(
             "source", {.description = "the outing"}),
         application::field<&LapChannelArguments::snapshot, kinds::Optional<kinds::UuidText>>(
             "snapshot", {.description = "the pinned snapshot"}),
         application::field<&LapChannelArguments::selection, Record<lap_queries::Channels>>(
             "selection",
             {.description = "laps, reference, channels, axis, offset and limit of the query"}),
         application::field<&LapChannelArguments::math, kinds::List<Record<math::MathDefinition>>>(
             "math", {.defaulted = true, .description = "math channels of this request"})});
    return spec;
}

const RecordSpec<LapExportArguments>& LapExportArguments::spec() {
    static const auto spec = declare_record<LapExportArguments>(
        {.name = "LapExportArguments",
         .identity = "kelvanor_application::telemetry::LapExportArguments"},
        {application::field<&LapExportArguments::source, kinds::UuidText>(
             "source", {.description = "the outing"}),
         application::field<&LapExportArguments::snapshot, kinds::Optional<kinds::UuidText>>(
             "snapshot", {.description = "the pinned snapshot"}),
         application::field<&LapExportArguments::destination, kinds::Text>(
             "destination",
             {.description = "absolute path of the new ZIP archive (CSV or JSON files inside) that "
                             "the export writes; existing files are preserved"}),
         application::field<&LapExportArguments::format, UnitEnum<ExportFormat>>(
             "format", {.description = "\"csv\" or \"json\""}),
         application::field<&LapExportArguments::selection, Record<lap_queries::Channels>>(
             "selection",
             {.description = "laps, reference, channels, axis, offset and limit to export"}),
         application::field<&LapExportArguments::math, kinds::List<Record<math::MathDefinition>>>(
             "math", {.defaulted = true, .description = "math channels of this request"})});
    return spec;
}

const RecordSpec<ReferencedExportArguments>& ReferencedExportArguments::spec() {
    static const auto spec = declare_record<ReferencedExportArguments>(
        {.name = "ReferencedExportArguments",
         .identity = "kelvanor_application::telemetry::ReferencedExportArguments"},
        {application::field<&ReferencedExportArguments::source, kinds::UuidText>(
             "source", {.description = "the target outing"}),
         application::field<&ReferencedExportArguments::snapshot, kinds::Optional<kinds::UuidText>>(
             "snapshot", {.description = "the pinned snapshot of the target outing"}),
         application::field<&ReferencedExportArguments::reference,
                            Record<lap_queries::ReferenceSource>>(
             "reference",
             {.description =
                  "the reference lap: its outing, that outing's optional snapshot and the lap"}),
         application::field<&ReferencedExportArguments::destination, kinds::Text>(
             "destination",
             {.description = "absolute path of the new ZIP archive; existing files are preserved"}),
         application::field<&ReferencedExportArguments::format, UnitEnum<ExportFormat>>(
             "format", {.description = "\"csv\" or \"json\""}),
         application::field<&ReferencedExportArguments::selection,
                            TaggedEnum<lap_queries::ReferencedSelection>>(
             "selection",
             {.description =
                  "what is exported against the reference; internally tagged by `query`"}),
         application::field<&ReferencedExportArguments::math,
                            kinds::List<Record<math::MathDefinition>>>(
             "math", {.defaulted = true, .description = "math channels of the target"})});
    return spec;
}

const RecordSpec<EvaluateArguments>& EvaluateArguments::spec() {
    static const auto spec = declare_record<EvaluateArguments>(
        {.name = "EvaluateArguments",
         .identity = "kelvanor_application::telemetry::EvaluateArguments"},
        {application::field<&EvaluateArguments::source, kinds::UuidText>(
             "source", {.description = "the outing"}),
         application::field<&EvaluateArguments::snapshot, kinds::Optional<kinds::UuidText>>(
             "snapshot", {.description = "the pinned snapshot"}),
         application::field<&EvaluateArguments::selection, TaggedEnum<Selection>>(
             "selection",
             {.description =
                  "the part of the outing that the query sees; internally tagged by `query`"}),
         application::field<&EvaluateArguments::snippet, kinds::Text>(
             "snippet", {.description = "the Luau text of the one-shot, read-only query, evaluated "
                                        "against the selection"}),
         application::field<&EvaluateArguments::math, kinds::List<Record<math::MathDefinition>>>(
             "math", {.defaulted = true, .description = "math channels of this request"})});
    return spec;
}

}  // namespace kelvanor::application::records::telemetry
