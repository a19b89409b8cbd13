/*
 * Declares math channels that exist for one request: a name chosen by the caller, a library script
 * and the inputs bound to it. The inputs are untagged values, so a number, a predefined channel
 * and a recorded channel are told apart by form alone. Other telemetry requests embed
 * MathDefinition in their `math` lists, so a change to its keys reaches all of them.
 */
#include "kelvanor-application/records/telemetry/math_definition.hpp"

namespace kelvanor::application::records::telemetry::math {

// `variant_of` has to match the `.name` of the MathArgument specification below.
const RecordSpec<PredefinedArgument>& PredefinedArgument::spec() {
    static const auto spec = declare_record<PredefinedArgument>(
        {.name = "Predefined",
         .identity = "kelvanor_application::telemetry::math::MathArgument::Predefined",
         .variant_of = "MathArgument"},
        {application::field<&PredefinedArgument::predefined, kinds::Text>("predefined")});
    return spec;
}

// The second key is `channel`, whereas a ChannelName in a query uses `name`, so an object copied
// from a channel list does not fit here.
const RecordSpec<ChannelArgument>& ChannelArgument::spec() {
    static const auto spec = declare_record<ChannelArgument>(
        {.name = "Channel",
         .identity = "kelvanor_application::telemetry::math::MathArgument::Channel",
         .variant_of = "MathArgument"},
        {application::field<&ChannelArgument::system, kinds::Text>("system"),
         application::field<&ChannelArgument::channel, kinds::Text>("channel")});
    return spec;
}

// The positions 0, 1 and 2 refer to Alternatives and have to follow its order.
// `{"predefined":"throttle"}` lands on 1 through its key, and a bare 0.5 on 0, which for a
// percentage means 50 percent. The description contains a non-ASCII dash, so saving the file in
// another encoding would alter the published text.
const UntaggedEnumSpec<MathArgument::Alternatives>& MathArgument::spec() {
    static const UntaggedEnumSpec<Alternatives> spec{
        .name = "MathArgument",
        .identity = "kelvanor_application::telemetry::math::MathArgument",
        .variants = {untagged_value<Alternatives, 0, kinds::F64>(),
                     untagged_struct<Alternatives, 1>(), untagged_struct<Alternatives, 2>()},
        .description =
            "A number in canonical units (m/s, bar, 0–1 for percentages), a predefined\n"
            "channel such as `{\"predefined\":\"throttle\"}`, or a recorded channel\n"
            "`{\"system\":\"Logger\",\"channel\":\"Brake Front\"}`."};
    return spec;
}

// As `name` is separate from `script`, one script can appear twice in a request under two names
// with different arguments. A name that equals a library script's hides that script for the
// request. `script_revision` pins the exact source; without it no comparison is asked for. An
// argument left out falls back to the default the script declares, so an empty map is valid input
// here.
const RecordSpec<MathDefinition>& MathDefinition::spec() {
    static const auto spec = declare_record<MathDefinition>(
        {.name = "MathDefinition",
         .identity = "kelvanor_application::telemetry::math::MathDefinition",
         .description = "A math channel for one request, named independently of its script."},
        {application::field<&MathDefinition::name, kinds::Text>(
             "name",
             {.description =
                  "Channel name in this request: select `{\"system\":\"math\",\"name\":<name>}`.\n"
                  "Takes precedence over a library script of the same name."}),
         application::field<&MathDefinition::script, kinds::Text>(
             "script",
             {.description =
                  "Library-relative path of a `kind = \"math\"` script from scripts.list."}),
         application::field<&MathDefinition::script_revision, kinds::Optional<kinds::Text>>(
             "script_revision", {.defaulted = true,
                                 .description = "Optional exact source revision from "
                                                "scripts.list/read; a mismatch is a conflict."}),
         application::field<&MathDefinition::arguments, kinds::Map<UntaggedEnum<MathArgument>>>(
             "arguments",
             {.defaulted = true,
              .description =
                  "Inputs by declared name. Omitted inputs use their declared defaults."})});
    return spec;
}

}  // namespace kelvanor::application::records::telemetry::math
