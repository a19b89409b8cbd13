/*
 * Declares the arguments of three telemetry requests: resampling channels, exporting them to a
 * ZIP, and previewing a script. The three share a pattern: a source UUID, an optional snapshot
 * UUID, then the members of the request itself. The quoted names are what callers write, while the
 * member pointers say where the values land, so renaming a C++ member leaves the request format
 * alone. Each spec is a function-local static, built on first use and shared from then on.
 */
#include "kelvanor-application/records/telemetry/resample_export_arguments.hpp"

namespace kelvanor::application::records::telemetry {

// The grid is given by start, step and count, with count a whole number and the other two floating
// point. A math channel takes two entries: its definition goes in math, and channels then selects
// it with the system "math" and its name. Requests without such channels can leave math out, since
// it is defaulted.
const RecordSpec<ResampledArguments>& ResampledArguments::spec() {
    static const auto spec = declare_record<ResampledArguments>(
        {.name = "ResampledArguments",
         .identity = "kelvanor_application::telemetry::ResampledArguments"},
        {application::field<&ResampledArguments::source, kinds::UuidText>("source"),
         application::field<&ResampledArguments::snapshot, kinds::Optional<kinds::UuidText>>(
             "snapshot"),
         application::field<&ResampledArguments::start, kinds::F64>("start"),
         application::field<&ResampledArguments::step, kinds::F64>("step"),
         application::field<&ResampledArguments::count, kinds::Usize>("count"),
         application::field<&ResampledArguments::interpolation, UnitEnum<Interpolation>>(
             "interpolation"),
         application::field<&ResampledArguments::channels, kinds::List<Record<ChannelName>>>(
             "channels"),
         application::field<&ResampledArguments::math, kinds::List<Record<math::MathDefinition>>>(
             "math", {.defaulted = true,
                      .description = "Math channels defined for this request, selected as "
                                     "{\"system\":\"math\",\"name\":...}."})});
    return spec;
}

// Unlike the resampled request, the rows are picked by a whole-number offset and count, so no
// interpolation is asked for. The math member works the same way in both, and its text is repeated
// word for word, so a change to one belongs in the other too.
const RecordSpec<ExportArguments>& ExportArguments::spec() {
    static const auto spec = declare_record<ExportArguments>(
        {.name = "ExportArguments", .identity = "kelvanor_application::telemetry::ExportArguments"},
        {application::field<&ExportArguments::source, kinds::UuidText>("source"),
         application::field<&ExportArguments::snapshot, kinds::Optional<kinds::UuidText>>(
             "snapshot"),
         application::field<&ExportArguments::destination, kinds::Text>(
             "destination",
             {.description =
                  "Absolute destination for a new ZIP containing channels and provenance."}),
         application::field<&ExportArguments::format, UnitEnum<ExportFormat>>("format"),
         application::field<&ExportArguments::offset, kinds::Usize>("offset"),
         application::field<&ExportArguments::count, kinds::Usize>("count"),
         application::field<&ExportArguments::channels, kinds::List<Record<ChannelName>>>(
             "channels"),
         application::field<&ExportArguments::math, kinds::List<Record<math::MathDefinition>>>(
             "math", {.defaulted = true,
                      .description = "Math channels defined for this request, selected as "
                                     "{\"system\":\"math\",\"name\":...}."})});
    return spec;
}

// The script travels as text, and path only tells where its `require` calls start to resolve,
// which is why path may be missing. The overrides values are untagged: a binding carries no member
// naming its kind and is recognised by its own shape.
const RecordSpec<PreviewArguments>& PreviewArguments::spec() {
    static const auto spec = declare_record<PreviewArguments>(
        {.name = "PreviewArguments",
         .identity = "kelvanor_application::telemetry::PreviewArguments"},
        {application::field<&PreviewArguments::source, kinds::UuidText>("source"),
         application::field<&PreviewArguments::snapshot, kinds::Optional<kinds::UuidText>>(
             "snapshot"),
         application::field<&PreviewArguments::script, kinds::Text>("script"),
         application::field<&PreviewArguments::path, kinds::Optional<kinds::Text>>(
             "path", {.defaulted = true,
                      .description =
                          "Library-relative path of the script; its `require` calls resolve from\n"
                          "there against the script library."}),
         application::field<&PreviewArguments::lap, kinds::Optional<kinds::UuidText>>("lap"),
         application::field<&PreviewArguments::reference, kinds::Optional<kinds::UuidText>>(
             "reference"),
         application::field<&PreviewArguments::overrides,
                            kinds::Map<UntaggedEnum<script_queries::Binding>>>("overrides"),
         application::field<&PreviewArguments::max_points, kinds::Usize>("max_points")});
    return spec;
}

}  // namespace kelvanor::application::records::telemetry
