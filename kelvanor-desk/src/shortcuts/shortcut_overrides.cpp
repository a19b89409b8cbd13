/*
 * Stores the user's changes to shortcut keys per platform and combines them with the table's
 * defaults. A map entry with a chord replaces all defaults of that shortcut, an entry without one
 * disables it, and a missing entry leaves the defaults in force. Saved JSON is read leniently:
 * each chord is normalized and passed through set_shortcut_override, and unusable entries are
 * logged and skipped. One process-wide table sits behind a shared mutex and is copied out or
 * replaced as a whole, never edited in place.
 */
#include "kelvanor-desk/shortcuts/shortcut_overrides.hpp"

#include <mutex>
#include <shared_mutex>

#include "kelvanor-desk/shortcuts/chord_rules.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::json::Json;

constexpr std::string_view log_target = "kelvanor_desk::shortcuts";
// Both serialize and from_saved take the member names from here, so what is written can be found
// again.
constexpr std::array<std::pair<std::string_view, ShortcutPlatform>, 2> platform_members = {
    std::pair{"mac", ShortcutPlatform::mac}, std::pair{"other", ShortcutPlatform::other}};

spdlog::logger& log() {
    static const auto logger = telemetry::module_logger(log_target);
    return *logger;
}

// The lock guards `value`; reach it through current_shortcut_overrides and
// replace_shortcut_overrides.
struct ProcessOverrides {
    std::shared_mutex lock;
    ShortcutOverrides value;
};

ProcessOverrides& process_overrides() {
    static ProcessOverrides overrides;
    return overrides;
}

// A missing chord and one that does not parse both come out as none, so callers cannot tell them
// apart.
std::optional<kui::Keystroke> parsed(const std::optional<std::string>& chord) {
    if (!chord)
        return std::nullopt;
    auto keystroke = kui::Keystroke::parse(*chord);
    return keystroke ? std::optional(std::move(*keystroke)) : std::nullopt;
}

// The canonical form of a saved chord text, or none when it is no usable chord.
std::optional<std::string> normalized_saved(const Json& value, ShortcutPlatform platform) {
    if (!value.is_string())
        return std::nullopt;
    auto keystroke = kui::Keystroke::parse(value.get<std::string>());
    return keystroke ? normalize_chord(*keystroke, platform) : std::nullopt;
}

void read_saved_entry(ShortcutOverrides& overrides, ShortcutPlatform platform,
                      const std::string& id_text, const Json& value) {
    const auto id = shortcut_id_from_name(id_text);
    // Application shortcuts cannot be changed by the saved document; their entries are dropped
    // with the same warning as an unknown id.
    if (!id || shortcut_definition(*id).group == ShortcutGroup::Application) {
        log().warn("Ignoring the saved key of an unknown shortcut {}", id_text);
        return;
    }
    const ShortcutDefinition& definition = shortcut_definition(*id);
    // Null is a real choice, the shortcut switched off, and differs from an absent entry.
    if (value.is_null()) {
        set_shortcut_override(overrides, platform, definition, std::nullopt);
    } else if (value.is_string()) {
        if (auto chord = normalized_saved(value, platform))
            set_shortcut_override(overrides, platform, definition, std::move(chord));
        else
            log().warn("Ignoring the saved key of {}: {}", id_text, value.get<std::string>());
    } else if (value.is_array()) {
        // An empty array switches the shortcut off, just as null does.
        if (value.empty()) {
            set_shortcut_override(overrides, platform, definition, std::nullopt);
            return;
        }
        // The first usable element wins and the rest are ignored. If no element is usable, nothing
        // is stored and the defaults stay, unlike with an empty array.
        for (const Json& element : value) {
            if (auto chord = normalized_saved(element, platform)) {
                set_shortcut_override(overrides, platform, definition, std::move(chord));
                return;
            }
        }
        log().warn("Ignoring the saved keys of {}: {}", id_text, value.dump());
    } else {
        log().warn("Ignoring the saved key of {}: {}", id_text, value.dump());
    }
}

}  // namespace

Json ShortcutOverrides::serialize() const {
    Json out = Json::object();
    for (const auto& [name, platform] : platform_members) {
        const Map& map = of(platform);
        // A platform without changes is left out, so an untouched table serializes to an empty
        // object.
        if (map.empty())
            continue;
        Json member = Json::object();
        for (const auto& [id, chord] : map)  // the map keeps the ids in byte order
            member[id] = chord ? Json(*chord) : Json(nullptr);
        out[std::string(name)] = std::move(member);
    }
    return out;
}

// Never fails as a whole: a document or platform member that is not an object counts as having no
// overrides.
ShortcutOverrides ShortcutOverrides::from_saved(const Json& saved) {
    ShortcutOverrides overrides;
    if (!saved.is_object())
        return overrides;
    for (const auto& [name, platform] : platform_members) {
        const auto member = saved.find(std::string(name));
        if (member == saved.end() || !member->is_object())
            continue;
        for (const auto& [id_text, value] : member->items())
            read_saved_entry(overrides, platform, id_text, value);
    }
    return overrides;
}

std::vector<std::string> effective_chords(const ShortcutOverrides& overrides,
                                          const ShortcutDefinition& definition,
                                          ShortcutPlatform platform) {
    const auto& map = overrides.of(platform);
    const auto entry = map.find(std::string(shortcut_id_name(definition.id)));
    if (entry == map.end())
        return definition.defaults(platform);
    // A stored chord stands alone, so secondary defaults are gone while an entry exists.
    return entry->second ? std::vector<std::string>{*entry->second} : std::vector<std::string>{};
}

std::optional<std::string> effective_primary_chord(const ShortcutOverrides& overrides,
                                                   const ShortcutDefinition& definition,
                                                   ShortcutPlatform platform) {
    const auto& map = overrides.of(platform);
    const auto entry = map.find(std::string(shortcut_id_name(definition.id)));
    // An entry without a chord is returned as none and must not fall back to the default, or a
    // disabled shortcut would still show a key.
    if (entry != map.end())
        return entry->second;
    const auto& defaults = definition.defaults(platform);
    return defaults.empty() ? std::nullopt : std::optional(defaults.front());
}

void set_shortcut_override(ShortcutOverrides& overrides, ShortcutPlatform platform,
                           const ShortcutDefinition& definition, std::optional<std::string> chord) {
    const auto& defaults = definition.defaults(platform);
    // Only the first default is compared. On mac, setting Run preview to "f5" erases its entry,
    // which leaves both "f5" and "cmd-r" in force; setting it to "cmd-r" stores an entry and drops
    // "f5".
    const auto first_default =
        parsed(defaults.empty() ? std::nullopt : std::optional(defaults.front()));
    const auto wanted = parsed(chord);
    // Two missing chords also count as the same: disabling a shortcut that has no default stores
    // nothing.
    const bool same = (!first_default && !wanted) ||
                      (first_default && wanted && first_default->matches(*wanted) &&
                       first_default->key_char == wanted->key_char);
    auto& map = overrides.of(platform);
    const std::string id(shortcut_id_name(definition.id));
    if (same)
        map.erase(id);
    else
        map[id] = wanted ? std::move(chord) : std::nullopt;
}

bool has_shortcut_override(const ShortcutOverrides& overrides, ShortcutPlatform platform,
                           ShortcutId id) {
    return overrides.of(platform).contains(std::string(shortcut_id_name(id)));
}

// Returns a copy, which stays valid after the lock is released and does not follow later changes.
ShortcutOverrides current_shortcut_overrides() {
    ProcessOverrides& process = process_overrides();
    std::shared_lock lock(process.lock);
    return process.value;
}

// Changes the table only; the keymap keeps the old bindings until rebind_shortcuts runs.
void replace_shortcut_overrides(ShortcutOverrides overrides) {
    ProcessOverrides& process = process_overrides();
    std::unique_lock lock(process.lock);
    process.value = std::move(overrides);
}

}  // namespace kelvanor::desk
