/*
 * Finds the library script behind a channel or aggregation, to report its error or to bring a
 * chosen aggregation up to date. The lookups go by file name where one is known and by source text
 * otherwise. They read the registry and script list without changing them, and an empty result
 * means there is nothing to report or replace.
 */
#include "kelvanor-desk-model/math_channels/library_lookups.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::scripting::ScriptedAggregation;

// The optional may itself hold a null pointer; both cases count as having no file.
std::optional<std::string> file_name_of(const ScriptedAggregation& aggregation) {
    if (!aggregation.file_name || !*aggregation.file_name)
        return std::nullopt;
    return **aggregation.file_name;
}

bool same_modules(const script_modules::ScriptModules& a, const script_modules::ScriptModules& b) {
    // Equal sizes are required before the walk, because the loop tests only the left iterator
    // against its end.
    if (a.sources().size() != b.sources().size())
        return false;
    for (auto left = a.sources().begin(), right = b.sources().begin(); left != a.sources().end();
         ++left, ++right)
        if (left->first != right->first || *left->second != *right->second)
            return false;
    return true;
}

// What a refresh may change: the script's text (as its revision, which each record computes
// once), modules, label and file.
bool same_definition(const ScriptedAggregation& a, const ScriptedAggregation& b) {
    return a.source_revision() == b.source_revision() && *a.name == *b.name &&
           file_name_of(a) == file_name_of(b) && same_modules(a.modules, b.modules);
}

}  // namespace

std::optional<std::string> library_script_failure(const telemetry::scripting::Channel& channel,
                                                  const ScriptList& scripts) {
    // Smoothing is looked through first, so a smoothed channel reports the same failure as its
    // plain form.
    const auto* math = channel.unsmoothed().math();
    const auto* scripted = math ? math->scripted_channel() : nullptr;
    if (!scripted)
        return std::nullopt;
    const auto entry =
        find_script_by_file_name(scripts, std::optional<std::string>(scripted->file_name_text()));
    // A module's error is not reported here, even if the channel's file name now belongs to a
    // module.
    if (!entry || entry->module || !entry->error)
        return std::nullopt;
    return channel.label() + ": " + *entry->error;
}

std::optional<std::string> library_script_failure(
    const std::optional<telemetry::scripting::Channel>& channel, const kui::App& app) {
    if (!channel)
        return std::nullopt;
    const LibraryScripts library = current_library_scripts(app);
    return library ? library_script_failure(*channel, *library) : std::nullopt;
}

std::shared_ptr<const LibraryScript> find_script_by_file_name(
    const ScriptList& scripts, const std::optional<std::string>& file_name) {
    if (!file_name)
        return nullptr;
    for (const auto& script : scripts)
        if (script->file_name == *file_name)
            return script;
    return nullptr;
}

// A given file name is decisive: if no entry bears it the result is null, even where another file
// holds the same text. Matching by text is for records without a file and skips entries with no
// declaration.
std::shared_ptr<const LibraryScript> find_script(const ScriptList& scripts,
                                                 const std::optional<std::string>& file_name,
                                                 const std::string& source) {
    if (file_name)
        return find_script_by_file_name(scripts, file_name);
    for (const auto& script : scripts)  // the registry keeps its entries in file-name order
        if (script->meta && *script->source == source)
            return script;
    return nullptr;
}

// Empty means the caller's choice can stay: it is not scripted, its script is gone or has no valid
// declaration, the registry offers no aggregation for that file, or nothing has changed.
std::optional<telemetry::scripting::AggregationChoice> refresh_aggregation(
    const MathChannelRegistry& registry, const telemetry::scripting::AggregationChoice& choice) {
    const auto* scripted =
        std::get_if<telemetry::scripting::SharedScriptedAggregation>(&choice.value);
    if (scripted == nullptr || !*scripted)
        return std::nullopt;
    const ScriptedAggregation& current = **scripted;
    const auto script = find_script(*registry.scripts, file_name_of(current), *current.source);
    if (!script || !script->meta)
        return std::nullopt;
    // The label comes from the registry's offer, since the scan may have added the file name to
    // tell equal names apart.
    const AggregationChoice* offered = nullptr;
    for (const AggregationChoice& aggregation : registry.aggregations)
        if (aggregation.file_name == script->file_name)
            offered = &aggregation;
    if (offered == nullptr || !offered->aggregation)
        return std::nullopt;
    // The arguments the new declaration still takes keep the user's values.
    auto fresh = std::make_shared<ScriptedAggregation>(ScriptedAggregation::rebind(
        current, *script->meta, *script->source, script->file_name, script->modules));
    // The label must be set before the comparison below. If a second file starts declaring RMS,
    // the label turns into RMS (rms.luau), and that alone makes the choice count as changed.
    fresh->name = offered->aggregation->name;
    // Shares the library's text instead of keeping a separate copy.
    fresh->source = script->source;
    // Without this test each refresh would hand back a new object for an unchanged script.
    if (same_definition(*fresh, current))
        return std::nullopt;
    return telemetry::scripting::AggregationChoice{
        .value = telemetry::scripting::SharedScriptedAggregation(std::move(fresh))};
}

}  // namespace kelvanor::desk
