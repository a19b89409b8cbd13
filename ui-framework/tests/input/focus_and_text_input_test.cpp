// Focus handles, tab order and focus events; text typed and composed through Qt's input method
// into a registered input handler; the clipboard.

#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <string>
#include <vector>

#include "input/qt_window_fixture.hpp"
#include "ui-framework/input_handler.hpp"

namespace kui {
namespace {

using testing::QtWindowTest;

// Opens real and headless windows, moves focus with keys or handles, and reads back what the
// window reports and what reached the field under test. Text travels from a Qt key or input method
// event to the window, then to the handler that the focused field registered while painting, which
// edits a plain state struct the tests compare. Those handlers hold only a reference to that
// struct, so text, selection and mark outlive the frame that made the handler. Focus has to be set
// and a frame drawn before typing. The last tests check the clipboard and the platform defaults
// without any field.
struct Tab : ActionOf<Tab> {
    static constexpr std::string_view action_name = "root::Tab";
};
struct TabPrev : ActionOf<TabPrev> {
    static constexpr std::string_view action_name = "root::TabPrev";
};

// Three tab stops, the middle one first in tab order; "tab" and "shift-tab" move focus.
struct Stops : QtWindowTest {
    // Shares index 1 with c, so the order of painting decides between them: a is painted first and
    // comes first.
    FocusHandle a = FocusHandle().tab_stop(true).tab_index(1);
    // The lowest index goes first although b is painted after a, so the full order is b, a, c.
    FocusHandle b = FocusHandle().tab_stop(true).tab_index(0);
    FocusHandle c = FocusHandle().tab_stop(true).tab_index(1);
    // Tracks focus for the element around b and c but is no tab stop itself: the tab order test
    // never lands on it.
    FocusHandle group;

    void open_stops() {
        // Both keys are bound in the outermost context, so they work wherever the focus is, and
        // also before anything is focused.
        t.app().bind_keys(
            {key_binding("tab", Tab{}, "Root"), key_binding("shift-tab", TabPrev{}, "Root")});
        open({300, 100}, [this](Window&, App&) {
            return into_any(
                div()
                    .key_context("Root")
                    .flex()
                    .on_action<Tab>([](const Tab&, Window& w, App&) { w.focus_next(); })
                    .on_action<TabPrev>([](const TabPrev&, Window& w, App&) { w.focus_prev(); })
                    .child(div().size(px(20)).track_focus(a))
                    .child(div()
                               .track_focus(group)
                               .child(div().size(px(20)).track_focus(b))
                               .child(div().size(px(20)).track_focus(c))));
        });
    }
};

// Nothing is focused at the start, so the first tab lands on b, the lowest index. The next two
// reach a and c, and the fourth wraps from c back to b.
TEST(Focus, TabMovesThroughStopsByIndexThenPaintOrderAndWraps) {
    Stops s;
    s.open_stops();
    std::vector<FocusId> seen;
    for (int i = 0; i < 4; ++i) {
        s.key(Qt::Key_Tab);
        seen.push_back(s.window().focused()->id());
    }
    EXPECT_EQ(seen, (std::vector<FocusId>{s.b.id(), s.a.id(), s.c.id(), s.b.id()}));
    // Qt reports tab with shift held as a key of its own, Key_Backtab, which has to match the
    // "shift-tab" binding. Going back from b, the first stop, wraps to c, the last.
    s.key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(s.window().focused()->id(), s.c.id());
}

// The group's element holds b and c but not a. With b focused the group contains the focus without
// being focused itself, and a, a sibling of the group, sees nothing of it.
TEST(Focus, ContainsFocusedFollowsTheElementTree) {
    Stops s;
    s.open_stops();
    s.b.focus(s.window());
    s.draw();
    EXPECT_TRUE(s.b.is_focused(s.window()));
    EXPECT_TRUE(s.group.contains_focused(s.window()));
    EXPECT_FALSE(s.group.is_focused(s.window()));
    EXPECT_FALSE(s.a.contains_focused(s.window()));
    s.window().blur();
    s.draw();
    EXPECT_FALSE(s.group.contains_focused(s.window()));
}

// Each move is followed by a frame, and the log shows what that frame reported. Going from b to c
// logs only b's blur, because the focus stays inside the group; going on to a takes it out of the
// group and names c as the handle that lost it.
TEST(Focus, InAndOutEventsFireAfterTheFrameFocusMoved) {
    Stops s;
    s.open_stops();
    std::vector<std::string> log;
    Window& w = s.window();
    // The returned subscription is kept in a local for the whole test, since listening lasts only
    // until it is reset, as the end of the test shows for b.
    auto out = w.on_focus_out(s.group, [&](const FocusOutEvent& e, Window&, App&) {
        log.push_back(e.blurred.id() == s.c.id() ? "group out from c" : "group out");
    });
    auto focus = w.on_focus(s.b, [&](Window&, App&) { log.push_back("b focus"); });
    auto blur = w.on_blur(s.b, [&](Window&, App&) { log.push_back("b blur"); });
    s.b.focus(w);
    s.draw();
    s.c.focus(w);
    s.draw();
    s.a.focus(w);
    s.draw();
    EXPECT_EQ(log, (std::vector<std::string>{"b focus", "b blur", "group out from c"}));
    // The move from a back to b would log "b focus" again if the subscription were still on,
    // making four entries instead of three.
    focus.reset();
    s.b.focus(w);
    s.draw();
    EXPECT_EQ(log.size(), 3u) << "an ended subscription stays quiet";
}

// Blur and focus-out fire when focus leaves, whatever the window's outermost element registers
// (without focus, keys go to the outermost listening element, which must not count as focus).
TEST(Focus, BlurFiresWhateverTheOutermostElementIs) {
    // Three shapes of the outermost element: a bare div around the field, the same div with a key
    // context, and the field itself with nothing around it.
    enum class Outer { plain, key_context, is_the_field };
    for (Outer outer : {Outer::plain, Outer::key_context, Outer::is_the_field}) {
        TestApp t;
        FocusHandle field;
        auto h = t.open_window<testing::Root>({100, 100}, [&](Window&, Context<testing::Root>&) {
            // The view is built anew for each frame from this function, so it tracks the same
            // field handle every time and the focus carries over from one frame to the next.
            return testing::Root{[&, outer](Window&, App&) {
                if (outer == Outer::is_the_field)
                    return into_any(div().size(px(20)).track_focus(field));
                auto root = div().child(div().size(px(20)).track_focus(field));
                if (outer == Outer::key_context)
                    root.key_context("Root");
                return into_any(std::move(root));
            }};
        });
        // This frame is drawn with nothing focused, before the listeners exist. The two frames
        // below then show the focus arriving and leaving, and only the leaving may add to the log.
        t.draw(h);
        std::vector<std::string> log;
        Window& w = t.window(h);
        auto blur = w.on_blur(field, [&](Window&, App&) { log.push_back("blur"); });
        auto out = w.on_focus_out(
            field, [&](const FocusOutEvent&, Window&, App&) { log.push_back("out"); });
        field.focus(w);
        t.draw(h);
        w.blur();
        t.draw(h);
        // Blur comes before focus-out, once each. The number printed on failure is the position of
        // the shape in the enum.
        EXPECT_EQ(log, (std::vector<std::string>{"blur", "out"})) << static_cast<int>(outer);
    }
}

// The window must not hold a strong handle to what it focuses. If it did, the weak handle could
// still be upgraded after the test drops its own.
TEST(Focus, WeakHandlesDoNotKeepFocusAlive) {
    QtWindowTest f;
    f.open({50, 50}, [](Window&, App&) { return into_any(div()); });
    // Kept in an optional so that the one strong handle can be dropped in the middle of the test
    // while the weak one stays.
    std::optional<FocusHandle> h = FocusHandle();
    WeakFocusHandle weak = h->downgrade();
    EXPECT_TRUE(weak.upgrade());
    f.window().focus(*h);
    h.reset();
    EXPECT_FALSE(weak.upgrade());
    EXPECT_FALSE(f.window().focused()) << "a dropped handle is no longer focused";
}

// A text field's state: UTF-16 text, selection and marked range.
struct Field {
    std::u16string text;
    Utf16Range selection;
    // Set only while an input method composes; without a value there is no unfinished text to
    // replace.
    std::optional<Utf16Range> marked;
    // Read anew by the handler at each question, so a test can flip it without drawing another
    // frame.
    bool hidden = false;
    std::string utf8() const { return QString::fromStdU16String(text).toStdString(); }
};

// Answers the window's questions about one field and carries out its edits. It owns nothing: the
// field must outlive each handler made for it, and a handler made in a later frame goes on from
// the same text and selection.
class FieldHandler final : public InputHandler {
  public:
    explicit FieldHandler(Field& f) : f_(f) {}
    std::optional<Utf16Selection> selected_text_range(Window&, App&) override {
        return Utf16Selection{f_.selection, false};
    }
    std::optional<Utf16Range> marked_text_range(Window&, App&) override { return f_.marked; }
    // The end is cut to the text's length first and the start to that end, so the start never
    // passes the end. For "abc", the range 1 to 9 gives "bc" with 1 to 3 as the adjusted range,
    // and 5 to 9 gives an empty text at 3 to 3. The adjusted range tells the caller which units
    // the answer covers.
    std::optional<std::string> text_for_range(Utf16Range r, std::optional<Utf16Range>& adjusted,
                                              Window&, App&) override {
        const std::size_t end = std::min(r.end, f_.text.size());
        const std::size_t start = std::min(r.start, end);
        adjusted = Utf16Range{start, end};
        return QString::fromStdU16String(f_.text.substr(start, end - start)).toStdString();
    }
    // Finishes an edit: the new text goes in, the caret goes behind it and the mark is dropped.
    // The mark must go last, because replace reads it to find the composed text when no range is
    // given.
    void replace_text_in_range(std::optional<Utf16Range> r, std::string_view text, Window& w,
                               App& a) override {
        Utf16Range at = replace(r, text);
        f_.selection = {at.end, at.end};
        unmark_text(w, a);
    }
    // Puts in text that is still being composed and marks it, so that the next call without a
    // range replaces this text instead of adding to it.
    void replace_and_mark_text_in_range(std::optional<Utf16Range> r, std::string_view text,
                                        std::optional<Utf16Range> selected, Window&,
                                        App&) override {
        Utf16Range at = replace(r, text);
        f_.marked = at;
        // The selection is counted from the start of the new text, not of the field, so it is
        // shifted: 2 to 2 in a text put in at 1 becomes 3 to 3. Without one, the caret goes behind
        // the new text.
        f_.selection = selected ? Utf16Range{at.start + selected->start, at.start + selected->end}
                                : Utf16Range{at.end, at.end};
    }
    // Drops the mark only; the composed text stays in the field as ordinary text.
    void unmark_text(Window&, App&) override { f_.marked.reset(); }
    // Pretends that each UTF-16 unit is 8 wide and that the text begins at 10, so tests can work
    // out positions by hand: unit 3 starts at 10 + 8 * 3 = 34.
    std::optional<Bounds> bounds_for_range(Utf16Range r, Window&, App&) override {
        return Bounds{{10.f + 8.f * r.start, 5}, {8.f * r.length(), 16}};
    }
    // The inverse of the bounds above, rounded down to the unit under the point: both 34 and 41
    // give 3.
    std::optional<std::size_t> character_index_for_point(Point p, Window&, App&) override {
        return static_cast<std::size_t>((p.x - 10) / 8);
    }
    bool hides_text(Window&, App&) override { return f_.hidden; }

  private:
    // Chooses what to replace: the range the caller names, else the marked text, else the
    // selection, which is an empty range when it is just a caret. The range must start within the
    // text, since the string's replace throws beyond its end. Gives back where the new text now
    // lies.
    Utf16Range replace(std::optional<Utf16Range> r, std::string_view text) {
        Utf16Range range = r ? *r : f_.marked ? *f_.marked : f_.selection;
        // Converted before measuring, because ranges count UTF-16 units and not bytes: "你" is
        // three bytes in UTF-8 but one unit here.
        std::u16string with =
            QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdU16String();
        f_.text.replace(range.start, range.length(), with);
        return {range.start, range.start + with.size()};
    }
    Field& f_;
};

// A window with one field that registers its handler while painting.
struct FieldWindow : QtWindowTest {
    Field field;
    FocusHandle focus;
    // An element of a fixed size that draws nothing and exists to register the field's handler.
    // Its owner must be set before it is painted.
    struct Probe : Element {
        FieldWindow* owner;
        LayoutId request_layout(Window& w, App&) override {
            Style s;
            s.size = {Length(px(200)), Length(px(30))};
            return w.request_layout(s, {});
        }
        // Registers a new handler in each frame under the field's focus handle. Painting does this
        // whether or not the field is focused; the handle is what ties the input to the focus.
        void paint(Bounds, Window& w, App&) override {
            w.handle_input(owner->focus, std::make_shared<FieldHandler>(owner->field));
        }
    };
    // Draws again after focusing, so the frame the test types into was painted with the field
    // focused.
    void open_field() {
        open({300, 100}, [this](Window&, App&) {
            Probe p;
            p.owner = this;
            return into_any(div().track_focus(focus).child(std::move(p)));
        });
        focus.focus(window());
        draw();
    }
};

// The field is still painted and still registers its handler after the blur, so it is the missing
// focus alone that keeps "c" out.
TEST(TextInput, TypedKeysGoToTheFocusedHandlerOnly) {
    FieldWindow f;
    f.open_field();
    f.type("ab");
    EXPECT_EQ(f.field.utf8(), "ab");
    f.window().blur();
    f.draw();
    f.type("c");
    EXPECT_EQ(f.field.utf8(), "ab") << "without focus the field gets nothing";
}

struct Play : ActionOf<Play> {
    static constexpr std::string_view action_name = "root::Play";
};

// Keys bound around a focused field (a window-wide space for play and pause, say) leave it the
// keys that type; command keys and keys that type nothing still reach those bindings, and
// without a focused field the typing keys do too.
TEST(TextInput, AFocusedFieldKeepsTheKeysThatTypeFromTheBindingsAroundIt) {
    FieldWindow f;
    int plays = 0;
    // Two bindings on keys that type and two on keys that do not, all in the context around the
    // field and all with the same action, so one counter shows which keys got past the field.
    f.t.app().bind_keys({key_binding("space", Play{}, "Root"), key_binding("a", Play{}, "Root"),
                         key_binding("secondary-p", Play{}, "Root"),
                         key_binding("f5", Play{}, "Root")});
    // Builds its own tree instead of using open_field, because the field has to lie inside an
    // element with the "Root" context and the Play listener.
    f.open({300, 100}, [&](Window&, App&) {
        FieldWindow::Probe p;
        p.owner = &f;
        return into_any(div()
                            .key_context("Root")
                            .on_action<Play>([&plays](const Play&, Window&, App&) { ++plays; })
                            .child(div().track_focus(f.focus).child(std::move(p))));
    });
    f.focus.focus(f.window());
    f.draw();
    for (const char* typing : {"space", "a", "shift-a"})
        f.t.simulate_keystroke(f.handle, typing);
    EXPECT_EQ(f.field.utf8(), " aA");
    EXPECT_EQ(plays, 0);
    for (const char* command : {"secondary-p", "f5"})
        f.t.simulate_keystroke(f.handle, command);
    EXPECT_EQ(plays, 2);
    // The same space that typed into the field before now runs the binding and leaves the text
    // alone.
    f.window().blur();
    f.draw();
    f.t.simulate_keystroke(f.handle, "space");
    EXPECT_EQ(plays, 3);
    EXPECT_EQ(f.field.utf8(), " aA");
}

// A test's keystroke types what the same key typed on the keyboard types.
TEST(TextInput, TestKeystrokesTypeAsRealKeyPressesDo) {
    // One key in two spellings: as a test writes it and as Qt reports it. An empty typed text
    // stands for keys that type nothing.
    struct Case {
        const char* keystroke;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* typed;
    };
    Case cases[] = {
        {"a", Qt::Key_A, {}, "a"},         {"shift-a", Qt::Key_A, Qt::ShiftModifier, "A"},
        {"space", Qt::Key_Space, {}, " "}, {"7", Qt::Key_7, {}, "7"},
        {"-", Qt::Key_Minus, {}, "-"},     {"secondary-a", Qt::Key_A, Qt::ControlModifier, ""},
        {"enter", Qt::Key_Return, {}, ""}, {"escape", Qt::Key_Escape, {}, ""},
    };
    for (const Case& c : cases) {
        FieldWindow simulated;
        simulated.open_field();
        // No bindings exist here, so typing is the only way a keystroke can be handled: the result
        // must be true exactly when the expected text is not empty.
        EXPECT_EQ(simulated.t.simulate_keystroke(simulated.handle, c.keystroke), *c.typed != 0)
            << c.keystroke;
        EXPECT_EQ(simulated.field.utf8(), c.typed) << c.keystroke;
        // Qt's test key clicks leave shift out of the text they carry.
        if (c.modifiers & Qt::ShiftModifier)
            continue;
        // A second window, so that the text typed by the simulated keystroke does not mix with
        // that of the real one.
        FieldWindow real;
        real.open_field();
        real.key(c.key, c.modifiers);
        EXPECT_EQ(real.field.utf8(), c.typed) << c.keystroke << " on the keyboard";
    }
}

// Text inputs note themselves while painting; each frame lists only the ones it painted.
TEST(TextInput, TheWindowListsTheTextInputsOfTheLastFrame) {
    // Stands in for a text input: it takes no part in typing and only records its entry when
    // painted.
    struct Noting : Element {
        PaintedTextInput input;
        LayoutId request_layout(Window& w, App&) override { return w.request_layout(Style{}, {}); }
        void paint(Bounds, Window& w, App&) override { w.record_text_input(input); }
    };
    TestApp t;
    // Read each time the view is built, so changing it takes effect with the next frame.
    bool both = true;
    auto h = t.open_window<testing::Root>({100, 100}, [&](Window&, Context<testing::Root>&) {
        return testing::Root{[&](Window&, App&) {
            Noting first, second;
            first.input = {.state = 7, .focused = true};
            second.input = {.state = 9, .focused = false};
            auto root = div().child(std::move(first));
            if (both)
                root.child(std::move(second));
            return into_any(std::move(root));
        }};
    });
    EXPECT_TRUE(t.window(h).text_inputs().empty()) << "nothing painted yet";
    t.draw(h);
    EXPECT_EQ(t.window(h).text_inputs(),
              (std::vector<PaintedTextInput>{{.state = 7, .focused = true},
                                             {.state = 9, .focused = false}}));
    both = false;
    // The flag is a plain local the window knows nothing of, so a new frame has to be asked for.
    // That frame lists entry 7 alone, which shows the list starts empty each time.
    t.window(h).refresh();
    t.draw(h);
    EXPECT_EQ(t.window(h).text_inputs(),
              (std::vector<PaintedTextInput>{{.state = 7, .focused = true}}));
}

// After "x" the caret is at 1, so "ni" goes in there and is marked 1 to 3. "nih" replaces that
// range, and the commit replaces 1 to 4 with a single character.
TEST(TextInput, CompositionMarksThePreeditAndCommitReplacesIt) {
    FieldWindow f;
    f.open_field();
    f.type("x");
    QList<QInputMethodEvent::Attribute> attrs;
    // In Qt a cursor attribute gives the caret's place within the composed text, here behind the
    // second character, and a length other than zero makes the caret visible.
    attrs << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 2, 1);
    QInputMethodEvent preedit("ni", attrs);
    // sendEvent delivers at once, so the event can live on the stack and the field can be checked
    // on the next line.
    QCoreApplication::sendEvent(f.qwindow(), &preedit);
    EXPECT_EQ(f.field.utf8(), "xni");
    ASSERT_TRUE(f.field.marked);
    EXPECT_EQ(*f.field.marked, (Utf16Range{1, 3}));

    QInputMethodEvent more("nih", attrs);
    QCoreApplication::sendEvent(f.qwindow(), &more);
    EXPECT_EQ(f.field.utf8(), "xnih");

    // Carries no composed text, only the commit, which ends the composition.
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("你"));
    QCoreApplication::sendEvent(f.qwindow(), &commit);
    EXPECT_EQ(f.field.utf8(), "x你");
    EXPECT_FALSE(f.field.marked);
    // "x你" is two UTF-16 units but four bytes in UTF-8, so a caret counted in bytes would be wrong
    // here.
    EXPECT_EQ(f.field.selection, (Utf16Range{2, 2})) << "ranges count UTF-16 units";
}

TEST(TextInput, InputMethodQueriesAreAnsweredFromTheHandler) {
    FieldWindow f;
    f.open_field();
    f.type("abc");
    // One event asks several questions as flags and carries all the answers back.
    QInputMethodQueryEvent q(Qt::ImEnabled | Qt::ImCursorPosition | Qt::ImCursorRectangle);
    QCoreApplication::sendEvent(f.qwindow(), &q);
    EXPECT_TRUE(q.value(Qt::ImEnabled).toBool());
    EXPECT_EQ(q.value(Qt::ImCursorPosition).toInt(), 3);
    // The caret stands behind "abc", at unit 3, and the handler's bounds put that unit's left edge
    // at 34.
    EXPECT_EQ(q.value(Qt::ImCursorRectangle).toRectF().left(), 10 + 8 * 3);
    f.window().blur();
    f.draw();
    // Without a focused field the window tells Qt that it takes no input method text.
    QInputMethodQueryEvent off(Qt::ImEnabled);
    QCoreApplication::sendEvent(f.qwindow(), &off);
    EXPECT_FALSE(off.value(Qt::ImEnabled).toBool());
}

TEST(TextInput, AFieldThatHidesItsTextAsksInputMethodsNotToLearnIt) {
    FieldWindow f;
    f.open_field();
    // Asks again on each call, so the answers before and after the change can be compared.
    const auto hints = [&] {
        QInputMethodQueryEvent q(Qt::ImHints);
        QCoreApplication::sendEvent(f.qwindow(), &q);
        return q.value(Qt::ImHints).toInt();
    };
    EXPECT_EQ(hints(), static_cast<int>(Qt::ImhNone));
    f.field.hidden = true;
    const int hidden = hints();
    // Tests each flag by itself, so further hints beside these three do not fail the test.
    for (Qt::InputMethodHint hint :
         {Qt::ImhHiddenText, Qt::ImhSensitiveData, Qt::ImhNoPredictiveText})
        EXPECT_TRUE(hidden & hint) << hint;
}

// An input method correcting a word sends the correction with the range it replaces, counted
// from the caret; it reads the selection and the text around the caret to find the word.
TEST(TextInput, ACommitReplacesTheRangeAroundTheCaretItNames) {
    FieldWindow f;
    f.open_field();
    f.type("teh");
    QInputMethodEvent correction;
    // The numbers are an offset from the caret and a length. With the caret at 3, -3 and 3 name
    // the range 0 to 3, all of "teh".
    correction.setCommitString("the", -3, 3);
    QCoreApplication::sendEvent(f.qwindow(), &correction);
    EXPECT_EQ(f.field.utf8(), "the");
    EXPECT_EQ(f.field.selection, (Utf16Range{3, 3}));

    QInputMethodEvent past_the_start;
    // From the caret at 3, -10 would start at -7 and end at -3, wholly before the text. Both ends
    // stop at 0, so nothing is replaced and "A" goes in at the start.
    past_the_start.setCommitString("A", -10, 4);
    QCoreApplication::sendEvent(f.qwindow(), &past_the_start);
    EXPECT_EQ(f.field.utf8(), "Athe") << "a range before the text's start stops at it";
}

TEST(TextInput, InputMethodsReadTheSelectionAndTheSurroundingText) {
    FieldWindow f;
    f.open_field();
    f.type("hello world");
    // Set directly on the state; the handler reads it through its reference, so no new frame is
    // needed. Units 6 to 11 are "world".
    f.field.selection = {6, 11};
    QInputMethodQueryEvent q(Qt::ImCurrentSelection | Qt::ImSurroundingText | Qt::ImAnchorPosition);
    QCoreApplication::sendEvent(f.qwindow(), &q);
    EXPECT_EQ(q.value(Qt::ImCurrentSelection).toString().toStdString(), "world");
    EXPECT_EQ(q.value(Qt::ImSurroundingText).toString().toStdString(), "hello world");
    EXPECT_EQ(q.value(Qt::ImAnchorPosition).toInt(), 6);
}

// A character beyond the basic plane arrives as two UTF-16 units; it is typed whole, whether the
// key press names it or only carries its text.
TEST(TextInput, AKeyPressOfACharacterBeyondTheBasicPlaneTypesIt) {
    const QString flag = QString::fromUtf8("\U0001F3C1");
    // The key is given once as the character's own code point and once as 0, where only the text
    // tells what was typed.
    for (int key : {0x1F3C1, 0}) {
        FieldWindow f;
        f.open_field();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, flag);
        QCoreApplication::sendEvent(f.qwindow(), &press);
        f.settle();
        EXPECT_EQ(f.field.utf8(), "\U0001F3C1") << "key " << key;
        // The caret is behind both units: 2, not 1 for one character and not 4 for its UTF-8
        // bytes.
        EXPECT_EQ(f.field.selection, (Utf16Range{2, 2})) << "key " << key;
    }
}

TEST(Clipboard, TextRoundTrips) {
    TestApp t;
    t.app().write_to_clipboard({"lap 3: 1:42.317"});
    auto item = t.app().read_from_clipboard();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text, "lap 3: 1:42.317");
    // The second write takes the place of the first, and its letters outside ASCII must come back
    // unchanged.
    t.app().write_to_clipboard({"ünïcødé 中文"});
    EXPECT_EQ(t.app().read_from_clipboard()->text, "ünïcødé 中文");
}

// The refused addresses are an empty one, a local file, a script, a scheme with a space in it and
// a bare path without a scheme.
TEST(Platform, LinuxDefaultsAndAddressesThatAreRefused) {
    TestApp t;
    EXPECT_FALSE(t.app().should_auto_hide_scrollbars());
    EXPECT_FALSE(t.app().prefers_reduced_motion());
    for (const char* url :
         {"", "file:///etc/passwd", "javascript:alert(1)", "ht tp://x", "/usr/bin/xterm"})
        EXPECT_FALSE(t.app().open_url(url)) << url;
}

}  // namespace
}  // namespace kui
