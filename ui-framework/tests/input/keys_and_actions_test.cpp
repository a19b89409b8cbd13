// Keystrokes, actions and key bindings: the keystroke grammar, actions built from JSON, and
// keystrokes on a real Qt window reaching actions through nested key contexts.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "input/qt_window_fixture.hpp"

namespace kui {
namespace {

using testing::QtWindowTest;

// Follows a key from its text to the listener it runs: texts are parsed into keystrokes, bindings
// tie them to actions in a named context, and the window looks for a match along the path from the
// focused element outwards. A matched action then travels that path, capture listeners first, and
// stops at the first ordinary listener unless that one propagates it. Most window tests write to a
// log in the order things happen, so comparing it checks order and absence at once. Bindings are
// added and the focused element drawn before a key is sent, except where the test is about doing
// without.
struct Cancel : ActionOf<Cancel> {
    static constexpr std::string_view action_name = "ui::Cancel";
};
// An action with data that cannot be made from JSON. The comparison operator lets two boxed
// actions of this type be told apart by their data.
struct Confirm : ActionOf<Confirm> {
    static constexpr std::string_view action_name = "ui::Confirm";
    static constexpr bool builds_from_json = false;
    bool secondary = false;
    friend bool operator==(const Confirm&, const Confirm&) = default;
};
struct Step : ActionOf<Step> {
    static constexpr std::string_view action_name = "number_input::Step";
    int by = 1;
    friend bool operator==(const Step&, const Step&) = default;
    // The checks must keep this order: asking for a key needs an object, and reading a missing key
    // from a constant JSON object is undefined in nlohmann::json. A text such as "x" or a fraction
    // is refused, not converted.
    static std::expected<Step, UiError> from_json(const nlohmann::json& j) {
        if (!j.is_object() || !j.contains("by") || !j["by"].is_number_integer())
            return std::unexpected(UiError{"number_input::Step needs an integer \"by\""});
        Step s;
        s.by = j["by"].get<int>();
        return s;
    }
};

TEST(Keystroke, ParsesTheBindingGrammar) {
    struct Case {
        const char* text;
        Modifiers modifiers;
        const char* key;
    };
    // The last part is the key and the parts before it are modifiers, so a hyphen can be the key
    // itself: "-" alone, or "ctrl--" with control. "secondary" is read as control here.
    Case cases[] = {
        {"escape", {}, "escape"},
        {"shift-tab", {.shift = true}, "tab"},
        {"secondary-c", {.control = true}, "c"},
        {"ctrl-alt-delete", {.control = true, .alt = true}, "delete"},
        {"[", {}, "["},
        {"secondary-]", {.control = true}, "]"},
        {"-", {}, "-"},
        {"ctrl--", {.control = true}, "-"},
        {"super-f5", {.platform = true}, "f5"},
    };
    for (const Case& c : cases) {
        auto k = Keystroke::parse(c.text);
        // The message is only evaluated when the check fails, so error() is not called on a
        // keystroke that parsed.
        ASSERT_TRUE(k) << c.text << ": " << k.error().message;
        EXPECT_EQ(k->key, c.key) << c.text;
        EXPECT_EQ(k->modifiers, c.modifiers) << c.text;
    }
    // Writing a keystroke out names the modifier it was resolved to, so "secondary" does not come
    // back.
    EXPECT_EQ(Keystroke::parse("secondary-c")->unparse(), "ctrl-c");
}

TEST(Keystroke, RefusesTextsOutsideTheGrammar) {
    // Among them are modifiers without a key, an unknown modifier, a short form of a key name, a
    // capital letter (written "shift-a" instead) and two keystrokes in one text.
    for (const char* text :
         {"", "ctrl-", "hyper-x", "shift-", "esc", "A", "ctrl-c ctrl-v", "secondary-enterr"}) {
        auto k = Keystroke::parse(text);
        EXPECT_FALSE(k) << text;
        // An EXPECT does not end the test, so error() is guarded against a text that parsed after
        // all.
        if (!k) {
            EXPECT_NE(k.error().message.find("invalid keystroke"), std::string::npos);
        }
    }
}

TEST(Actions, AreBuiltFromJsonOrRefusedWithTheKitText) {
    ActionRegistry registry;
    registry.add(action_registration<Cancel>());
    registry.add(action_registration<Confirm>());
    registry.add(action_registration<Step>());

    // Cancel carries no data, so a null JSON value is enough to build it.
    auto cancel = registry.build("ui::Cancel", nullptr);
    ASSERT_TRUE(cancel);
    EXPECT_EQ((*cancel)->name(), "ui::Cancel");
    EXPECT_EQ((*cancel)->type_id(), std::type_index(typeid(Cancel)));

    // Refused because of the action's type, whatever the JSON holds; the message names the action.
    auto confirm = registry.build("ui::Confirm", nlohmann::json::object());
    ASSERT_FALSE(confirm);
    EXPECT_EQ(confirm.error().message, "ui::Confirm cannot be built from JSON");

    // The nested braces make a JSON object with one member, by = 5.
    auto step = registry.build("number_input::Step", {{"by", 5}});
    ASSERT_TRUE(step);
    EXPECT_EQ(static_cast<const Step&>(**step).by, 5);
    EXPECT_FALSE(registry.build("number_input::Step", {{"by", "x"}}));

    auto unknown = registry.build("ui::Nothing", nullptr);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "no action named ui::Nothing");
    // The names come back sorted, not in the order they were added: Step was added last and is
    // listed first.
    EXPECT_EQ(registry.names(),
              (std::vector<std::string>{"number_input::Step", "ui::Cancel", "ui::Confirm"}));
}

// Equality asks for the same type and the same data. The clone equals its source, differs from a
// plain Confirm by its data and from Cancel by its type, though it is seen only through the base
// class.
TEST(Actions, BoxedClonesKeepTypeAndData) {
    Confirm secondary;
    secondary.secondary = true;
    std::unique_ptr<Action> copy = secondary.boxed_clone();
    EXPECT_TRUE(copy->equals(secondary));
    EXPECT_FALSE(copy->equals(Confirm{}));
    EXPECT_FALSE(copy->equals(Cancel{}));
    EXPECT_TRUE(Cancel{}.equals(*Cancel{}.boxed_clone()));
}

// A binding is refused either for its keystroke or for its context: "two words" is two names with
// no operator between them.
TEST(KeyBindings, RefuseBadTextsWhenCreated) {
    EXPECT_FALSE(KeyBinding::create("ctrl-", Cancel{}, "List"));
    EXPECT_FALSE(KeyBinding::create("escape", Cancel{}, "two words"));
    EXPECT_TRUE(KeyBinding::create("escape", Cancel{}, "List"));
    EXPECT_TRUE(KeyBinding::create("escape", Cancel{}, "lap-details")) << "names may hold hyphens";
}

// Three nested contexts, Outer > Middle > Inner, with the focus on the innermost element.
struct NestedContexts : QtWindowTest {
    std::vector<std::string> log;
    FocusHandle inner_focus;
    FocusHandle middle_focus;
    // Read while the listener runs, so it counts for each key sent after it is set.
    bool inner_propagates = false;

    // Built from the inside out, because each element is moved into its parent. The listeners hold
    // a pointer to this object, so it must stay in place while the window is open.
    void open_nested() {
        open({200, 200}, [this](Window&, App&) {
            auto inner =
                div()
                    .key_context("Inner")
                    .track_focus(inner_focus)
                    .size(px(10))
                    .on_action<Cancel>([this](const Cancel&, Window& w, App&) {
                        log.push_back("inner cancel");
                        if (inner_propagates)
                            w.propagate();
                    })
                    .on_action<Confirm>([this](const Confirm& c, Window&, App&) {
                        log.push_back(c.secondary ? "inner confirm secondary" : "inner confirm");
                    });
            auto middle = div()
                              .key_context("Middle")
                              .track_focus(middle_focus)
                              .child(std::move(inner))
                              .on_action<Step>([this](const Step& s, Window&, App&) {
                                  log.push_back("middle step " + std::to_string(s.by));
                              });
            return into_any(div()
                                .key_context("Outer")
                                .size_full()
                                .capture_action<Cancel>([this](const Cancel&, Window&, App&) {
                                    log.push_back("outer capture cancel");
                                })
                                .on_action<Cancel>([this](const Cancel&, Window&, App&) {
                                    log.push_back("outer cancel");
                                })
                                .child(std::move(middle)));
        });
    }
};

TEST(KeyBindings, DeepestContextOnTheFocusPathWins) {
    NestedContexts n;
    // Both bindings send the same action to the same listener, and only the number tells which one
    // matched: 3 stands for "Middle". The focused Inner has no binding for the key, so the search
    // goes one step outwards.
    Step by_two;
    by_two.by = 2;
    Step by_three;
    by_three.by = 3;
    n.t.app().bind_keys({key_binding("s", by_two, "Outer"), key_binding("s", by_three, "Middle")});
    n.open_nested();
    n.window().focus(n.inner_focus);
    n.draw();
    n.key(Qt::Key_S);
    EXPECT_EQ(n.log, (std::vector<std::string>{"middle step 3"}));
    // The stack lists contexts from the outermost to the focused one.
    EXPECT_EQ(n.window().context_stack(), (std::vector<SharedString>{"Outer", "Middle", "Inner"}));
}

TEST(KeyBindings, EnterAndSecondaryEnterGiveTheirOwnActionData) {
    NestedContexts n;
    // Two values of one action type: each binding keeps its own copy of the data and hands that to
    // the listener.
    Confirm plain;
    Confirm secondary;
    secondary.secondary = true;
    n.t.app().bind_keys(
        {key_binding("enter", plain, "Inner"), key_binding("secondary-enter", secondary, "Inner")});
    n.open_nested();
    n.window().focus(n.inner_focus);
    n.draw();
    // Qt's Return key has to match "enter", and control held with it has to match
    // "secondary-enter".
    n.key(Qt::Key_Return);
    n.key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(n.log, (std::vector<std::string>{"inner confirm", "inner confirm secondary"}));
}

TEST(KeyBindings, ActionsRunCaptureThenBubbleAndStopUnlessPropagated) {
    for (bool propagates : {false, true}) {
        NestedContexts n;
        n.inner_propagates = propagates;
        n.t.app().bind_keys({key_binding("escape", Cancel{}, "Inner")});
        n.open_nested();
        n.window().focus(n.inner_focus);
        n.draw();
        n.key(Qt::Key_Escape);
        // The outer element hears Cancel first while capturing, then the inner one on the way back
        // out. Without propagate the action ends there, so "outer cancel" is added only in the
        // second round.
        std::vector<std::string> expected = {"outer capture cancel", "inner cancel"};
        if (propagates)
            expected.push_back("outer cancel");
        EXPECT_EQ(n.log, expected) << (propagates ? "propagating" : "stopping");
    }
}

TEST(KeyBindings, BindingsOfContextsOffTheFocusPathDoNotMatch) {
    NestedContexts n;
    n.t.app().bind_keys({key_binding("escape", Cancel{}, "Inner")});
    n.open_nested();
    // With the focus on the middle element, Inner is drawn but not on the focus path. Escape does
    // nothing even though the outer element listens for Cancel, because no binding turns the key
    // into that action.
    n.window().focus(n.middle_focus);
    n.draw();
    n.key(Qt::Key_Escape);
    EXPECT_TRUE(n.log.empty());
    // Sent from code, the action goes along the focus path all the same.
    EXPECT_TRUE(n.window().dispatch_action(Cancel{}));
    // The inner listener is missing from the log since the path begins at the middle element,
    // which has no listener for Cancel.
    EXPECT_EQ(n.log, (std::vector<std::string>{"outer capture cancel", "outer cancel"}));
}

// A floating surface drawn after the rest of the window (a popover, a menu) still lies within the
// elements that declared it: keys pressed in it reach their contexts and listeners.
TEST(KeyBindings, KeysInADeferredSurfaceReachTheElementsAroundIt) {
    QtWindowTest w;
    FocusHandle surface;
    std::vector<std::string> log;
    w.t.app().bind_keys({key_binding("escape", Cancel{}, "Outer")});
    w.open({200, 200}, [&](Window&, App&) {
        // The surface has a context but no listener for Cancel, so both the binding and the
        // handling must come from the element around it.
        auto floating = div().key_context("Surface").track_focus(surface).size(px(20));
        return into_any(div()
                            .key_context("Outer")
                            .size_full()
                            .on_action<Cancel>([&](const Cancel&, Window&, App&) {
                                log.push_back("outer cancel");
                            })
                            .child(div().child(deferred(std::move(floating)))));
    });
    w.window().focus(surface);
    w.draw();
    // The plain div between the two adds nothing, as an element without a key context has no name
    // to give.
    EXPECT_EQ(w.window().context_stack(), (std::vector<SharedString>{"Outer", "Surface"}));
    w.key(Qt::Key_Escape);
    EXPECT_EQ(log, (std::vector<std::string>{"outer cancel"}));
}

TEST(KeyBindings, HeadlessTestAppsSendKeystrokesToo) {
    TestApp t;
    FocusHandle focus;
    int cancels = 0;
    t.app().bind_keys({key_binding("escape", Cancel{}, "Dialog")});
    auto h = t.open_window<testing::Root>({100, 100}, [&](Window&, Context<testing::Root>&) {
        return testing::Root{[&](Window&, App&) {
            return into_any(div().key_context("Dialog").track_focus(focus).on_action<Cancel>(
                [&](const Cancel&, Window&, App&) { ++cancels; }));
        }};
    });
    t.draw(h);
    focus.focus(t.window(h));
    EXPECT_TRUE(t.simulate_keystroke(h, "escape"));
    // No binding matches and no field takes text, so the keystroke counts as not handled.
    EXPECT_FALSE(t.simulate_keystroke(h, "secondary-q"));
    EXPECT_EQ(cancels, 1);
}

// A field inside a dialog, both binding escape: a listener that lets the action go on has not
// handled it, so the key's next binding runs, and without one the key listeners hear the key and
// so handle it, even when they let it go on. The next binding runs where the key was pressed,
// even when the field's listener moved the focus away (to a list not drawn yet).
TEST(KeyBindings, APropagatedActionLeavesTheKeyToItsOtherBindings) {
    // One round of the test: what the field's listener does, whether the dialog binds escape too,
    // and the log and result expected.
    struct Case {
        bool field_propagates;
        bool dialog_binds_escape;
        std::vector<std::string> log;
        bool handled;
        bool field_moves_focus = false;
    };
    // First the field stops the action, so the dialog hears nothing. Then it propagates and the
    // dialog's own binding runs. Without that binding the dialog's key listener hears the key
    // instead. The last case is the second with the focus moved in between, and its log must be
    // the same.
    Case cases[] = {
        {false, true, {"field cancel"}, true},
        {true, true, {"field cancel", "dialog step"}, true},
        {true, false, {"field cancel", "dialog key escape"}, true},
        {true, true, {"field cancel", "dialog step"}, true, true},
    };
    for (const Case& c : cases) {
        TestApp t;
        FocusHandle focus;
        // No element tracks this handle, so after the move it has no place in the drawn tree. If
        // the next binding were looked up from the new focus, the dialog would not be found.
        FocusHandle elsewhere;
        std::vector<std::string> log;
        std::vector<KeyBinding> bindings = {key_binding("escape", Cancel{}, "Field")};
        if (c.dialog_binds_escape)
            bindings.push_back(key_binding("escape", Step{}, "Dialog"));
        t.app().bind_keys(std::move(bindings));
        auto h = t.open_window<testing::Root>({100, 100}, [&](Window&, Context<testing::Root>&) {
            return testing::Root{[&](Window&, App&) {
                auto field = div().key_context("Field").track_focus(focus).on_action<Cancel>(
                    [&](const Cancel&, Window& w, App&) {
                        log.push_back("field cancel");
                        if (c.field_moves_focus)
                            elsewhere.focus(w);
                        // Called after the focus has moved, so the key's next binding is looked
                        // for while the focus is already elsewhere.
                        if (c.field_propagates)
                            w.propagate();
                    });
                auto dialog = div()
                                  .key_context("Dialog")
                                  .on_action<Step>([&](const Step&, Window&, App&) {
                                      log.push_back("dialog step");
                                  })
                                  .on_key_down([&](const KeyDownEvent& e, Window&, App&) {
                                      // Logs the key's name, and so would also show a key that
                                      // reached the listeners although a binding had already
                                      // handled it.
                                      log.push_back("dialog key " + e.keystroke.key);
                                  })
                                  .child(std::move(field));
                // The dialog lies inside the window's content, off the path of keys that have
                // no focused element to go to.
                return into_any(div().key_context("Content").child(std::move(dialog)));
            }};
        });
        t.draw(h);
        focus.focus(t.window(h));
        t.draw(h);
        EXPECT_EQ(t.simulate_keystroke(h, "escape"), c.handled);
        EXPECT_EQ(log, c.log);
    }
}

// Keys can come before a window has drawn anything: the platform's go nowhere, and a test's
// keystroke draws the first frame so the root view's bindings answer it.
TEST(KeyBindings, KeystrokesBeforeTheFirstFrameAreSafe) {
    TestApp t;
    int cancels = 0;
    t.app().bind_keys({key_binding("escape", Cancel{}, "Dialog")});
    // Opens one more window with the same view on each call; all of them add to the one counter.
    auto open_dialog = [&] {
        return t.open_window<testing::Root>({100, 100}, [&](Window&, Context<testing::Root>&) {
            return testing::Root{[&](Window&, App&) {
                return into_any(div().key_context("Dialog").on_action<Cancel>(
                    [&](const Cancel&, Window&, App&) { ++cancels; }));
            }};
        });
    };
    WindowHandle undrawn = open_dialog();
    {
        App::UpdateScope scope(t.app());
        Window& w = t.window(undrawn);
        // Without a frame there is no element tree to search, so both calls must report false and
        // leave the counter alone.
        EXPECT_FALSE(w.dispatch_keystroke(KeyDownEvent{*Keystroke::parse("escape"), false}));
        EXPECT_FALSE(w.dispatch_action(Cancel{}));
        EXPECT_TRUE(w.context_stack().empty());
    }
    EXPECT_EQ(cancels, 0);
    WindowHandle fresh = open_dialog();
    // The view's outermost element has the context and the listener and nothing is focused, so the
    // key goes to that element once the frame is drawn.
    EXPECT_TRUE(t.simulate_keystroke(fresh, "escape"));
    EXPECT_EQ(cancels, 1);
}

}  // namespace
}  // namespace kui
