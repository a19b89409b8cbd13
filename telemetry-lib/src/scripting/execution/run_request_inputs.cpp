/*
 * Settles what a script works with from its run request: the channel bound to an input, the values
 * of its number inputs, and whether rows need predefined lookups. An argument stored under an
 * input's name is passed to the shared resolvers as the explicit choice, next to the outing part
 * or the settings they may also draw on. Nothing is kept between calls, and request.args must
 * point to a map before either kind of input is resolved.
 */
#include "scripting/execution/run_request_inputs.hpp"

#include "telemetry-lib/scripting/channels/script_input_resolution.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

// Whether a text may read `sample.predefined`: the word other than as the
// key of a declared default (`predefined = "speed"`).
bool reads_predefined(std::string_view text) {
    constexpr std::string_view word = "predefined";
    for (std::size_t at = text.find(word); at != std::string_view::npos;
         at = text.find(word, at + 1)) {
        // The first character after the word and any blanks decides: a single = declares a
        // default, while == compares and so counts as a read, as does the word at the very end.
        // The search is on plain text, so the word in a comment counts too.
        std::size_t next = text.find_first_not_of(" \t\r\n", at + word.size());
        bool declares = next != std::string_view::npos && text[next] == '=' &&
                        (next + 1 == text.size() || text[next + 1] != '=');
        if (!declares)
            return true;
    }
    return false;
}

}  // namespace

std::expected<std::optional<Channel>, ScriptError> resolve_channel(const ScriptInputDecl& input,
                                                                   const OutingRunRequest& request,
                                                                   const OutingView& part,
                                                                   bool reference_available,
                                                                   bool lap_on_track) {
    const Channel* explicit_channel = nullptr;
    if (auto it = request.args->find(input.name); it != request.args->end())
        explicit_channel = it->second.channel();
    ResolvedChannelInput resolved =
        resolve_channel_input(input, explicit_channel, part, reference_available, lap_on_track);
    if (resolved.result)
        return std::optional<Channel>(std::move(*resolved.result));
    // The resolver's error is dropped here, so an optional input that fails to bind looks the same
    // whatever the cause.
    if (resolved.optional)
        return std::nullopt;
    return std::unexpected(
        ScriptError::invalid_script(input.name + ": " + resolved.result.error()));
}

std::expected<std::map<std::string, double>, ScriptError> resolve_numbers(
    const ScriptMeta& meta, const OutingRunRequest& request) {
    std::map<std::string, double> numbers;
    for (const auto& input : meta.inputs) {
        if (!input.number())
            continue;
        std::optional<double> explicit_value;
        // An argument that holds no number counts as not given.
        if (auto it = request.args->find(input.name);
            it != request.args->end() && it->second.number()) {
            explicit_value = *it->second.number();
        }
        auto value = resolve_number_input(input, explicit_value, *request.settings);
        if (!value)
            return std::unexpected(ScriptError::invalid_script(value.error()));
        numbers.emplace(input.name, *value);
    }
    return numbers;
}

bool mentions_predefined(const OutingRunRequest& request) {
    if (reads_predefined(request.source))
        return true;
    for (const auto& [path, text] : request.modules.sources()) {
        if (text && reads_predefined(*text))
            return true;
    }
    return false;
}

}  // namespace kelvanor::telemetry::scripting
