/*
 * Describes two telemetry library types, channel names and event filters, as records used inside
 * worker queries. Their specs come from free functions because the types belong to the telemetry
 * namespace and not to this one. Both specs skip keys they don't know, so a sender may add members
 * without having the query refused.
 */
#include "kelvanor-application/records/worker/query_member_records.hpp"

namespace kelvanor::application::records::worker {

const RecordSpec<telemetry::ChannelName>& query_channel_name_spec() {
    using telemetry::ChannelName;
    // A channel is identified by the pair, not by name alone: two systems may each have a channel
    // of the same name.
    static const auto spec = declare_record<ChannelName>(
        {.name = "ChannelName",
         .identity = "kelvanor_analysis::ChannelName",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&ChannelName::system, kinds::Text>(
             "system", {.description = "the recording system that names the channel"}),
         application::field<&ChannelName::name, kinds::Text>(
             "name", {.description = "the channel's name in that system"})});
    return spec;
}

const RecordSpec<telemetry::EventFilter>& query_event_filter_spec() {
    using telemetry::EventFilter;
    // The bounds and the unit are optional, so a filter can limit the value on one side only, such
    // as a min_value of 5 with no max_value.
    static const auto spec = declare_record<EventFilter>(
        {.name = "EventFilter",
         .identity = "kelvanor_analysis::EventFilter",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&EventFilter::types, kinds::List<kinds::Text>>(
             "types", {.description = "event types that match"}),
         application::field<&EventFilter::text, kinds::Text>(
             "text", {.description = "text that an event's type or text is matched against"}),
         application::field<&EventFilter::min_value, kinds::Optional<kinds::F64>>(
             "min_value", {.description = "lower bound of the event's value"}),
         application::field<&EventFilter::max_value, kinds::Optional<kinds::F64>>(
             "max_value", {.description = "upper bound of the event's value"}),
         application::field<&EventFilter::unit, kinds::Optional<kinds::Text>>(
             "unit", {.description = "unit that the event's value must carry"})});
    return spec;
}

}  // namespace kelvanor::application::records::worker
