/*
 * Describes a math channel sent along with a request, as a script with its source text, modules,
 * input bindings and settings. The name, path and source are the members a sender has to give; the
 * rest are marked as defaulted. Because the source travels in the record itself, the path isn't
 * the only thing that says what to run.
 */
#include "kelvanor-application/records/worker/request_math_channel.hpp"

namespace kelvanor::application::records::worker {

const RecordSpec<MathSpec>& MathSpec::spec() {
    static const auto spec = declare_record<MathSpec>(
        {.name = "MathSpec", .identity = "kelvanor_analysis::MathSpec"},
        {application::field<&MathSpec::name, kinds::Text>(
             "name", {.description = "the math channel's name"}),
         application::field<&MathSpec::path, kinds::Text>("path",
                                                          {.description = "the script's path"}),
         application::field<&MathSpec::source, kinds::Text>("source",
                                                            {.description = "the script's source"}),
         application::field<&MathSpec::modules, scripting::ScriptModules>(
             "modules", {.defaulted = true, .description = "the modules the script may load"}),
         application::field<&MathSpec::overrides, InputBindings>(
             "overrides", {.defaulted = true, .description = "bindings of inputs by name"}),
         application::field<&MathSpec::settings, units::ScriptSettings>(
             "settings", {.defaulted = true, .description = "setting values by name"})});
    return spec;
}

}  // namespace kelvanor::application::records::worker
