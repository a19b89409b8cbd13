#pragma once
// The pages of the Settings window and its fixed table of setting rows: each page's title, icon
// and navigation group; each row's page, section, label, description, search words and layout;
// and the key by which anything the window can find and highlight is named (a setting row, a
// keyboard shortcut or a plot mouse gesture).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kelvanor-desk/shortcuts/shortcut_table.hpp"

namespace kelvanor::desk {

enum class SettingsPage : std::uint8_t {
    General,
    Shortcuts,
    Assistants,
    Units,
    Vehicle,
    Scripts,
    Page
};
inline constexpr std::array fixed_settings_pages = {
    SettingsPage::General, SettingsPage::Shortcuts, SettingsPage::Assistants,
    SettingsPage::Units,   SettingsPage::Vehicle,   SettingsPage::Scripts};

// The tab the assistant side sees for a page, and the page a tab opens.
enum class SettingsTab : std::uint8_t {
    general,
    satellite_view,
    assistants,
    script_settings,
    page
};
SettingsTab settings_tab_of_page(SettingsPage page);
SettingsPage settings_page_of_tab(SettingsTab tab);

// "General" ...; the Page page's title is its workspace page's name (see page_title_or_default).
std::string_view settings_page_title(SettingsPage page);
std::string_view settings_page_variant_name(SettingsPage page);
std::string_view settings_page_icon(SettingsPage page);
// "Application", "Workspace" or "Pages".
std::string_view settings_page_group(SettingsPage page);
inline constexpr std::array<std::string_view, 3> settings_page_groups = {"Application", "Workspace",
                                                                         "Pages"};
// A workspace page's name, or "Page" when it has none.
std::string page_title_or_default(std::string_view name);

enum class SettingRow : std::uint8_t {
    FontSize,
    ColorVision,
    Version,
    UpdateChannel,
    PlotWheel,
    AssistantAccess,
    AssistantClaude,
    AssistantChatGpt,
    UnitSystem,
    CarWidth,
    GpsOffsetX,
    GpsOffsetY,
    ScriptSettings,
    PageSectors,
    PageScriptOverrides,
    PageShowEvents,
    PageEventFilters,
    PageEventDetectors,
    Account,
};

// Inline: label left, control right. Block: label above a full-width control. Panel: the
// control alone at full width.
enum class RowLayout : std::uint8_t { Inline, Block, Panel };

struct SettingRowSpec {
    SettingRow row;
    SettingsPage page;
    std::string_view section;
    std::string_view label;
    std::optional<std::string_view> description;
    std::vector<std::string_view> keywords;
    RowLayout layout = RowLayout::Inline;
};

// Every row in display order.
const std::vector<SettingRowSpec>& setting_row_table();
std::string_view setting_row_variant_name(SettingRow row);

// A plot mouse gesture, by its id text such as "plot_mouse.zoom".
struct MouseGestureKey {
    std::string id;
    friend bool operator==(const MouseGestureKey&, const MouseGestureKey&) = default;
};

// What the window can find and highlight.
using SettingsItemKey = std::variant<SettingRow, ShortcutId, MouseGestureKey>;
// Element id form: "FontSize", "general.load_data", "plot_mouse.zoom".
std::string settings_item_name(const SettingsItemKey& key);
// Result id form: `Setting(FontSize)`, `Shortcut(LoadData)`, `Mouse("plot_mouse.zoom")`.
std::string settings_item_debug(const SettingsItemKey& key);
// "settings-row-" followed by the key's element id form: "settings-row-FontSize",
// "settings-row-general.undo", "settings-row-plot_mouse.zoom".
std::string settings_row_element_id(const SettingsItemKey& key);

}  // namespace kelvanor::desk
