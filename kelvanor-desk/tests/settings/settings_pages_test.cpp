// The element ids of the settings window's rows: a setting row is named by its variant, a
// shortcut row by its action's name and a mouse gesture row by its text.

#include "kelvanor-desk/settings/settings_pages.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

TEST(SettingsRowElementId, EachFormOfRowKeyNamesItsRow) {
    struct Case {
        SettingsItemKey key;
        std::string id;
    };
    const Case cases[] = {
        {SettingRow::FontSize, "settings-row-FontSize"},
        {SettingRow::AssistantChatGpt, "settings-row-AssistantChatGpt"},
        {SettingRow::PageEventDetectors, "settings-row-PageEventDetectors"},
        {ShortcutId::GeneralUndo, "settings-row-general.undo"},
        {MouseGestureKey{"plot_mouse.zoom"}, "settings-row-plot_mouse.zoom"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settings_row_element_id(c.key), c.id) << settings_item_debug(c.key);
}

}  // namespace
}  // namespace kelvanor::desk
