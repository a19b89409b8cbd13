/*
 * Describes the Settings dialog as data: its pages, its rows with the words a search finds them
 * by, and the names their results and elements go by. Lookups for pages and row names index
 * constant arrays by enum value, so the arrays and enums have to agree in order. The row table is
 * built once on first use and then shared by reference. Items of three kinds, settings, shortcuts
 * and mouse gestures, are named through visitors over one key variant.
 */
#include "kelvanor-desk/settings/settings_pages.hpp"

namespace kelvanor::desk {
namespace {

// One line of page_infos. `variant` is a separate name that can differ from the shown title:
// "Keyboard shortcuts" goes with "Shortcuts".
struct PageInfo {
    std::string_view title;
    std::string_view variant;
    std::string_view icon;
    std::string_view group;
    // Several pages can share a tab, so this is no unique key: General, Shortcuts and Units all
    // name `general`.
    SettingsTab tab;
};

// Entries stand in SettingsPage order, as info() uses the enum value as the index. Moving an entry
// or inserting a page in only one of the two places would give pages each other's titles, icons
// and tabs. The texts are literals, so the views into them last as long as the program.
constexpr std::array<PageInfo, 7> page_infos = {{
    {"General", "General", "icons/settings.svg", "Application", SettingsTab::general},
    {"Keyboard shortcuts", "Shortcuts", "icons/keyboard.svg", "Application", SettingsTab::general},
    {"AI assistants", "Assistants", "icons/bot.svg", "Application", SettingsTab::assistants},
    {"Units", "Units", "icons/ruler-dimension-line.svg", "Workspace", SettingsTab::general},
    {"Vehicle", "Vehicle", "icons/car.svg", "Workspace", SettingsTab::satellite_view},
    {"Scripts", "Scripts", "icons/calculator.svg", "Workspace", SettingsTab::script_settings},
    {"Page", "Page", "icons/chart-line.svg", "Pages", SettingsTab::page},
}};

// Precondition: the enum value lies in 0 to 6, since the array access does no range check.
const PageInfo& info(SettingsPage page) {
    return page_infos[static_cast<std::size_t>(page)];
}

// In SettingRow order, which differs from the order of build_rows(): Account is the last name here
// but the first row there. A new row needs a name at its enum position and a larger array size; an
// array with too few names still compiles and leaves empty views at the end.
constexpr std::array<std::string_view, 19> row_variants = {
    "FontSize",        "ColorVision",      "Version",
    "UpdateChannel",   "PlotWheel",        "AssistantAccess",
    "AssistantClaude", "AssistantChatGpt", "UnitSystem",
    "CarWidth",        "GpsOffsetX",       "GpsOffsetY",
    "ScriptSettings",  "PageSectors",      "PageScriptOverrides",
    "PageShowEvents",  "PageEventFilters", "PageEventDetectors",
    "Account"};

// The shortcut ids as the result ids name them, in ShortcutId order.
constexpr std::array<std::string_view, shortcut_count> shortcut_variants = {"LoadData",
                                                                            "Undo",
                                                                            "Redo",
                                                                            "OpenSettings",
                                                                            "HighlightPreviousLap",
                                                                            "HighlightNextLap",
                                                                            "PreviousLapOfOuting",
                                                                            "NextLapOfOuting",
                                                                            "ShiftLapLeft",
                                                                            "ShiftLapRight",
                                                                            "AddPlot",
                                                                            "ExpandView",
                                                                            "RestoreView",
                                                                            "PreviousFrame",
                                                                            "NextFrame",
                                                                            "PlayPause",
                                                                            "Mute",
                                                                            "AddPage",
                                                                            "RemovePage",
                                                                            "CancelPageRename",
                                                                            "SaveScript",
                                                                            "RunPreview",
                                                                            "CancelPreview",
                                                                            "FindInScript",
                                                                            "HideApp",
                                                                            "HideOthers",
                                                                            "MinimizeWindow",
                                                                            "ToggleFullScreen",
                                                                            "Quit"};

constexpr std::string_view script_settings_description =
    "Named values that scripts read through number inputs declared with setting = \"name\".";

// The order of this list is the order in which settings_candidates() goes through the rows, and it
// doesn't have to follow SettingRow. The keywords add words the label lacks, such as "mph" for the
// unit system, so that a search has more to match. An empty section, as that row has, becomes an
// empty category in its search entry.
std::vector<SettingRowSpec> build_rows() {
    using P = SettingsPage;
    using R = SettingRow;
    using L = RowLayout;
    return {
        // The cloud account comes first, where a user looks for signing in.
        {R::Account,
         P::General,
         "Account",
         "Orsolt Cloud",
         std::nullopt,
         {"sign in", "sign out", "log in", "login", "account", "cloud", "user"},
         L::Inline},
        {R::FontSize,
         P::General,
         "Appearance",
         "Font size",
         std::nullopt,
         {"text size", "scale", "zoom", "interface", "larger", "smaller"},
         L::Inline},
        {R::ColorVision,
         P::General,
         "Appearance",
         "Color vision",
         std::nullopt,
         {"colour", "color blind", "colour blind", "colorblind", "colourblind", "deuteranopia",
          "protanopia", "tritanopia", "red green", "blue yellow", "accessibility"},
         L::Inline},
        {R::Version,
         P::General,
         "Updates",
         "Version",
         std::nullopt,
         {"check for updates", "restart", "release", "about"},
         L::Inline},
        {R::UpdateChannel,
         P::General,
         "Updates",
         "Update channel",
         std::nullopt,
         {"stable", "beta", "release"},
         L::Inline},
        {R::PlotWheel,
         P::Shortcuts,
         "Mouse in plots",
         "Mouse wheel in plots",
         std::nullopt,
         {"zoom", "scroll", "pan", "sideways", "Pi", "Cosworth"},
         L::Inline},
        {R::AssistantAccess,
         P::Assistants,
         "",
         "Allow assistant access",
         "Claude or ChatGPT can work with scripts and analysis in Kelvanor.",
         {"ai", "mcp", "claude", "chatgpt", "connect", "enable"},
         L::Inline},
        {R::AssistantClaude,
         P::Assistants,
         "Setup",
         "Claude",
         "Claude Code and Claude Desktop",
         {"install", "integration", "mcp", "repair", "update", "remove"},
         L::Inline},
        {R::AssistantChatGpt,
         P::Assistants,
         "Setup",
         "ChatGPT",
         "Codex and ChatGPT Desktop",
         {"install", "integration", "mcp", "repair", "update", "remove", "codex"},
         L::Inline},
        {R::UnitSystem,
         P::Units,
         "",
         "Unit system",
         std::nullopt,
         {"metric", "imperial", "km/h", "mph", "kilometres", "miles"},
         L::Inline},
        {R::CarWidth,
         P::Vehicle,
         "Geometry",
         "Car width (m)",
         "0 uses the default track line width.",
         {"satellite", "map", "track line", "vehicle"},
         L::Inline},
        {R::GpsOffsetX,
         P::Vehicle,
         "Geometry",
         "GPS sensor offset X (m)",
         "Positive X means the sensor is right of vehicle center.",
         {"satellite", "map", "antenna", "position", "lateral"},
         L::Inline},
        {R::GpsOffsetY,
         P::Vehicle,
         "Geometry",
         "GPS sensor offset Y (m)",
         "Positive Y means the sensor is forward of vehicle center.",
         {"satellite", "map", "antenna", "position", "longitudinal"},
         L::Inline},
        {R::ScriptSettings,
         P::Scripts,
         "",
         "Script settings",
         script_settings_description,
         {"named values", "variables", "constants", "math channels", "import", "export"},
         L::Block},
        {R::PageSectors,
         P::Page,
         "Layout",
         "Sectors bar",
         std::nullopt,
         {"sector", "header", "show", "hide"},
         L::Inline},
        {R::PageScriptOverrides,
         P::Page,
         "Scripts",
         "Script setting overrides",
         "Values scripts on this page read instead of the global script settings.",
         {"named values", "variables", "constants"},
         L::Block},
        {R::PageShowEvents,
         P::Page,
         "Events",
         "Show timeline events",
         std::nullopt,
         {"markers", "event lane"},
         L::Inline},
        {R::PageEventFilters,
         P::Page,
         "Events",
         "Event filters",
         std::nullopt,
         {"type", "min", "max", "unit", "message", "markers"},
         L::Panel},
        {R::PageEventDetectors,
         P::Page,
         "Event detectors",
         "Event detectors",
         std::nullopt,
         {"script", "add detector", "generate events"},
         L::Panel},
    };
}

// Visitor giving the plain name of an item; each alternative of SettingsItemKey needs an overload,
// or std::visit doesn't compile.
struct ItemName {
    std::string operator()(SettingRow row) const {
        return std::string(setting_row_variant_name(row));
    }
    std::string operator()(ShortcutId id) const { return std::string(shortcut_id_name(id)); }
    // A gesture brings its own id, so no table lists the gestures here.
    std::string operator()(const MouseGestureKey& gesture) const { return gesture.id; }
};

// Visitor giving the name wrapped in its kind, so a setting and a shortcut with equal names stay
// apart: FontSize reads Setting(FontSize), and the shortcut variant Undo reads Shortcut(Undo).
struct ItemDebug {
    std::string operator()(SettingRow row) const {
        return "Setting(" + std::string(setting_row_variant_name(row)) + ")";
    }
    // Uses shortcut_variants and not shortcut_id_name(), so this text and the one from ItemName
    // can differ for the same shortcut.
    std::string operator()(ShortcutId id) const {
        return "Shortcut(" + std::string(shortcut_variants[static_cast<std::size_t>(id)]) + ")";
    }
    // The id goes between quotation marks as it is, without escaping.
    std::string operator()(const MouseGestureKey& gesture) const {
        return "Mouse(\"" + gesture.id + "\")";
    }
};

}  // namespace

// Loses information for pages that share a tab: Units gives `general`, and settings_page_of_tab()
// turns that back into General.
SettingsTab settings_tab_of_page(SettingsPage page) {
    return info(page).tab;
}

// Picks one page per tab, the first of those sharing `general`. The switch has no default, so a
// compiler with switch warnings can point out a tab added without a case.
SettingsPage settings_page_of_tab(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general:
            return SettingsPage::General;
        case SettingsTab::satellite_view:
            return SettingsPage::Vehicle;
        case SettingsTab::assistants:
            return SettingsPage::Assistants;
        case SettingsTab::script_settings:
            return SettingsPage::Scripts;
        case SettingsTab::page:
            return SettingsPage::Page;
    }
    // Reached only by a value outside the enumerators listed above.
    return SettingsPage::General;
}

std::string_view settings_page_title(SettingsPage page) {
    return info(page).title;
}
std::string_view settings_page_variant_name(SettingsPage page) {
    return info(page).variant;
}
std::string_view settings_page_icon(SettingsPage page) {
    return info(page).icon;
}
std::string_view settings_page_group(SettingsPage page) {
    return info(page).group;
}

// Only an empty name is replaced; a name of blanks is kept as it is.
std::string page_title_or_default(std::string_view name) {
    return name.empty() ? std::string("Page") : std::string(name);
}

// The local static is built at the first call, with initialisation that the language makes
// thread-safe, and the reference stays valid until statics are destroyed at program end.
const std::vector<SettingRowSpec>& setting_row_table() {
    static const std::vector<SettingRowSpec> rows = build_rows();
    return rows;
}

// Indexes row_variants directly, so the same order and range rules hold as for info().
std::string_view setting_row_variant_name(SettingRow row) {
    return row_variants[static_cast<std::size_t>(row)];
}

std::string settings_item_name(const SettingsItemKey& key) {
    return std::visit(ItemName{}, key);
}

std::string settings_item_debug(const SettingsItemKey& key) {
    return std::visit(ItemDebug{}, key);
}

// FontSize gives "settings-row-FontSize". The kind isn't part of the id, so names have to differ
// across settings, shortcuts and gestures for the ids to be unique.
std::string settings_row_element_id(const SettingsItemKey& key) {
    return "settings-row-" + settings_item_name(key);
}

}  // namespace kelvanor::desk
