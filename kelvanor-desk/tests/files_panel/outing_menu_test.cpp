#include "files_panel/outing_menu.hpp"

#include <gtest/gtest.h>

#include "files_panel/panel_fixture.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "laps/circuit_fixture.hpp"

namespace kelvanor::desk {
namespace {

using testing::PanelWindow;

telemetry::FileHandle circuit_outing(int laps) {
    telemetry::testing::OutingBuilder builder(telemetry::testing::CircuitSpec{}, 10.0);
    builder.drive(5, 60);
    for (int i = 0; i < laps; ++i)
        builder.drive(60 + i, 60 + i);
    builder.drive(5, 60);
    return builder.build();
}

struct Entry {
    std::string text;
    bool disabled;
    bool submenu;
};

std::vector<Entry> entries(const orsolt::ui::PopupMenu& menu) {
    std::vector<Entry> out;
    for (const auto& item : menu.items())
        if (item.kind != orsolt::ui::PopupMenuItem::Kind::separator)
            out.push_back({std::string(item.text.view()), item.disabled,
                           item.kind == orsolt::ui::PopupMenuItem::Kind::submenu});
    return out;
}

void click(const orsolt::ui::PopupMenu& menu, std::string_view text, PanelWindow& w) {
    for (const auto& item : menu.items())
        if (item.text.view() == text && item.handler)
            (*item.handler)(kui::ClickEvent{}, w.window, w.app);
    w.settle();
}

TEST(OutingMenu, ListsItsEntriesInOrderAndExtendsOnlyWithACandidate) {
    PanelWindow w;
    auto first = w.add(circuit_outing(2), "first");
    auto menu = outing_menu(orsolt::ui::PopupMenu(), first, w.panel.downgrade(), w.window, w.app);
    std::vector<std::string> texts;
    for (const auto& entry : entries(menu))
        texts.push_back(entry.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Export", "Upload Outing", "Configure Channels",
                                               "Create Track from File", "Extend by", "Close"}));
    EXPECT_TRUE(entries(menu)[1].disabled) << "no cloud session, no upload";
    EXPECT_TRUE(entries(menu)[4].disabled) << "nothing to extend by";

    auto second = w.add(circuit_outing(2), "second");
    ASSERT_EQ(extend_candidates(first, w.state(), w.app).size(), 1u);
    menu = outing_menu(orsolt::ui::PopupMenu(), first, w.panel.downgrade(), w.window, w.app);
    EXPECT_TRUE(entries(menu)[4].submenu);
    EXPECT_FALSE(entries(menu)[4].disabled);

    const auto before = w.app.read(first).telemetry->sample_count();
    extend_outing(first, second, w.handle, w.app);
    w.settle();
    EXPECT_EQ(w.app.read(first).telemetry->sample_count(),
              before + w.app.read(second).telemetry->sample_count());
}

TEST(OutingMenu, CreatingATrackFromTheFileTimesTheOutingsAgainstIt) {
    PanelWindow w;
    auto outing = w.add(circuit_outing(3), "outing");
    ASSERT_EQ(w.app.read(outing).laps.size(), 1u);
    auto menu = outing_menu(orsolt::ui::PopupMenu(), outing, w.panel.downgrade(), w.window, w.app);
    click(menu, "Create Track from File", w);
    w.settle();
    EXPECT_NE(current_track_handle(w.app), nullptr);
}

}  // namespace
}  // namespace kelvanor::desk
