#include "kelvanor-application/records/telemetry/resample_export_arguments.hpp"

namespace kelvanor::application::records::telemetry {

const RecordSpec<ResampledArguments>& ResampledArguments::spec() {
    static const auto spec = declare_record<ResampledArguments>(
        {.name = "ResampledArguments",
         .identity = "kelvanor_application::telemetry::ResampledArguments"},
        {application::field<&ResampledArguments::source, kinds::UuidText>(
             "source", {.description = "the outing"}),
         application::field<&ResampledArguments::snapshot, kinds::Optional<kinds::UuidText>>(
             "snapshot", {.description = "the pinned snapshot"}),
         application::field<&ResampledArguments::start, kinds::F64>(
             "start", {.description = "time of the first grid point, in seconds"}),
         application::field<&ResampledArguments::step, kinds::F64>(
             "step", {.description = "distance between grid points, in seconds"}),
         application::field<&ResampledArguments::count, kinds::Usize>(
             "count", {.description = "number of grid points"}),
         application::field<&ResampledArguments::interpolation, UnitEnum<Interpolation>>(
             "interpolation",
             {.description = "`linear` (native sparse interpolation) or `previous` (the exact "
                             "preceding recorded row; needed for discrete channels)"}),
         application::field<&ResampledArguments::channels, kinds::List<Record<ChannelName>>>(
             "channels", {.description = "channels to sample"}),
         application::field<&ResampledArguments::math, kinds::List<Record<math::MathDefinition>>>(
             "math", {.defaulted = true,
                      .description = "Math channels defined for this request, selected as "
                                     "{\"system\":\"math\",\"name\":...}."})});
    return spec;
}

const RecordSpec<ExportArguments>& ExportArguments::spec() {
    static const auto spec = declare_record<ExportArguments>(
        {.name = "ExportArguments", .identity = "kelvanor_application::telemetry::ExportArguments"},
        {application::field<&ExportArguments::source, kinds::UuidText>(
             "source", {.description = "the outing"}),
         application::field<&ExportArguments::snapshot, kinds::Optional<kinds::UuidText>>(
             "snapshot", {.description = "the pinned snapshot"}),
         application::field<&ExportArguments::destination, kinds::Text>(
             "destination",
             {.description =
                  "Absolute destination for a new ZIP containing channels and provenance."}),
         application::field<&ExportArguments::format, UnitEnum<ExportFormat>>(
             "format", {.description = "format of the data files inside the ZIP"}),
         application::field<&ExportArguments::offset, kinds::Usize>(
             "offset", {.description = "first recorded sample row of the exported range"}),
         application::field<&ExportArguments::count, kinds::Usize>(
             "count", {.description = "number of recorded sample rows exported"}),
         application::field<&ExportArguments::channels, kinds::List<Record<ChannelName>>>(
             "channels", {.description = "channels to export"}),
         application::field<&ExportArguments::math, kinds::List<Record<math::MathDefinition>>>(
             "math", {.defaulted = true,
                      .description = "Math channels defined for this request, selected as "
                                     "{\"system\":\"math\",\"name\":...}."})});
    return spec;
}

const RecordSpec<PreviewArguments>& PreviewArguments::spec() {
    static const auto spec = declare_record<PreviewArguments>(
        {.name = "PreviewArguments",
         .identity = "kelvanor_application::telemetry::PreviewArguments"},
        {application::field<&PreviewArguments::source, kinds::UuidText>(
             "source", {.description = "the outing"}),
         application::field<&PreviewArguments::snapshot, kinds::Optional<kinds::UuidText>>(
             "snapshot", {.description = "the pinned snapshot"}),
         application::field<&PreviewArguments::script, kinds::Text>(
             "script",
             {.description = "the unsaved callback source; the script library is not changed"}),
         application::field<&PreviewArguments::path, kinds::Optional<kinds::Text>>(
             "path", {.defaulted = true,
                      .description =
                          "Library-relative path of the script; its `require` calls resolve from\n"
                          "there against the script library."}),
         application::field<&PreviewArguments::lap, kinds::Optional<kinds::UuidText>>(
             "lap", {.description = "the lap to preview against; no value: the whole outing"}),
         application::field<&PreviewArguments::reference, kinds::Optional<kinds::UuidText>>(
             "reference", {.description = "an optional reference lap"}),
         application::field<&PreviewArguments::overrides,
                            kinds::Map<UntaggedEnum<script_queries::Binding>>>(
             "overrides",
             {.description =
                  "explicit inputs of the script by input name, replacing the resolved defaults"}),
         application::field<&PreviewArguments::max_points, kinds::Usize>(
             "max_points", {.description = "bound on the points of the returned curve"})});
    return spec;
}

}  // namespace kelvanor::application::records::telemetry
