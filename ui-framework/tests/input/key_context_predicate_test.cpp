// Key context predicates: their grammar, where they hold on a context stack, and a binding
// written with one reaching its action on a real window.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/qt_window_fixture.hpp"
#include "ui-framework/key_context_predicate.hpp"

namespace kui {
namespace {

using testing::QtWindowTest;

// Parses predicates, asks each at which depth of a context stack it holds, and then sends real
// keys to a window whose binding uses one. A name is compared with the single context at the depth
// looked at, not with those around it, and the deepest depth that fits is the answer. A not binds
// tighter than an and, and an and tighter than an or.
std::vector<SharedString> stack_of(std::vector<std::string> names) {
    return {names.begin(), names.end()};
}

TEST(KeyContextPredicate, HoldsOnTheStacksOfItsCases) {
    struct Case {
        std::string predicate;
        std::vector<std::string> stack;
        // Counted from 1 at the outermost context; 0 means it holds on an empty stack, and no
        // value means it holds nowhere.
        std::optional<std::size_t> deepest;
    };
    // "a && b" holds nowhere on a, b, since no one context has both names. "!Input" on
    // kelvanor-root, Input fails at depth 2 but holds at 1.
    const std::vector<Case> cases = {
        {"kelvanor-root", {"kelvanor-root"}, 1},
        {"kelvanor-root", {"kelvanor-root", "Input"}, 1},
        {"kelvanor-root", {"math-channel-editor"}, std::nullopt},
        {"kelvanor-root && !Input", {"kelvanor-root", "Input"}, 1},
        {"kelvanor-root && !Input", {"kelvanor-root", "telemetry-page"}, 1},
        {"!Input", {"kelvanor-root", "Input"}, 1},
        {"!Input", {}, 0},
        {"Input", {}, std::nullopt},
        {"a && b", {"a", "b"}, std::nullopt},
        {"a || b", {"a", "b"}, 2},
        {"x && !y || b", {"a", "b"}, 2},
        {"(x || a) && !b", {"a", "b"}, 1},
        {"!b", {"a", "b"}, 1},
    };
    for (const Case& c : cases) {
        auto predicate = KeyContextPredicate::parse(c.predicate);
        // Stops the test on a parse failure, before the predicate is used below.
        ASSERT_TRUE(predicate) << c.predicate;
        EXPECT_EQ(predicate->deepest_match(stack_of(c.stack)), c.deepest) << c.predicate;
    }
}

TEST(KeyContextPredicate, RefusesTextsOutsideTheGrammar) {
    for (std::string_view text : {"", "a &&", "&& a", "(a", "a)", "a & b", "a b", "!"}) {
        EXPECT_FALSE(KeyContextPredicate::parse(text)) << text;
    }
}

struct Confirm : ActionOf<Confirm> {
    static constexpr std::string_view action_name = "ui::Confirm";
};

TEST(KeyContextPredicate, ABindingWithAPredicateFiresOnlyWhereItHolds) {
    QtWindowTest w;
    int confirmed = 0;
    FocusHandle input_focus;
    FocusHandle list_focus;
    w.open({200, 200}, [&](Window&, App&) {
        return into_any(div()
                            .key_context("Root")
                            .size_full()
                            .on_action<Confirm>([&](const Confirm&, Window&, App&) { ++confirmed; })
                            .child(div().key_context("Input").track_focus(input_focus).size(px(10)))
                            .child(div().key_context("List").track_focus(list_focus).size(px(10))));
    });
    // Only checks that a mixed predicate is accepted; this binding is not added to the app.
    ASSERT_TRUE(KeyBinding::create("f", Confirm{}, "Root && !Input || Nothing"));
    // The stack is Root, Input for the first key and Root, List for the second, so only the second
    // matches.
    w.t.app().bind_keys({key_binding("f", Confirm{}, "List || Nothing")});
    w.window().focus(input_focus);
    w.draw();
    w.key(Qt::Key_F);
    EXPECT_EQ(confirmed, 0) << "under the input the predicate holds nowhere";
    w.window().focus(list_focus);
    w.draw();
    w.key(Qt::Key_F);
    EXPECT_EQ(confirmed, 1);
}

// All three spellings set the same modifier, so a binding may use whichever its writer knows.
TEST(Keystroke, ReadsCmdAndWinAsThePlatformModifier) {
    for (std::string_view text : {"cmd-q", "win-q", "super-q"}) {
        auto parsed = Keystroke::parse(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_TRUE(parsed->modifiers.platform) << text;
        EXPECT_EQ(parsed->key, "q");
    }
}

}  // namespace
}  // namespace kui
