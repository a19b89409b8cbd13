/*
 * Resolves the declared channel inputs of a script against an outing, in declaration order,
 * leaving other inputs out.
 */
#include "kelvanor-analysis-core/scripts/declared_inputs.hpp"

namespace kelvanor::analysis {

namespace ts = telemetry::scripting;

std::vector<ts::ResolvedChannelInput> resolve_declared_inputs(const ts::ScriptMeta& declaration,
                                                              const ts::ScriptArgs& arguments,
                                                              const ts::OutingView& outing,
                                                              bool reference_available) {
    std::vector<ts::ResolvedChannelInput> resolutions;
    resolutions.reserve(4);
    for (const ts::ScriptInputDecl& input : declaration.inputs) {
        if (!input.is_channel()) {
            continue;
        }
        const auto argument = arguments.find(input.name);
        // An input with no argument is passed on as null instead of being skipped, so the result
        // holds one resolution for each declared channel input, bound or not.
        const ts::Channel* bound =
            argument == arguments.end() ? nullptr : argument->second.channel();
        resolutions.push_back(ts::resolve_channel_input(input, bound, outing, reference_available));
    }
    return resolutions;
}

}  // namespace kelvanor::analysis
