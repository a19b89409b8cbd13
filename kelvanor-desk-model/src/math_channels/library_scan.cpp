/*
 * Turns a folder listing and the previous scan's entries into the new script list, the names of
 * changed files, and the math channels and aggregations on offer. For each listed file the
 * required modules are gathered first, then the entry is reused or parsed again. Files that were
 * refused or lie in unreadable folders keep their earlier entries, so a passing read problem does
 * not look like a deletion. The choices are derived last, from the sorted list. Entries are shared
 * and constant, so a change to one is made on a copy.
 */
#include "kelvanor-desk-model/math_channels/library_scan.hpp"

#include <algorithm>
#include <map>

#include "kelvanor-application/features/script_resolution.hpp"
#include "kelvanor-script-modules/module_paths.hpp"
#include "kelvanor-script-modules/require_scanner.hpp"

namespace kelvanor::desk {
namespace {

using Scripts = std::vector<std::shared_ptr<const LibraryScript>>;
using telemetry::scripting::LibraryFileKind;

// An empty folder stands for the root and covers every file. The character after the prefix must
// be a slash: lib covers lib/a.luau but not library/a.luau, where that character is r.
bool is_under_folder(std::string_view file_name, std::string_view folder) {
    if (folder.empty())
        return true;
    return file_name.starts_with(folder) &&
           (file_name.size() == folder.size() || file_name[folder.size()] == '/');
}

// Module sources are compared by text, not by the shared handles.
bool same_sources(const script_modules::ModuleSources& a, const script_modules::ModuleSources& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.first == y.first && *x.second == *y.second;
    });
}

// An entry marked as failed or restored is never reused, even if its text is the same. This is how
// a read error disappears at the next successful scan.
bool unchanged(const LibraryScript& previous, const std::string& source,
               const script_modules::ScriptModules& modules) {
    return !previous.read_failed && !previous.restored && *previous.source == source &&
           same_sources(previous.modules.sources(), modules.sources());
}

// There is no text to inspect, so the file name alone decides whether this is a module.
std::shared_ptr<const LibraryScript> unreadable_entry(const ListedScriptFile& file) {
    auto script = std::make_shared<LibraryScript>();
    script->file_name = file.file_name;
    script->error = "cannot read file: " + file.content.error();
    script->read_failed = true;
    script->module = is_module_file_name(file.file_name);
    return script;
}

// Previous may be null for a new file. It only supplies the module flag and the kind where the
// text gives no answer, so a script broken in mid-edit stays in its group.
std::shared_ptr<const LibraryScript> parsed_entry(const ListedScriptFile& file,
                                                  script_modules::ScriptModules modules,
                                                  const LibraryScript* previous) {
    auto script = std::make_shared<LibraryScript>();
    script->file_name = file.file_name;
    script->source = std::make_shared<const std::string>(*file.content);
    // The modules are needed for this read, so they are moved into the entry only afterwards.
    const LibraryFileKind read =
        telemetry::scripting::read_declaration_or_module(file.file_name, *script->source, modules);
    script->modules = std::move(modules);
    if (read.error)
        script->error = read.error->fmt();
    switch (read.kind) {
        case LibraryFileKind::Kind::Script:
            script->meta = read.meta;
            break;
        case LibraryFileKind::Kind::InvalidScript:
            break;
        case LibraryFileKind::Kind::Module:
        case LibraryFileKind::Kind::ModuleFailed:
            script->module = true;
            break;
        case LibraryFileKind::Kind::Failed:
            // The read could not tell script from module, so the earlier answer holds, or the file
            // name's if there is none.
            script->module = previous ? previous->module : is_module_file_name(file.file_name);
            break;
    }
    // A valid declaration decides the kind. An aggregation that now has an error stays an
    // aggregation; a new file without a declaration counts as math.
    script->kind = script->meta ? script->meta->kind : previous ? previous->kind : ScriptKind::Math;
    return script;
}

using ScriptsByName = std::map<std::string, std::shared_ptr<const LibraryScript>, std::less<>>;

// Builds the texts that requires are resolved against. Files that could not be read this time lend
// their previous text, so scripts requiring them keep their bundles.
script_modules::ModuleSources module_sources_of(const LibraryFolderListing& listing,
                                                const ScriptsByName& previous) {
    script_modules::ModuleSources sources;
    for (const auto& file : listing.files) {
        if (file.content) {
            sources.emplace(file.file_name, std::make_shared<const std::string>(*file.content));
        } else if (auto found = previous.find(file.file_name); found != previous.end()) {
            sources.emplace(file.file_name, found->second->source);
        }
    }
    // emplace leaves existing names alone, so a text listed in this scan wins over the previous
    // one.
    for (const auto& [name, script] : previous)
        for (const auto& folder : listing.unreadable_folders)
            if (is_under_folder(name, folder))
                sources.emplace(name, script->source);
    return sources;
}

// A missing successor counts as a change. Errors and labels are not compared, so a file that only
// gained an error is not reported as changed.
bool changed_against(const LibraryScript& before, const LibraryScript* after) {
    return after == nullptr || *before.source != *after->source ||
           !same_sources(before.modules.sources(), after->modules.sources()) ||
           before.module != after->module;
}

std::string unique_label(const std::string& name, const std::string& file_name,
                         std::size_t declared) {
    return declared > 1 ? name + " (" + file_name + ")" : name;
}

}  // namespace

// Collects the modules a script requires, directly or through other modules. Sources is only read,
// and the texts are shared with the bundle, not copied.
script_modules::ScriptModules resolve_script_modules(const std::string& file_name,
                                                     const std::string& source,
                                                     const script_modules::ModuleSources& sources) {
    script_modules::ModuleSources required;
    std::size_t total = 0;
    // A stack: every require of one script is settled before the latest module is scanned, so
    // the bundle limits keep the modules that come first in the script's own require order.
    // A require that settles nowhere only leaves the bundle smaller.
    std::vector<std::pair<std::string, script_modules::SharedText>> pending{
        {file_name, std::make_shared<const std::string>(source)}};
    while (!pending.empty()) {
        auto [requiring, text] = std::move(pending.back());
        pending.pop_back();
        for (const std::string& path : script_modules::scan_require_paths(*text)) {
            auto candidates = script_modules::resolve_require_path(requiring, path);
            // A path that cannot be resolved is passed over, and the script's other requires are
            // still handled.
            if (!candidates)
                continue;
            for (const std::string& candidate : *candidates) {
                // The main script settles a require of its own path even where the library
                // handed in leaves it out (the editor's check of the script being edited).
                if (candidate == file_name)
                    break;
                // Candidates are tried in order and the first one present in the library settles
                // the require; later ones are not looked at.
                const auto module = sources.find(candidate);
                if (module == sources.end())
                    continue;
                // Already bundled, so neither counted nor scanned again. This also ends cycles:
                // when a requires b and b requires a, the second a stops here.
                if (required.contains(candidate))
                    break;
                // Past the limits the module is left out of the bundle, not reported missing.
                const std::size_t size = module->second->size();
                // Total never exceeds the limit, so the subtraction cannot wrap. With a limit of
                // 10 and 7 used, a module of size 4 is left out, yet a later one of size 3 still
                // fits.
                if (required.size() >= application::bundle_module_limit ||
                    size > application::bundle_source_limit - total)
                    break;
                total += size;
                // Recorded before it is queued, so each module is scanned at most once and the
                // loop ends.
                required.emplace(candidate, module->second);
                pending.emplace_back(candidate, module->second);
                break;
            }
        }
    }
    if (required.empty())
        return {};
    return script_modules::ScriptModules(file_name, std::move(required));
}

// Order matters here: listed files come first, then refusals, then unreadable folders, each step
// adding only names that have no entry yet. Sorting, change detection and the choices need the
// complete list.
LibraryScanResult scan_listing(const LibraryFolderListing& listing, const Scripts& previous) {
    ScriptsByName by_name;
    for (const auto& script : previous)
        by_name.emplace(script->file_name, script);
    const auto sources = module_sources_of(listing, by_name);
    LibraryScanResult result;
    // Maps a file name to its position in result.scripts. It holds only while entries are appended
    // or replaced in place; the sort below makes the positions stale.
    std::map<std::string, std::size_t, std::less<>> index;
    for (const auto& file : listing.files) {
        const auto found = by_name.find(file.file_name);
        const LibraryScript* earlier = found == by_name.end() ? nullptr : found->second.get();
        std::shared_ptr<const LibraryScript> entry;
        if (!file.content) {
            entry = unreadable_entry(file);
        } else {
            auto modules = resolve_script_modules(file.file_name, *file.content, sources);
            // Modules are compared along with the text, so editing a module also causes the
            // scripts that require it to be parsed again. Otherwise the earlier object itself is
            // kept, which saves the parse.
            if (earlier && unchanged(*earlier, *file.content, modules)) {
                entry = found->second;
            } else {
                entry = parsed_entry(file, std::move(modules), earlier);
            }
        }
        index.emplace(file.file_name, result.scripts.size());
        result.scripts.push_back(std::move(entry));
    }
    // A refused file marks the entry this scan made for it, else carries its previous entry over
    // with the refusal; a file the library never held is left out.
    for (const auto& refused : listing.refused) {
        if (const auto made = index.find(refused.file_name); made != index.end()) {
            // The entry may be the very object the previous scan holds, so the refusal is marked
            // on a copy.
            auto marked = std::make_shared<LibraryScript>(*result.scripts[made->second]);
            marked->error = refused.message;
            marked->read_failed = true;
            result.scripts[made->second] = std::move(marked);
            continue;
        }
        const auto found = by_name.find(refused.file_name);
        if (found == by_name.end())
            continue;
        // The copy keeps the earlier text, modules and declaration, so a refused script that had a
        // valid declaration still yields its channel or aggregation.
        auto marked = std::make_shared<LibraryScript>(*found->second);
        marked->error = refused.message;
        marked->read_failed = true;
        index.emplace(refused.file_name, result.scripts.size());
        result.scripts.push_back(std::move(marked));
    }
    // An earlier file found nowhere in this scan is kept as it was if its folder could not be
    // read. If no unreadable folder covers it, it is dropped as deleted.
    for (const auto& script : previous) {
        if (index.contains(script->file_name))
            continue;
        for (const auto& folder : listing.unreadable_folders)
            if (is_under_folder(script->file_name, folder)) {
                index.emplace(script->file_name, result.scripts.size());
                result.scripts.push_back(script);
                break;
            }
    }
    // find_script relies on this order: among files with equal text it returns the first by name.
    std::stable_sort(result.scripts.begin(), result.scripts.end(),
                     [](const auto& a, const auto& b) { return a->file_name < b->file_name; });
    std::map<std::string, const LibraryScript*, std::less<>> now;
    for (const auto& script : result.scripts)
        now.emplace(script->file_name, script.get());
    // Only earlier entries are walked, so a file that is new in this scan does not appear in
    // changed_files.
    for (const auto& script : previous) {
        const auto after = now.find(script->file_name);
        if (changed_against(*script, after == now.end() ? nullptr : after->second))
            result.changed_files.insert(script->file_name);
    }
    derive_choices(result);
    return result;
}

// Rebuilds both lists from result.scripts alone, clearing them first, so it can be run again on
// the same result. Names are counted in a pass of their own, because the first script's label
// already depends on how many share its name.
void derive_choices(LibraryScanResult& result) {
    std::map<std::string, std::size_t, std::less<>> declared;
    std::map<std::string, std::size_t, std::less<>> aggregations_named;
    for (const auto& script : result.scripts) {
        if (!script->meta)
            continue;
        ++declared[script->meta->name];
        if (!script->module && script->meta->kind == ScriptKind::Aggregation)
            ++aggregations_named[script->meta->name];
    }
    result.math_channels.clear();
    result.aggregations.clear();
    for (const auto& script : result.scripts) {
        const auto& meta = script->meta;
        if (!meta)
            continue;
        if (meta->kind == ScriptKind::Math) {
            auto channel = telemetry::scripting::ScriptedMathChannel::from_declaration(
                               *meta, *script->source, script->file_name)
                               .with_modules(script->modules);
            // The count spans all kinds, while aggregations are counted among themselves. If one
            // math script and one aggregation both declare RMS, the math channel gets its file
            // name added and the aggregation stays plain RMS.
            const std::string label =
                unique_label(meta->name, script->file_name, declared[meta->name]);
            channel.name = std::make_shared<const std::string>(label);
            result.math_channels.push_back(
                {.entry_name = script->file_name, .label = label, .channel = std::move(channel)});
        } else if (meta->kind == ScriptKind::Aggregation && !script->module) {
            auto aggregation = telemetry::scripting::ScriptedAggregation::from_declaration(
                                   *meta, *script->source, script->file_name)
                                   .with_modules(script->modules)
                                   .with_display_name(unique_label(meta->name, script->file_name,
                                                                   aggregations_named[meta->name]));
            result.aggregations.push_back(
                {script->file_name,
                 std::make_shared<const telemetry::scripting::ScriptedAggregation>(
                     std::move(aggregation))});
        }
    }
}

// A failed listing is returned as an error, not as an empty result, which would read as every
// script having been deleted.
std::expected<LibraryScanResult, std::string> scan_library(const std::filesystem::path& root,
                                                           const Scripts& previous) {
    auto listing = list_script_library(root);
    if (!listing)
        return std::unexpected(listing.error());
    return scan_listing(*listing, previous);
}

}  // namespace kelvanor::desk
