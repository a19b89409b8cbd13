#pragma once
// The keyboard shortcuts as the published application settings list them: per shortcut its
// action id and its binding (the user's override, which may unbind it, else its first default),
// as a list of zero or one chord. The published table holds the rows as one object from action
// id, in sorted order, to that list.

#include <span>
#include <string>
#include <vector>

#include "kelvanor-desk/shortcuts/shortcut_overrides.hpp"
#include "telemetry-lib/util/json_value.hpp"

namespace kelvanor::desk {

struct ShortcutRow {
    std::string action_id;
    std::vector<std::string> bindings;  // empty when unbound
    friend bool operator==(const ShortcutRow&, const ShortcutRow&) = default;
};

std::vector<ShortcutRow> shortcut_rows(std::span<const ShortcutDefinition> definitions,
                                       const ShortcutOverrides& overrides,
                                       ShortcutPlatform platform);

telemetry::json::Json keyboard_shortcut_table(std::span<const ShortcutRow> rows);

}  // namespace kelvanor::desk
