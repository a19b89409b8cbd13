/*
 * Declares the arguments for reading lap channels, exporting them, exporting them against a
 * reference, and evaluating a snippet over a selection. The four records share a `source`, an
 * optional `snapshot` and a defaulted `math` list, and differ mainly in how wide their `selection`
 * is. The two exports add a destination and a format. A math channel defined in a request is
 * picked by its name under the system "math", so definition and selection have to agree on that
 * name.
 */
#include "kelvanor-application/records/telemetry/lap_channel_arguments.hpp"

namespace kelvanor::application::records::telemetry {

// `selection` is a plain record, so it carries no tag and has a single form, lap channels.
const RecordSpec<LapChannelArguments>& LapChannelArguments::spec() {
    static const auto spec = declare_record<LapChannelArguments>(
        {.name = "LapChannelArguments",
         .identity = "kelvanor_application::telemetry::LapChannelArguments"},
        {application::field<&LapChannelArguments::source, kinds::UuidText>("source"),
         application::field<&LapChannelArguments::snapshot, kinds::Optional<kinds::UuidText>>(
             "snapshot"),
         application::field<&LapChannelArguments::selection, Record<lap_queries::Channels>>(
             "selection"),
         application::field<&LapChannelArguments::math, kinds::List<Record<math::MathDefinition>>>(
             "math", {.defaulted = true,
                      .description = "Math channels defined for this request, selected as "
                                     "{\"system\":\"math\",\"name\":...}."})});
    return spec;
}

// Takes the same selection as LapChannelArguments, so a selection used for reading can be reused
// for an export. The destination must be an absolute path for a new ZIP, and `format` sets what
// the samples are written as, "csv" or "json".
const RecordSpec<LapExportArguments>& LapExportArguments::spec() {
    static const auto spec = declare_record<LapExportArguments>(
        {.name = "LapExportArguments",
         .identity = "kelvanor_application::telemetry::LapExportArguments"},
        {application::field<&LapExportArguments::source, kinds::UuidText>("source"),
         application::field<&LapExportArguments::snapshot, kinds::Optional<kinds::UuidText>>(
             "snapshot"),
         application::field<&LapExportArguments::destination, kinds::Text>(
             "destination", {.description = "Absolute destination for a new ZIP containing "
                                            "calculated samples and provenance."}),
         application::field<&LapExportArguments::format, UnitEnum<ExportFormat>>("format"),
         application::field<&LapExportArguments::selection, Record<lap_queries::Channels>>(
             "selection"),
         application::field<&LapExportArguments::math, kinds::List<Record<math::MathDefinition>>>(
             "math", {.defaulted = true,
                      .description = "Math channels defined for this request, selected as "
                                     "{\"system\":\"math\",\"name\":...}."})});
    return spec;
}

// `selection` is a tagged enumeration although only its channels form is supported, so a value can
// fit this spec and still be unusable for the export; that limit has to be checked when the
// command runs. `reference` is a second source beside the target named by `source`, and the math
// channels belong to the target, not to the reference. Existing files are to be preserved, so
// writing must not replace one.
const RecordSpec<ReferencedExportArguments>& ReferencedExportArguments::spec() {
    static const auto spec = declare_record<ReferencedExportArguments>(
        {.name = "ReferencedExportArguments",
         .identity = "kelvanor_application::telemetry::ReferencedExportArguments"},
        {application::field<&ReferencedExportArguments::source, kinds::UuidText>("source"),
         application::field<&ReferencedExportArguments::snapshot, kinds::Optional<kinds::UuidText>>(
             "snapshot"),
         application::field<&ReferencedExportArguments::reference,
                            Record<lap_queries::ReferenceSource>>("reference"),
         application::field<&ReferencedExportArguments::destination, kinds::Text>(
             "destination",
             {.description =
                  "Absolute path for a new CSV/JSON ZIP; existing files are preserved."}),
         application::field<&ReferencedExportArguments::format, UnitEnum<ExportFormat>>("format"),
         application::field<&ReferencedExportArguments::selection,
                            TaggedEnum<lap_queries::ReferencedSelection>>(
             "selection",
             {.description = "Only the channels selection is supported for this export."}),
         application::field<&ReferencedExportArguments::math,
                            kinds::List<Record<math::MathDefinition>>>(
             "math", {.defaulted = true,
                      .description = "Math channels of the target, selected as "
                                     "{\"system\":\"math\",\"name\":...}."})});
    return spec;
}

// Here `selection` is tagged and, unlike in ReferencedExportArguments, carries no note that limits
// its forms. `snippet` is the text to evaluate itself, whereas a math definition refers to a
// script by its library path.
const RecordSpec<EvaluateArguments>& EvaluateArguments::spec() {
    static const auto spec = declare_record<EvaluateArguments>(
        {.name = "EvaluateArguments",
         .identity = "kelvanor_application::telemetry::EvaluateArguments"},
        {application::field<&EvaluateArguments::source, kinds::UuidText>("source"),
         application::field<&EvaluateArguments::snapshot, kinds::Optional<kinds::UuidText>>(
             "snapshot"),
         application::field<&EvaluateArguments::selection, TaggedEnum<Selection>>("selection"),
         application::field<&EvaluateArguments::snippet, kinds::Text>("snippet"),
         application::field<&EvaluateArguments::math, kinds::List<Record<math::MathDefinition>>>(
             "math", {.defaulted = true,
                      .description = "Math channels defined for this request, selected as "
                                     "{\"system\":\"math\",\"name\":...}."})});
    return spec;
}

}  // namespace kelvanor::application::records::telemetry
