#pragma once
// The keyboard shortcuts as the published application settings list them: per shortcut its
// action id and its binding (the user's override, which may unbind it, else its first default),
// as a list of zero or one chord.

#include <span>
#include <string>
#include <vector>

#include "kelvanor-desk/shortcuts/shortcut_overrides.hpp"

namespace kelvanor::desk {

struct ShortcutRow {
    std::string action_id;
    std::vector<std::string> bindings;  // empty when unbound
    friend bool operator==(const ShortcutRow&, const ShortcutRow&) = default;
};

std::vector<ShortcutRow> shortcut_rows(std::span<const ShortcutDefinition> definitions,
                                       const ShortcutOverrides& overrides,
                                       ShortcutPlatform platform);

}  // namespace kelvanor::desk
