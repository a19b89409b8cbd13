#include "kelvanor-desk/shortcuts/shortcut_rows.hpp"

namespace kelvanor::desk {

std::vector<ShortcutRow> shortcut_rows(std::span<const ShortcutDefinition> definitions,
                                       const ShortcutOverrides& overrides,
                                       ShortcutPlatform platform) {
    std::vector<ShortcutRow> rows;
    rows.reserve(definitions.size());
    for (const ShortcutDefinition& definition : definitions) {
        ShortcutRow row{.action_id = std::string(shortcut_id_name(definition.id)), .bindings = {}};
        if (auto chord = effective_primary_chord(overrides, definition, platform))
            row.bindings.push_back(std::move(*chord));
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace kelvanor::desk
