/*
 * Finds the library scripts an open workspace uses by walking the JSON of its pages.
 * walk_script_usages starts at each page's configuration, and visit descends through arrays and
 * objects, carrying down the path of the current place and whether everything above it is switched
 * on. An object with both a file name and a source goes to add_script_usage, which collects it in
 * the index shared by all pages.
 */
#include "kelvanor-application/scripts/script_usage_walk.hpp"

namespace kelvanor::application {
namespace {

struct PageWalk {
    ScriptUsageIndex& index;
    Uuid page;
    std::string page_name;
};

// The result points into the document itself, so it is valid only while that JSON lives unchanged.
const Json* member(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::string text_member(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// A JSON Pointer step: "~" is written "~0", then "/" is written "~1".
std::string pointer_step(std::string_view name) {
    std::string out = "/";
    // A single pass keeps the escapes from being escaped again: the name a/b~c becomes /a~1b~0c.
    for (const char c : name) {
        out += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    }
    return out;
}

// A saved script that names its library file.
const Json* library_file(const Json& value) {
    const Json* file = member(value, "file_name");
    const Json* source = member(value, "source");
    return file && file->is_string() && source && source->is_string() ? file : nullptr;
}

UsageKind usage_kind(const Json& script, std::string_view location) {
    // The place decides first: a script at /events/detectors/0/script is a detector's, whatever
    // members it has.
    if (location.starts_with("/events/detectors/")) {
        return UsageKind::library_detector;
    }
    return member(script, "input_context") ? UsageKind::embedded_math
                                           : UsageKind::embedded_aggregation;
}

// The flag is passed by value, so a switch affects its own object and what lies below it, not its
// siblings. Locations are relative to the page's configuration, such as /plots/0/script.
void visit(const Json& value, const std::string& location, bool enabled, PageWalk& walk) {
    if (value.is_array()) {
        for (std::size_t index = 0; index < value.size(); ++index) {
            visit(value[index], location + "/" + std::to_string(index), enabled, walk);
        }
        return;
    }
    if (!value.is_object()) {
        return;
    }
    if (const Json* switched = member(value, "enabled"); switched && switched->is_boolean()) {
        // This can only switch off: below an object with enabled false, a nested true has no
        // effect.
        enabled = enabled && switched->get<bool>();
    }
    if (const Json* file = library_file(value)) {
        add_script_usage(walk.index, file->get<std::string>(),
                         {.page = walk.page,
                          .page_name = walk.page_name,
                          .location = location,
                          .kind = usage_kind(value, location),
                          .enabled = enabled});
    }
    // The descent continues below a recorded script, so scripts nested in it are found too.
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (it.key() != "source") {
            visit(it.value(), location + pointer_step(it.key()), enabled, walk);
        }
    }
}

}  // namespace

ScriptUsageIndex walk_script_usages(const Json& workspace) {
    ScriptUsageIndex index;
    const Json* revision = workspace.is_object() ? member(workspace, "revision") : nullptr;
    if (revision && (revision->is_number_unsigned() ||
                     (revision->is_number_integer() && revision->get<std::int64_t>() >= 0))) {
        index.workspace_revision = revision->get<std::uint64_t>();
    }
    const Json* pages = workspace.is_object() ? member(workspace, "pages") : nullptr;
    if (!pages || !pages->is_array()) {
        return index;
    }
    for (const Json& page : *pages) {
        const Json* configuration = page.is_object() ? member(page, "configuration") : nullptr;
        if (!configuration || !configuration->is_object()) {
            continue;
        }
        // A missing or malformed id becomes a default Uuid, so the page's usages are still
        // recorded.
        PageWalk walk{.index = index,
                      .page = parse_uuid(text_member(*configuration, "id")).value_or(Uuid()),
                      .page_name = text_member(*configuration, "name")};
        visit(*configuration, "", true, walk);
    }
    return index;
}

}  // namespace kelvanor::application
