// The title bar's page tabs as a person names a page: every tab keeps its fixed width, a name
// longer than the tab is cut at the tab's edge instead of running over its neighbours, and the
// name field shows whole in its tab while the name is typed.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "road/road_views.hpp"
#include "ui-framework/scene.hpp"

#include <QString>
#include <QTest>

namespace kelvanor::desk {
namespace {

using testing::click_text_on_top;
using testing::ProgramHome;
using testing::RoadProgram;

// The part of the last drawn item that `drawn` gives bounds for left visible by the clips around
// it; none when no item matches.
using DrawnBounds = std::function<std::optional<kui::Bounds>(const kui::Primitive&)>;
void visible_part(const kui::Scene& scene, const DrawnBounds& drawn,
                  std::vector<kui::Bounds>& clips, std::optional<kui::Bounds>& found) {
    for (const kui::Primitive& item : scene.items()) {
        if (const auto* clip = std::get_if<kui::PushClip>(&item)) {
            clips.push_back(clip->bounds);
        } else if (std::holds_alternative<kui::PopClip>(item)) {
            if (!clips.empty())
                clips.pop_back();
        } else if (const auto* group = std::get_if<kui::OpacityGroup>(&item)) {
            if (group->content)
                visible_part(*group->content, drawn, clips, found);
        } else if (const auto bounds = drawn(item)) {
            kui::Bounds kept = *bounds;
            for (const kui::Bounds& bound : clips)
                kept = kept.intersect(bound);
            found = kept;
        }
    }
}

// The part of a drawn line of text left visible; none when no line reads `wanted`.
std::optional<kui::Bounds> visible_text(const kui::Scene& scene, std::string_view wanted) {
    std::vector<kui::Bounds> clips;
    std::optional<kui::Bounds> found;
    visible_part(
        scene,
        [wanted](const kui::Primitive& item) -> std::optional<kui::Bounds> {
            const auto* text = std::get_if<kui::TextPrimitive>(&item);
            if (!text || text->line.text() != wanted)
                return std::nullopt;
            return kui::Bounds{text->origin, {text->line.width(), text->line_height}};
        },
        clips, found);
    return found;
}

// The part of the box drawn over exactly `box` (a field's fill and border) left visible; none
// when no such box is drawn.
std::optional<kui::Bounds> visible_box(const kui::Scene& scene, kui::Bounds box) {
    const auto same = [](float a, float b) { return std::abs(a - b) < 0.5F; };
    std::vector<kui::Bounds> clips;
    std::optional<kui::Bounds> found;
    visible_part(
        scene,
        [&](const kui::Primitive& item) -> std::optional<kui::Bounds> {
            const auto* quad = std::get_if<kui::QuadPrimitive>(&item);
            if (!quad || !same(quad->bounds.left(), box.left()) ||
                !same(quad->bounds.top(), box.top()) || !same(quad->bounds.right(), box.right()) ||
                !same(quad->bounds.bottom(), box.bottom()))
                return std::nullopt;
            return quad->bounds;
        },
        clips, found);
    return found;
}

// The first drawn line of text that starts with `start`; empty when there is none.
std::string drawn_text_starting(const kui::Scene& scene, std::string_view start) {
    for (const kui::TextPrimitive* text : scene.all<kui::TextPrimitive>())
        if (text->line.text().starts_with(start))
            return std::string(text->line.text());
    return {};
}

const kui::Window::AccessNode* node_labelled(RoadProgram& program, kui::AccessRole role,
                                             std::string_view label) {
    for (const auto* node : program.nodes(role, label))
        if (node->info.label.view() == label)
            return node;
    return nullptr;
}

TEST(APageTabRoad, ALongestPageNameIsCutAtItsTabsEdge) {
    ProgramHome home;
    RoadProgram program(home);
    const auto add_page = program.nodes(kui::AccessRole::button, "Add Page");
    ASSERT_FALSE(add_page.empty());
    ASSERT_TRUE(program.click_node(add_page.front()));
    ASSERT_TRUE(click_text_on_top(program, "Empty Page"));
    const std::string second = testing::active_page_name(program);
    ASSERT_TRUE(
        program.click_node(node_labelled(program, kui::AccessRole::tab, "Basic Telemetry")));
    program.settle();

    // The longest name a page takes: 256 bytes, 128 two-byte letters.
    std::string longest;
    for (int i = 0; i < 128; ++i)
        longest += "\u00e9";
    ASSERT_TRUE(program.click_node(node_labelled(program, kui::AccessRole::button, "Rename")));
    program.key(Qt::Key_A, Qt::ControlModifier);
    // Typed as the letters they are, not byte by byte.
    for (int i = 0; i < 128; ++i)
        QTest::sendKeyEvent(QTest::Click, program.qwindow(), Qt::Key_unknown,
                            QString::fromUtf8("\u00e9"), Qt::NoModifier);
    program.settle();
    program.key(Qt::Key_Return);
    // The pointer leaves the bar, so that no tooltip repeats the name.
    program.move(QPoint(700, 500));
    program.let_time_pass(std::chrono::milliseconds(1000));
    ASSERT_EQ(testing::active_page_name(program), longest);
    program.screenshot("longest_page_name");

    const auto* tab = node_labelled(program, kui::AccessRole::tab, longest);
    const auto* next = node_labelled(program, kui::AccessRole::tab, second);
    const auto plus = program.nodes(kui::AccessRole::button, "Add Page");
    ASSERT_TRUE(tab && next && !plus.empty());
    EXPECT_EQ(tab->bounds.size.width, next->bounds.size.width) << "every tab has the one width";
    // The name is cut before the tab's edge and ends in an ellipsis.
    const std::string cut = drawn_text_starting(program.window().scene(), "\u00e9\u00e9");
    ASSERT_TRUE(cut.ends_with("\u2026")) << cut;
    ASSERT_LT(cut.size(), longest.size());
    const std::optional<kui::Bounds> shown = visible_text(program.window().scene(), cut);
    ASSERT_TRUE(shown) << "the name is drawn";
    EXPECT_GT(shown->size.width, 0.0F) << "the name's start is seen";
    EXPECT_GE(shown->left(), tab->bounds.left());
    EXPECT_LE(shown->right(), tab->bounds.right()) << "nothing of it over the next tab";
    EXPECT_LE(shown->right(), next->bounds.left());
    EXPECT_LE(shown->right(), plus.front()->bounds.left());
    // The rename button stays whole inside the tab beside the cut name.
    const auto* rename = node_labelled(program, kui::AccessRole::button, "Rename");
    ASSERT_TRUE(rename);
    EXPECT_LE(rename->bounds.right(), tab->bounds.right());
    EXPECT_GE(rename->bounds.left(), shown->right() - 1.0F);
    // The "Page actions" button shown over the tab lies beside the rename button, not over it.
    program.move(
        QPoint(static_cast<int>(tab->bounds.center().x), static_cast<int>(tab->bounds.center().y)));
    const auto* menu = node_labelled(program, kui::AccessRole::button, "Page actions");
    ASSERT_TRUE(menu && tab->bounds.contains(menu->bounds.center()));
    EXPECT_LE(rename->bounds.right(), menu->bounds.left() + 0.5F);
    program.screenshot("longest_page_name_hovered");
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

// The first accessible element of `role` lying inside `area`.
const kui::Window::AccessNode* node_inside(RoadProgram& program, kui::AccessRole role,
                                           std::string_view label, kui::Bounds area) {
    for (const auto* node : program.nodes(role, label))
        if (node->bounds.left() >= area.left() && node->bounds.right() <= area.right() + 0.5F)
            return node;
    return nullptr;
}

TEST(APageTabRoad, TheRenameFieldShowsWholeInItsTabWithRoomForALongerName) {
    ProgramHome home;
    RoadProgram program(home);
    const auto add_page = program.nodes(kui::AccessRole::button, "Add Page");
    ASSERT_FALSE(add_page.empty());
    ASSERT_TRUE(program.click_node(add_page.front()));
    ASSERT_TRUE(click_text_on_top(program, "Empty Page"));
    const std::string name = testing::active_page_name(program);
    const auto* tab = node_labelled(program, kui::AccessRole::tab, name);
    ASSERT_TRUE(tab);
    const kui::Bounds tab_box = tab->bounds;
    ASSERT_TRUE(
        program.click_node(node_inside(program, kui::AccessRole::button, "Rename", tab_box)));

    const auto* field = node_inside(program, kui::AccessRole::text_input, "", tab_box);
    ASSERT_TRUE(field) << "the name field lies in the tab";
    const kui::Bounds field_box = field->bounds;
    EXPECT_GE(field_box.top(), tab_box.top());
    EXPECT_LE(field_box.bottom(), tab_box.bottom());
    const std::optional<kui::Bounds> shown = visible_box(program.window().scene(), field_box);
    ASSERT_TRUE(shown) << "the field's box is drawn";
    EXPECT_NEAR(shown->size.height, field_box.size.height, 0.5F)
        << "neither its text nor its lower border is cut off";
    EXPECT_NEAR(shown->size.width, field_box.size.width, 0.5F);
    // The field ends before the tab's other buttons, which lie over the tab's right edge.
    const auto* rename = node_inside(program, kui::AccessRole::button, "Rename", tab_box);
    const auto* menu = node_inside(program, kui::AccessRole::button, "Page actions", tab_box);
    ASSERT_TRUE(rename && menu);
    EXPECT_LE(field_box.right(), rename->bounds.left() + 0.5F);
    EXPECT_LE(rename->bounds.right(), menu->bounds.left() + 0.5F);

    // A name a little longer than the old one is typed without the field scrolling it.
    program.key(Qt::Key_A, Qt::ControlModifier);
    program.type("Undo Walk");
    program.settle();
    const auto page = testing::active_page(program);
    ASSERT_TRUE(page && page->read(program.app()).rename_input);
    const orsolt::ui::InputState& input =
        page->read(program.app()).rename_input->read(program.app());
    ASSERT_EQ(input.text(), "Undo Walk");
    ASSERT_TRUE(input.last_layout && !input.last_layout->lines.empty());
    EXPECT_GE(input.last_layout->text_origin.x + 0.5F, input.last_layout->bounds.origin.x)
        << "the name's start is not scrolled out of sight";
    EXPECT_GE(input.last_layout->bounds.size.width + 0.5F,
              input.last_layout->lines.front().shape.width());
    program.screenshot("page_tab_renaming");
    program.key(Qt::Key_Return);
    EXPECT_EQ(testing::active_page_name(program), "Undo Walk");
}

}  // namespace
}  // namespace kelvanor::desk
