/*
 * Converts library scripts to the JSON kept in storage and back, and gathers their sources for
 * module lookup. Writing copies each script into a plain definition and hands the whole list to
 * the record codec; reading decodes the list first and then rebuilds immutable shared scripts from
 * it. The resolved modules are not part of a definition, so a reader has to resolve them again.
 * The two kind conversions must stay exact inverses, or a script would change kind across a save
 * and a load.
 */
#include "kelvanor-desk-model/math_channels/library_script.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/record_declaration.hpp"
#include "kelvanor-application/records/script_library/script_meta_records.hpp"
#include "kelvanor-desk-model/math_channels/stored_script_meta.hpp"
#include "kelvanor-script-modules/module_paths.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
namespace stored = application::records::script_library;
using Definition = stored::PersistedMathChannelDefinition;

stored::ScriptKind stored_kind(ScriptKind kind) {
    switch (kind) {
        case ScriptKind::Events:
            return stored::ScriptKind::events;
        case ScriptKind::Aggregation:
            return stored::ScriptKind::aggregation;
        case ScriptKind::Math:
            break;
    }
    // Math leaves the switch and lands here, which also gives a value outside the enumeration a
    // defined result.
    return stored::ScriptKind::math;
}

ScriptKind kind_of(stored::ScriptKind kind) {
    switch (kind) {
        case stored::ScriptKind::events:
            return ScriptKind::Events;
        case stored::ScriptKind::aggregation:
            return ScriptKind::Aggregation;
        case stored::ScriptKind::math:
            break;
    }
    return ScriptKind::Math;
}

// Dereferences the source, so a script must hold its text, even if empty, before it is written.
// The restored flag is left out because reading derives it again.
Definition definition_of(const LibraryScript& script) {
    return Definition{
        .file_name = script.file_name,
        .source = *script.source,
        .meta = script.meta ? std::optional(stored_script_meta(*script.meta)) : std::nullopt,
        .kind = stored_kind(script.kind),
        .error = script.error,
        .read_failed = script.read_failed,
        .module = script.module};
}

// A script restored with its declaration is offered at once; one without is parsed again by
// the first scan.
std::shared_ptr<const LibraryScript> restored_script(Definition definition) {
    auto script = std::make_shared<LibraryScript>();
    script->file_name = std::move(definition.file_name);
    script->source = std::make_shared<const std::string>(std::move(definition.source));
    script->kind = kind_of(definition.kind);
    script->error = std::move(definition.error);
    script->read_failed = definition.read_failed;
    script->module = definition.module;
    if (definition.meta)
        script->meta = std::make_shared<const telemetry::scripting::ScriptMeta>(
            script_meta_from_stored(*definition.meta));
    // Marked only when the definition settles nothing: no declaration, not a module and no error.
    // The same script with a stored error keeps that error and stays unmarked.
    script->restored = !script->meta && !script->module && !script->error;
    return script;
}

}  // namespace

// The length test runs first, so a three-character name such as "lib" is refused whatever the
// prefix test would say.
bool is_module_file_name(std::string_view file_name) {
    return file_name.size() >= 4 && script_modules::starts_with_lib_prefix(file_name);
}

// A null library gives an empty set, and null entries are skipped.
script_modules::ModuleSources library_module_sources(const LibraryScripts& library) {
    script_modules::ModuleSources sources;
    if (library)
        for (const auto& entry : *library)
            if (entry)
                sources.emplace(entry->file_name, entry->source);
    return sources;
}

// Keeps the order of the list. Entries are dereferenced unchecked, so the caller must pass no null
// pointers.
Json write_library_scripts(const std::vector<std::shared_ptr<const LibraryScript>>& scripts) {
    std::vector<Definition> definitions;
    definitions.reserve(scripts.size());
    for (const auto& script : scripts)
        definitions.push_back(definition_of(*script));
    return application::write_value<stored::MathChannelDefinitions>(definitions);
}

std::expected<std::vector<std::shared_ptr<const LibraryScript>>, std::string> read_library_scripts(
    const Json& stored_list) {
    auto definitions = application::read_value<stored::MathChannelDefinitions>(Json(stored_list));
    // All or nothing: a list that does not decode returns the codec's error and no scripts.
    if (!definitions)
        return std::unexpected(std::move(definitions.error()));
    std::vector<std::shared_ptr<const LibraryScript>> scripts;
    scripts.reserve(definitions->size());
    for (Definition& definition : *definitions)
        scripts.push_back(restored_script(std::move(definition)));
    return scripts;
}

}  // namespace kelvanor::desk
