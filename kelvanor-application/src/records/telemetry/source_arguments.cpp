#include "kelvanor-application/records/telemetry/source_arguments.hpp"

namespace kelvanor::application::records::telemetry {

const RecordSpec<SourceArguments>& SourceArguments::spec() {
    static const auto spec = declare_record<SourceArguments>(
        {.name = "SourceArguments", .identity = "kelvanor_application::telemetry::SourceArguments"},
        {application::field<&SourceArguments::source, kinds::UuidText>(
             "source", {.description = "the outing"}),
         application::field<&SourceArguments::snapshot, kinds::Optional<kinds::UuidText>>(
             "snapshot", {.description = "the pinned snapshot"})});
    return spec;
}

const RecordSpec<AggregateArguments>& AggregateArguments::spec() {
    static const auto spec = declare_record<AggregateArguments>(
        {.name = "AggregateArguments",
         .identity = "kelvanor_application::telemetry::AggregateArguments"},
        {application::field<&AggregateArguments::source, kinds::UuidText>(
             "source", {.description = "the outing"}),
         application::field<&AggregateArguments::snapshot, kinds::Optional<kinds::UuidText>>(
             "snapshot", {.description = "the pinned snapshot"}),
         application::field<&AggregateArguments::offset, kinds::Usize>(
             "offset", {.description = "first recorded sample row of the range to summarise"}),
         application::field<&AggregateArguments::count, kinds::Usize>(
             "count", {.description = "number of recorded sample rows in the range"}),
         application::field<&AggregateArguments::channels, kinds::List<Record<ChannelName>>>(
             "channels", {.description = "the channels to summarise (system and name)"}),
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
