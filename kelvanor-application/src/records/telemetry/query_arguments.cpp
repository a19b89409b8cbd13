#include "kelvanor-application/records/telemetry/query_arguments.hpp"

namespace kelvanor::application::records::telemetry {

const RecordSpec<ChannelName>& ChannelName::spec() {
    static const auto spec = declare_record<ChannelName>(
        {.name = "ChannelName", .identity = "kelvanor_application::telemetry::ChannelName"},
        {application::field<&ChannelName::system, kinds::Text>(
             "system",
             {.description = "the recording system that names the channel, exactly as the channel "
                             "catalog reports it; `math` for a math channel"}),
         application::field<&ChannelName::name, kinds::Text>(
             "name",
             {.description =
                  "the channel's exact name within that system; for a math channel the script's "
                  "name, its library path, or \"Name (path)\" where names are shared"})});
    return spec;
}

const RecordSpec<RawArguments>& RawArguments::spec() {
    static const auto spec = declare_record<RawArguments>(
        {.name = "RawArguments", .identity = "kelvanor_application::telemetry::RawArguments"},
        {application::field<&RawArguments::source, kinds::UuidText>("source",
                                                                    {.description = "the outing"}),
         application::field<&RawArguments::snapshot, kinds::Optional<kinds::UuidText>>(
             "snapshot", {.description = "the pinned snapshot"}),
         application::field<&RawArguments::offset, kinds::Usize>(
             "offset", {.description = "index of the first recorded row to return"}),
         application::field<&RawArguments::limit, kinds::Usize>(
             "limit", {.description = "number of rows to return from `offset`"}),
         application::field<&RawArguments::channels, kinds::List<Record<ChannelName>>>(
             "channels", {.description = "the channels to read"}),
         application::field<&RawArguments::math, kinds::List<Record<math::MathDefinition>>>(
             "math", {.defaulted = true,
                      .description = "Math channels defined for this request, selected as "
                                     "{\"system\":\"math\",\"name\":...}."})});
    return spec;
}

const RecordSpec<PlotArguments>& PlotArguments::spec() {
    static const auto spec = declare_record<PlotArguments>(
        {.name = "PlotArguments", .identity = "kelvanor_application::telemetry::PlotArguments"},
        {application::field<&PlotArguments::source, kinds::UuidText>("source",
                                                                     {.description = "the outing"}),
         application::field<&PlotArguments::snapshot, kinds::Optional<kinds::UuidText>>(
             "snapshot", {.description = "the pinned snapshot"}),
         application::field<&PlotArguments::offset, kinds::Usize>(
             "offset", {.description = "index of the first input row"}),
         application::field<&PlotArguments::count, kinds::Usize>(
             "count", {.description = "number of input rows from `offset`"}),
         application::field<&PlotArguments::max_points, kinds::Usize>(
             "max_points", {.description = "the most output points to return per channel"}),
         application::field<&PlotArguments::channels, kinds::List<Record<ChannelName>>>(
             "channels", {.description = "the channels to sample"}),
         application::field<&PlotArguments::math, kinds::List<Record<math::MathDefinition>>>(
             "math", {.defaulted = true,
                      .description = "Math channels defined for this request, selected as "
                                     "{\"system\":\"math\",\"name\":...}."})});
    return spec;
}

const RecordSpec<LapArguments>& LapArguments::spec() {
    static const auto spec = declare_record<LapArguments>(
        {.name = "LapArguments", .identity = "kelvanor_application::telemetry::LapArguments"},
        {application::field<&LapArguments::source, kinds::UuidText>("source",
                                                                    {.description = "the outing"}),
         application::field<&LapArguments::snapshot, kinds::Optional<kinds::UuidText>>(
             "snapshot", {.description = "the pinned snapshot"}),
         application::field<&LapArguments::offset, kinds::Usize>(
             "offset", {.description = "index of the first lap of the page"}),
         application::field<&LapArguments::limit, kinds::Usize>(
             "limit", {.description = "number of laps in the page"}),
         application::field<&LapArguments::sectors, kinds::Bool>(
             "sectors", {.description = "`true` also returns each lap's sector times"})});
    return spec;
}

const RecordSpec<EventFilter>& EventFilter::spec() {
    static const auto spec = declare_record<EventFilter>(
        {.name = "EventFilter", .identity = "kelvanor_application::telemetry::EventFilter"},
        {application::field<&EventFilter::types, kinds::List<kinds::Text>>(
             "types", {.description = "event types that match"}),
         application::field<&EventFilter::text, kinds::Text>(
             "text", {.description = "text that an event's text is matched against"}),
         application::field<&EventFilter::min_value, kinds::Optional<kinds::F64>>(
             "min_value", {.description = "lower bound of the event's value"}),
         application::field<&EventFilter::max_value, kinds::Optional<kinds::F64>>(
             "max_value", {.description = "upper bound of the event's value"}),
         application::field<&EventFilter::unit, kinds::Optional<kinds::Text>>(
             "unit", {.description = "unit that the event's value must carry"})});
    return spec;
}

const UnitEnumSpec& unit_enum_spec(ExportFormat) {
    static const UnitEnumSpec spec{.name = "ExportFormat",
                                   .identity = "kelvanor_application::telemetry::ExportFormat",
                                   .names = {"csv", "json"}};
    return spec;
}

}  // namespace kelvanor::application::records::telemetry
