/*
 * Declares the JSON forms a script input can be bound to: a number, a recorded channel or a
 * predefined channel name. Each form is a record of its own with a single, distinct key, and
 * Binding joins the three as an untagged enum. With no tag in the JSON to name the variant, the
 * keys are what tells the forms apart, so they have to stay different from one another.
 */
#include "kelvanor-application/records/script_queries/bindings.hpp"

namespace kelvanor::application::records::script_queries {

const RecordSpec<RecordedChannel>& RecordedChannel::spec() {
    static const auto spec = declare_record<RecordedChannel>(
        {.name = "RecordedChannel",
         .identity = "kelvanor_application::script_queries::RecordedChannel"},
        {application::field<&RecordedChannel::system, kinds::Text>(
             "system", {.description = "the recording system of the channel"}),
         application::field<&RecordedChannel::name, kinds::Text>(
             "name", {.description = "the exact recorded channel name"})});
    return spec;
}

const RecordSpec<NumberBinding>& NumberBinding::spec() {
    static const auto spec = declare_record<NumberBinding>(
        {.name = "Number",
         .identity = "kelvanor_application::script_queries::Binding::Number",
         .variant_of = "Binding"},
        {application::field<&NumberBinding::number, kinds::F64>("number")});
    return spec;
}

// The channel is a nested record, giving {"channel": {"system": "...", "name": "..."}}.
// Aggregation arguments use a flat form instead, with "system" and "channel" side by side.
const RecordSpec<ChannelBinding>& ChannelBinding::spec() {
    static const auto spec = declare_record<ChannelBinding>(
        {.name = "Channel",
         .identity = "kelvanor_application::script_queries::Binding::Channel",
         .variant_of = "Binding"},
        {application::field<&ChannelBinding::channel, Record<RecordedChannel>>("channel")});
    return spec;
}

const RecordSpec<PredefinedBinding>& PredefinedBinding::spec() {
    static const auto spec = declare_record<PredefinedBinding>(
        {.name = "Predefined",
         .identity = "kelvanor_application::script_queries::Binding::Predefined",
         .variant_of = "Binding"},
        {application::field<&PredefinedBinding::predefined, kinds::Text>("predefined")});
    return spec;
}

// The number given to untagged_struct is a position in Alternatives, so reordering that type
// changes which record an entry here refers to.
const UntaggedEnumSpec<Binding::Alternatives>& Binding::spec() {
    static const UntaggedEnumSpec<Alternatives> spec{
        .name = "Binding",
        .identity = "kelvanor_application::script_queries::Binding",
        .variants = {untagged_struct<Alternatives, 0>(), untagged_struct<Alternatives, 1>(),
                     untagged_struct<Alternatives, 2>()}};
    return spec;
}

}  // namespace kelvanor::application::records::script_queries
