#pragma once
// The user's replacements of shortcut chords, one map per platform family from the shortcut's
// id text to a chord (or none: the shortcut has no chord there); an id without entry keeps the
// table's defaults. Every stored chord passed normalize_chord or copies a table default, so it
// always parses.
//
// Persisted under "keyboard-shortcuts" as {"mac": {...}, "other": {...}}, a member written only
// when its map is not empty, values a chord or null; reading also takes an array per id (the
// first usable chord wins, an empty array is no chord). Saved ids the table does not know, ids
// of the Application group and unusable values are skipped with a warning.
//
// One process-wide value sits behind a reader-writer lock: readers copy, writers swap it whole.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk/shortcuts/shortcut_table.hpp"
#include "telemetry-lib/util/json_value.hpp"

namespace kelvanor::desk {

struct ShortcutOverrides {
    using Map = std::map<std::string, std::optional<std::string>>;
    Map mac;
    Map other;

    Map& of(ShortcutPlatform platform) { return platform == ShortcutPlatform::mac ? mac : other; }
    const Map& of(ShortcutPlatform platform) const {
        return platform == ShortcutPlatform::mac ? mac : other;
    }
    telemetry::json::Json serialize() const;
    // The overrides of a saved document, with the warnings for what it skips.
    static ShortcutOverrides from_saved(const telemetry::json::Json& saved);
    friend bool operator==(const ShortcutOverrides&, const ShortcutOverrides&) = default;
};

inline constexpr std::string_view keyboard_shortcuts_key = "keyboard-shortcuts";

// The override as a list of one (empty when it has no chord) or, without entry, every default.
std::vector<std::string> effective_chords(const ShortcutOverrides& overrides,
                                          const ShortcutDefinition& definition,
                                          ShortcutPlatform platform);
// The override when there is an entry (possibly none), else the first default, else none.
std::optional<std::string> effective_primary_chord(const ShortcutOverrides& overrides,
                                                   const ShortcutDefinition& definition,
                                                   ShortcutPlatform platform);
// Sets the chord; choosing the first default again (or none where there is no default) removes
// the entry, which brings back every default of that platform.
void set_shortcut_override(ShortcutOverrides& overrides, ShortcutPlatform platform,
                           const ShortcutDefinition& definition, std::optional<std::string> chord);
bool has_shortcut_override(const ShortcutOverrides& overrides, ShortcutPlatform platform,
                           ShortcutId id);

// The process-wide overrides: a copy, and the swap that load and store use.
ShortcutOverrides current_shortcut_overrides();
void replace_shortcut_overrides(ShortcutOverrides overrides);

}  // namespace kelvanor::desk
