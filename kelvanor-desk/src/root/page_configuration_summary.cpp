/*
 * Replaces the script sources found in a page configuration by SHA-256 revisions and reports the
 * distinct scripts, each compared with the library. One walk over the tree rewrites the scripts in
 * place and gathers their uses in a map keyed by file name and revisions; each map entry then
 * becomes one report entry, in the map's order. Embedded and library texts are hashed by the same
 * function, so equal texts have equal revisions. The sources are lost from the tree, so a caller
 * that needs them or their size must take them first.
 */
#include "kelvanor-desk/root/page_configuration_summary.hpp"

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::desk::root {
namespace {

using application::Json;
using Revisions = std::map<std::string, std::string>;  // module path -> revision, by path

// The key under which the uses of one script are gathered.
struct ScriptIdentity {
    // Absent when the script has no file_name string; such a script is reported as embedded_only.
    std::optional<std::string> file_name;
    std::string revision;
    Revisions module_revisions;

    // Absent file names first; texts by their bytes; a shorter map that is a prefix of a
    // longer one first.
    friend bool operator<(const ScriptIdentity& a, const ScriptIdentity& b) {
        return std::tie(a.file_name, a.revision, a.module_revisions) <
               std::tie(b.file_name, b.revision, b.module_revisions);
    }
};

// What is reported about one identity. The name and kind come from the first use met, so a later
// use with the same file and sources but another name does not show. All uses are counted, but
// locations stops growing at max_listed_script_locations.
struct ScriptUsage {
    std::string name;
    std::string kind;
    std::uint64_t uses = 0;
    std::vector<std::string> locations;
};

using Usages = std::map<ScriptIdentity, ScriptUsage>;

// A library script as the summary compares against it.
struct LibraryEntry {
    std::string revision;
    Revisions module_revisions;
    std::optional<std::string> error;
    bool unreadable = false;
};

constexpr std::string_view awaiting_validation = "Awaiting validation";

std::string revision_of(std::string_view text) {
    return telemetry::to_hex(telemetry::sha256(text));
}

// A JSON Pointer step: "~" is written "~0", then "/" is written "~1".
std::string pointer_step(std::string_view name) {
    std::string out = "/";
    // Escaping goes one character at a time, so a "~" written for a "/" is not escaped again:
    // "a/b~c" gives "/a~1b~0c".
    for (const char c : name) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

// A script is known by its shape. rewrite_script and visit rely on this test when they read
// source, name and args without checking them. Once source has been removed the object no longer
// matches, so a second pass would find no scripts.
bool is_script_object(const Json& value) {
    const auto source = value.find("source");
    if (source == value.end() || !source->is_string())
        return false;
    const auto name = value.find("name");
    return name != value.end() && name->is_string() && value.contains("args");
}

// Without input_context a script is an aggregation; with it, the place decides. A script at
// "/events/detectors/0" is events, one at "/rows/0/script" is math.
std::string script_kind(const Json& script, std::string_view location) {
    if (!script.contains("input_context"))
        return "aggregation";
    return location.find("/detectors/") != std::string_view::npos ? "events" : "math";
}

// Removes the member, the object's last member taking its place, and answers what was removed.
Json swap_remove(Json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end())
        return Json();
    Json removed = std::move(*found);
    const bool was_last = std::next(found) == object.end();
    // The members are moved over in order, with the last one put where the key stood: removing b
    // from a, b, c, d gives a, d, c. When the key is itself the last member, the others keep their
    // places.
    Json rebuilt = Json::object();
    const std::string last_key = std::prev(object.end()).key();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == key) {
            if (!was_last)
                rebuilt[last_key] = std::move(object[last_key]);
        } else if (was_last || it.key() != last_key) {
            rebuilt[it.key()] = std::move(it.value());
        }
    }
    object = std::move(rebuilt);
    return removed;
}

// Replaces the module sources by "revisions" and answers them.
Revisions rewrite_modules(Json& script) {
    Revisions revisions;
    const auto modules = script.find("modules");
    if (modules == script.end() || !modules->is_object())
        return revisions;
    // This changes the object that modules points at and not the script's own members, so the
    // iterator stays valid for the write below.
    const Json sources = swap_remove(*modules, "sources");
    if (sources.is_object()) {
        // A source that is not a string is hashed as empty text, as library_entry does for a null
        // source, so the two compare equal.
        for (const auto& [path, source] : sources.items())
            revisions[path] = revision_of(source.is_string() ? source.get_ref<const std::string&>()
                                                             : std::string());
    }
    Json listed = Json::object();
    for (const auto& [path, revision] : revisions)
        listed[path] = revision;
    (*modules)["revisions"] = std::move(listed);
    return revisions;
}

ScriptIdentity rewrite_script(Json& script) {
    ScriptIdentity identity;
    identity.revision = revision_of(swap_remove(script, "source").get_ref<const std::string&>());
    script["revision"] = identity.revision;
    identity.module_revisions = rewrite_modules(script);
    if (const auto file = script.find("file_name"); file != script.end() && file->is_string())
        identity.file_name = file->get<std::string>();
    return identity;
}

void visit(Json& value, const std::string& location, Usages& usages) {
    if (value.is_array()) {
        for (std::size_t index = 0; index < value.size(); ++index)
            visit(value[index], location + "/" + std::to_string(index), usages);
        return;
    }
    if (!value.is_object())
        return;
    if (!is_script_object(value)) {
        for (auto it = value.begin(); it != value.end(); ++it)
            visit(it.value(), location + pointer_step(it.key()), usages);
        return;
    }
    std::string kind = script_kind(value, location);
    ScriptIdentity identity = rewrite_script(value);
    auto [usage, inserted] = usages.try_emplace(std::move(identity));
    if (inserted) {
        usage->second.name = value["name"].get<std::string>();
        usage->second.kind = std::move(kind);
    }
    ++usage->second.uses;
    if (usage->second.locations.size() < max_listed_script_locations)
        usage->second.locations.push_back(location);
    // Arguments can hold further scripts, so the walk goes on there; the script's other members
    // are not searched.
    visit(value["args"], location + "/args", usages);
}

// Answers nothing both when there is no library and when no script in it has this file name;
// script_status tells the two apart by testing the library itself. The first script with the name
// is taken.
std::optional<LibraryEntry> library_entry(const std::optional<std::string>& file_name,
                                          const LibraryScripts& library) {
    if (!file_name || !library)
        return std::nullopt;
    for (const auto& script : *library) {
        if (script->file_name != *file_name)
            continue;
        LibraryEntry entry{.revision = revision_of(*script->source),
                           .module_revisions = {},
                           .error = script->error,
                           .unreadable = script->read_failed};
        for (const auto& [path, source] : script->modules.sources())
            entry.module_revisions[path] = revision_of(source ? *source : std::string());
        // A script whose declaration has not been read yet is not usable either.
        if (!entry.error && !script->read_failed && !script->module && !script->meta)
            entry.error = std::string(awaiting_validation);
        return entry;
    }
    return std::nullopt;
}

// The order of the tests sets which status wins. A script without a file name is embedded_only
// even when there is no library, and a library error hides a difference in text. Modules are
// compared as whole maps, so a script embedding only module a is modules_outdated when the
// library's script has a and b.
std::string script_status(const ScriptIdentity& identity, const LibraryScripts& library,
                          const std::optional<LibraryEntry>& match) {
    if (!identity.file_name)
        return "embedded_only";
    if (!library)
        return "library_unavailable";
    if (!match)
        return "not_in_library";
    if (match->unreadable || match->error)
        return "library_error";
    if (match->revision != identity.revision)
        return "outdated";
    return match->module_revisions == identity.module_revisions ? "current" : "modules_outdated";
}

// Lists the modules the script embeds. Without a library match, or when the match lacks the path,
// library_revision is null and current is false. Modules that only the library has are reported by
// script_entry as library_requires_more.
Json module_entries(const ScriptIdentity& identity, const std::optional<LibraryEntry>& match) {
    Json modules = Json::array();
    for (const auto& [path, revision] : identity.module_revisions) {
        Json library_revision = nullptr;
        if (match) {
            if (const auto found = match->module_revisions.find(path);
                found != match->module_revisions.end())
                library_revision = found->second;
        }
        const bool current = !library_revision.is_null() && library_revision == revision;
        modules.push_back({{"path", path},
                           {"revision", revision},
                           {"library_revision", std::move(library_revision)},
                           {"current", current}});
    }
    return modules;
}

Json script_entry(const ScriptIdentity& identity, const ScriptUsage& usage,
                  const LibraryScripts& library) {
    const auto match = library_entry(identity.file_name, library);
    Json entry = Json::object();
    entry["path"] = identity.file_name ? Json(*identity.file_name) : Json(nullptr);
    entry["name"] = usage.name;
    entry["kind"] = usage.kind;
    entry["revision"] = identity.revision;
    entry["library_revision"] = match ? Json(match->revision) : Json(nullptr);
    entry["status"] = script_status(identity, library, match);
    entry["modules"] = module_entries(identity, match);
    entry["uses"] = usage.uses;
    entry["locations"] = usage.locations;
    if (!match)
        return entry;
    // A failed read without an error text still has the status library_error, but not this member.
    if (match->error)
        entry["library_error"] = *match->error;
    Json missing = Json::array();
    for (const auto& [path, revision] : match->module_revisions) {
        if (!identity.module_revisions.contains(path))
            missing.push_back(path);
    }
    if (!missing.empty())
        entry["library_requires_more"] = std::move(missing);
    return entry;
}

}  // namespace

Json summarize_page_configuration(Json& configuration, const LibraryScripts& library) {
    Usages usages;
    visit(configuration, "", usages);
    Json scripts = Json::array();
    std::uint64_t not_current = 0;
    for (const auto& [identity, usage] : usages) {
        Json entry = script_entry(identity, usage, library);
        // This refers into entry, so it has to be read before entry is moved into the list.
        // Without a library, each script that has a file name is library_unavailable and counts as
        // not current.
        const auto& status = entry["status"].get_ref<const std::string&>();
        if (status != "current" && status != "embedded_only")
            ++not_current;
        scripts.push_back(std::move(entry));
    }
    return {{"scripts", std::move(scripts)},
            {"scripts_not_current", not_current},
            {"library_available", library != nullptr}};
}

}  // namespace kelvanor::desk::root
