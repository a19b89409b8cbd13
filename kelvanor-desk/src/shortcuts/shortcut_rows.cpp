/*
 * Turns shortcut definitions and overrides into plain rows of id and primary chord, and turns such
 * rows into a JSON object keyed by id.
 */
#include "kelvanor-desk/shortcuts/shortcut_rows.hpp"

#include <algorithm>

namespace kelvanor::desk {

std::vector<ShortcutRow> shortcut_rows(std::span<const ShortcutDefinition> definitions,
                                       const ShortcutOverrides& overrides,
                                       ShortcutPlatform platform) {
    std::vector<ShortcutRow> rows;
    rows.reserve(definitions.size());
    for (const ShortcutDefinition& definition : definitions) {
        ShortcutRow row{.action_id = std::string(shortcut_id_name(definition.id)), .bindings = {}};
        // A shortcut without a chord still gets its row, with an empty list, so it appears in the
        // table as disabled or unassigned.
        if (auto chord = effective_primary_chord(overrides, definition, platform))
            row.bindings.push_back(std::move(*chord));
        rows.push_back(std::move(row));
    }
    return rows;
}

telemetry::json::Json keyboard_shortcut_table(std::span<const ShortcutRow> rows) {
    // Sorts pointers, so the caller's rows are neither copied nor reordered.
    std::vector<const ShortcutRow*> sorted;
    sorted.reserve(rows.size());
    for (const ShortcutRow& row : rows)
        sorted.push_back(&row);
    std::ranges::sort(sorted, {}, &ShortcutRow::action_id);
    telemetry::json::Json table = telemetry::json::Json::object();
    for (const ShortcutRow* row : sorted)
        table[row->action_id] = row->bindings;
    return table;
}

}  // namespace kelvanor::desk
