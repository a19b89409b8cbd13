/*
 * Declares the arguments that name a source, optionally pinned to a snapshot, and those of an
 * aggregate request over such a source. Both specs are made on first use and then shared by
 * reference.
 */
#include "kelvanor-application/records/telemetry/source_arguments.hpp"

namespace kelvanor::application::records::telemetry {

// This is the smallest request on a source; the aggregate request below begins with the same two
// members but declares them afresh, so a change to one has to be repeated in the other.
const RecordSpec<SourceArguments>& SourceArguments::spec() {
    static const auto spec = declare_record<SourceArguments>(
        {.name = "SourceArguments", .identity = "kelvanor_application::telemetry::SourceArguments"},
        {application::field<&SourceArguments::source, kinds::UuidText>("source"),
         application::field<&SourceArguments::snapshot, kinds::Optional<kinds::UuidText>>(
             "snapshot")});
    return spec;
}

// An aggregation is either a plain name or an object with a script path, and the untagged kind
// tells them apart by shape alone. In the text, a question mark after a member marks it as one
// that may be left out, so {"script": "a.lua"} is a complete entry.
const RecordSpec<AggregateArguments>& AggregateArguments::spec() {
    static const auto spec = declare_record<AggregateArguments>(
        {.name = "AggregateArguments",
         .identity = "kelvanor_application::telemetry::AggregateArguments"},
        {application::field<&AggregateArguments::source, kinds::UuidText>("source"),
         application::field<&AggregateArguments::snapshot, kinds::Optional<kinds::UuidText>>(
             "snapshot"),
         application::field<&AggregateArguments::offset, kinds::Usize>("offset"),
         application::field<&AggregateArguments::count, kinds::Usize>("count"),
         application::field<&AggregateArguments::channels, kinds::List<Record<ChannelName>>>(
             "channels"),
         application::field<&AggregateArguments::aggregations,
                            kinds::List<UntaggedEnum<AggregationArgument>>>(
             "aggregations",
             {.description = "Built-in names, or `{\"script\": \"<library path>\", "
                             "\"script_revision\"?, \"arguments\"?: {name: number}}`\n"
                             "for an aggregation script."}),
         application::field<&AggregateArguments::math, kinds::List<Record<math::MathDefinition>>>(
             "math", {.defaulted = true,
                      .description = "Math channels defined for this request, selected as "
                                     "{\"system\":\"math\",\"name\":...}."})});
    return spec;
}

}  // namespace kelvanor::application::records::telemetry
