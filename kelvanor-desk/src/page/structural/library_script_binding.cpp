/*
 * Checks a library script and the arguments given for it, and joins them into a definition that a
 * channel or detector can store. bind_library_script finds the script, checks its revision and
 * kind, and binds each argument against its declared input; bound_definition then builds the
 * definition from that result. bind_detector_script runs both steps for event scripts. The first
 * failure ends the work and is returned as an error, so a binding is either complete or absent.
 */
#include "kelvanor-desk/page/structural/library_script_binding.hpp"

#include <cmath>
#include <string_view>

#include "kelvanor-application/records/script_settings/saved_detector_configuration.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk/page/structural/channel_choice.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::desk::structural {
namespace {

using application::ErrorCode;
namespace ss = application::records::script_settings;

std::unexpected<ApplicationError> refuse(ErrorCode code, std::string message) {
    return std::unexpected(ApplicationError::make(code, std::move(message)));
}

std::unexpected<ApplicationError> invalid(std::string message) {
    return refuse(ErrorCode::invalid_arguments, std::move(message));
}

// The library's entry at the path, a module's included: a module is refused by its checks.
std::shared_ptr<const LibraryScript> find_script(const LibraryScripts& library,
                                                 std::string_view path) {
    // Empty entries in the library are skipped, and the first one with the exact path is taken.
    for (const auto& script : *library) {
        if (script && script->file_name == path)
            return script;
    }
    return nullptr;
}

// The order decides which refusal a caller sees: a changed source is reported as a conflict before
// any diagnostics, and the metadata must be known to exist before its kind is read.
std::expected<void, ApplicationError> check_script(const LibraryScript& script,
                                                   std::optional<std::string_view> revision,
                                                   ts::ScriptKind kind) {
    // A revision is the hex SHA-256 of the source the caller last read. Without one, the script is
    // taken as it now stands.
    if (revision && telemetry::to_hex(telemetry::sha256(*script.source)) != *revision)
        return refuse(ErrorCode::conflict,
                      "The script source changed. Read and validate it before retrying.");
    if (script.error || script.read_failed)
        return invalid("This script has library diagnostics. Fix and validate it before using it.");
    if (!script.meta)
        return invalid("This script has no validated metadata.");
    // A module is no script of any kind: it is only required by others.
    if (script.module || script.meta->kind != kind)
        return invalid(kind == ts::ScriptKind::Aggregation
                           ? "The script kind does not match: aggregations use kind = "
                             "\"aggregation\" scripts."
                           : "The script kind does not match this channel or detector.");
    return {};
}

// An aggregation's refusal names the two forms a channel input takes.
std::string channel_input_text(const std::string& name, ts::ScriptKind kind) {
    if (kind != ts::ScriptKind::Aggregation)
        return "This input requires a channel binding.";
    return "Input '" + name +
           "' is a channel input: bind {\"predefined\": ...} or {\"system\": ..., \"channel\": "
           "...}.";
}

// The choice must fit the declared input: a number for a number input, a predefined or recorded
// channel for a channel input. A mismatch is refused in either direction and nothing is converted.
std::expected<ts::ScriptArgBinding, ApplicationError> bind_argument(
    const std::string& name, const ss::ArgumentChoice& choice, const ts::ScriptInputDecl& input,
    ts::ScriptKind kind) {
    if (const double* number = std::get_if<double>(&choice.value)) {
        const ts::NumberInputDecl* declared = input.number();
        if (declared == nullptr)
            return invalid(channel_input_text(name, kind));
        // The limits are inclusive and each is optional: with a range of 0 to 10, 10 is accepted
        // and 10.5 refused. NaN passes both comparisons, so the finite check has to catch it.
        if (!std::isfinite(*number) || (declared->min && *number < *declared->min) ||
            (declared->max && *number > *declared->max))
            return invalid("Input '" + name + "' is outside its declared numeric range.");
        return ts::ScriptArgBinding{*number};
    }
    if (!input.is_channel())
        return invalid("Input '" + name + "' requires a number.");
    // These are the resolvers used for a page's own channels, so an argument follows the same
    // rules; "distance" is refused here too.
    auto channel =
        std::holds_alternative<ss::PredefinedInput>(choice.value)
            ? resolve_predefined_channel(std::get<ss::PredefinedInput>(choice.value).predefined)
            : resolve_recorded_channel(std::get<ss::RecordedInput>(choice.value).system,
                                       std::get<ss::RecordedInput>(choice.value).channel);
    if (!channel)
        return std::unexpected(channel.error());
    return ts::ScriptArgBinding{std::move(*channel)};
}

// Whether an unbound input of a channel or detector script is filled without a binding. A
// number input always is: one that waits for its script setting takes it when the script runs,
// which says so itself when the setting is missing.
bool has_default(const ts::ScriptInputDecl& input) {
    // An optional channel input may stay empty, so it counts as filled even without a default
    // channel.
    if (const ts::ChannelInputDecl* channel = input.channel())
        return channel->optional || channel->default_channel.has_value();
    return true;
}

}  // namespace

std::expected<LibraryBinding, ApplicationError> bind_library_script(
    std::string_view path, std::optional<std::string_view> revision,
    const ScriptArguments& arguments, ts::ScriptKind kind, const LibraryScripts& library) {
    // The library pointer is null until a library has been published, and find_script dereferences
    // it, so this test comes first.
    if (!library) {
        constexpr std::string_view unpublished =
            "The script library has not been published. Reload it and retry.";
        // An aggregation waits for the library, which comes soon after the program starts; a
        // channel or detector binding is refused as it stands.
        if (kind == ts::ScriptKind::Aggregation)
            return std::unexpected(ApplicationError::retry_later(ErrorCode::busy, unpublished,
                                                                 application::ipc_retry_after_ms));
        return invalid(std::string(unpublished));
    }
    auto script = find_script(library, path);
    if (!script)
        return refuse(ErrorCode::not_found,
                      "Script '" + std::string(path) + "' is not in the library.");
    if (auto checked = check_script(*script, revision, kind); !checked)
        return std::unexpected(checked.error());
    // The binding shares ownership of the library entry, so the script stays alive even if the
    // library that held it is replaced.
    LibraryBinding binding{.script = script, .arguments = {}};
    // Goes through the given arguments, so a name the script does not declare is an error and is
    // not silently dropped.
    for (const auto& [name, choice] : arguments) {
        const ts::ScriptInputDecl* input = script->meta->input(name);
        if (input == nullptr)
            return invalid("Unknown script input '" + name + "'.");
        auto bound = bind_argument(name, choice, *input, kind);
        if (!bound)
            return std::unexpected(bound.error());
        binding.arguments.emplace(name, std::move(*bound));
    }
    // The inputs an aggregation setting leaves out keep their declared defaults.
    if (kind == ts::ScriptKind::Aggregation)
        return binding;
    // The opposite check: it goes through the declared inputs to find a required one that nobody
    // bound. It needs the arguments above to be in place already.
    for (const ts::ScriptInputDecl& input : script->meta->inputs) {
        if (!binding.arguments.contains(input.name) && !has_default(input))
            return invalid("Required script input '" + input.name + "' has no binding or default.");
    }
    return binding;
}

// The script's metadata and source must be present, which check_script has established for the
// metadata of a binding made by bind_library_script. Inputs without an argument are left as the
// declaration has them.
ts::ScriptedMathChannel bound_definition(const LibraryBinding& binding) {
    const LibraryScript& script = *binding.script;
    ts::ScriptedMathChannel definition =
        ts::ScriptedMathChannel::from_declaration(*script.meta, *script.source, script.file_name)
            .with_modules(script.modules);
    // with_argument returns the extended definition, so its result has to be assigned back for the
    // arguments to add up.
    for (const auto& [name, argument] : binding.arguments)
        definition = definition.with_argument(name, argument);
    return definition;
}

std::expected<ss::SavedDetector, ApplicationError> bind_detector_script(
    const ss::EventScript& script, const LibraryScripts& library) {
    // Asking for the Events kind refuses math and aggregation scripts before a detector is built.
    auto binding = bind_library_script(script.script, script.script_revision, script.arguments,
                                       ts::ScriptKind::Events, library);
    if (!binding)
        return std::unexpected(binding.error());
    return ss::saved_detector_from_configuration(
        {.script_name = script.script, .script = bound_definition(*binding)});
}

// Gives null when the snapshot has no scripts area, which bind_library_script reports as a library
// not yet published. An empty library is a different case: there, a lookup fails with not_found.
LibraryScripts published_script_library(const application::PublishedSnapshot& snapshot) {
    auto found = snapshot.payloads.find(scripts_area);
    if (found == snapshot.payloads.end())
        return nullptr;
    return found->second.as<std::vector<std::shared_ptr<const LibraryScript>>>();
}

}  // namespace kelvanor::desk::structural
