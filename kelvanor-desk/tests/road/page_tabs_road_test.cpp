// The title bar's page tabs as a person names a page: every tab keeps its fixed width, and a
// name longer than the tab is cut at the tab's edge instead of running over its neighbours.

#include <gtest/gtest.h>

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

// The part of a drawn line of text left visible by the clips around it; none when no line reads
// `wanted`.
void visible_text(const kui::Scene& scene, std::string_view wanted, std::vector<kui::Bounds>& clips,
                  std::optional<kui::Bounds>& found) {
    for (const kui::Primitive& item : scene.items()) {
        if (const auto* clip = std::get_if<kui::PushClip>(&item)) {
            clips.push_back(clip->bounds);
        } else if (std::holds_alternative<kui::PopClip>(item)) {
            if (!clips.empty())
                clips.pop_back();
        } else if (const auto* group = std::get_if<kui::OpacityGroup>(&item)) {
            if (group->content)
                visible_text(*group->content, wanted, clips, found);
        } else if (const auto* text = std::get_if<kui::TextPrimitive>(&item);
                   text && text->line.text() == wanted) {
            kui::Bounds kept{text->origin, {text->line.width(), text->line_height}};
            for (const kui::Bounds& bound : clips)
                kept = kept.intersect(bound);
            found = kept;
        }
    }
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
    std::vector<kui::Bounds> clips;
    std::optional<kui::Bounds> shown;
    visible_text(program.window().scene(), longest, clips, shown);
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
}

}  // namespace
}  // namespace kelvanor::desk
