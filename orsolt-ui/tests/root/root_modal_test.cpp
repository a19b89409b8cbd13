// The Root's dialog stack and sheet slot as application code drives them: focus handed back,
// deferred focus after a confirmed dialog, the modal-state reports and Tab inside focus traps.

#include "orsolt-ui/focus_trap/focus_trap.hpp"
#include "orsolt-ui/root/root.hpp"
#include "support/chrome_window.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace orsolt::ui {
namespace {

using namespace std::chrono_literals;
using testing::ChromeWindow;

// The smallest builder: it hands back the dialog it is given, for tests that care about the stack
// and not the content.
Dialog plain(Dialog d, kui::Window&, kui::App&) {
    return d;
}

void open_plain(ChromeWindow& w) {
    w.with_root(
        [](Root& r, kui::Window& win, kui::Context<Root>& cx) { r.open_dialog(plain, win, cx); });
}

// Each test gets a fresh window and an empty report list. The observer is installed once the
// window exists and copies each state into `reports`, in the order of the changes.
struct RootModal : ::testing::Test {
    ChromeWindow w;
    std::vector<ModalState> reports;

    void SetUp() override {
        w.app.set_global(ModalStateObserver{std::make_shared<const ModalStateCallback>(
            [this](kui::WindowHandle, const ModalState& state, kui::App&) {
                reports.push_back(state);
            })});
    }
    kui::Window& window() { return w.window(); }
};

TEST_F(RootModal, ANewRootHasNoDialogsNoSheetAndNothingPending) {
    EXPECT_TRUE(w.root().dialogs().empty());
    EXPECT_FALSE(w.root().sheet_open());
    EXPECT_EQ(w.root().pending_focus(), nullptr);
    EXPECT_FALSE(w.root().sheet_size());
}

// A report holds the top dialog's id, the number of dialogs and whether a sheet is open, taken
// after the change. Calls that change nothing are reported as well, so closing on an empty stack
// repeats the previous state.
TEST_F(RootModal, EveryChangeOfTheStackOrSheetIsReported) {
    open_plain(w);
    std::uint64_t a = *w.root().top_dialog_id();
    open_plain(w);
    w.with_root([](Root& r, kui::Window& win, kui::Context<Root>& cx) {
        r.close_dialog(win, cx);
        r.close_dialog_deferred(win, cx);
        r.close_dialog(win, cx);  // an empty stack still reports
        r.open_sheet([](Sheet s, kui::Window&, kui::App&) { return s; }, SheetPlacement::Left, win,
                     cx);
        r.open_dialog(plain, win, cx);
        r.close_all_dialogs(win, cx);
        r.close_sheet(win, cx);
    });
    // Ids are not reused: the first two dialogs took a and a + 1, so the one opened after both had
    // closed gets a + 2.
    std::uint64_t c = a + 2;
    std::vector<ModalState> want{
        {a, 1, false},
        {a + 1, 2, false},
        {a, 1, false},
        {std::nullopt, 0, false},
        {std::nullopt, 0, false},
        {std::nullopt, 0, true},
        {c, 1, true},
        {std::nullopt, 0, true},
        {std::nullopt, 0, false},
    };
    EXPECT_EQ(reports, want);
}

// The ids interleave across the windows as first, first + 1, first + 2. The starting value is not
// pinned, because tests that ran earlier in the same process may have used up ids.
TEST_F(RootModal, DialogIdsComeFromOneCounterForAllWindows) {
    ChromeWindow other;
    open_plain(w);
    open_plain(other);
    open_plain(w);
    std::uint64_t first = w.root().dialogs()[0].id;
    EXPECT_GT(first, 0u);
    EXPECT_EQ(other.root().dialogs()[0].id, first + 1);
    EXPECT_EQ(w.root().dialogs()[1].id, first + 2);
}

// Saved focus forms a chain: the first dialog remembers the field and the second remembers the
// first dialog. Closing from the top walks it back one link at a time.
TEST_F(RootModal, ASecondDialogGivesFocusBackToTheFirst) {
    kui::FocusHandle field;
    window().focus(field);
    open_plain(w);
    kui::FocusHandle first = w.root().dialogs()[0].focus_handle;
    open_plain(w);
    EXPECT_EQ(w.root().dialogs()[1].saved_focus.id(), first.id());
    EXPECT_TRUE(w.root().dialogs()[1].focus_handle.is_focused(window()));
    w.with_root([](Root& r, kui::Window& win, kui::Context<Root>& cx) { r.close_dialog(win, cx); });
    EXPECT_TRUE(first.is_focused(window()));
    w.with_root([](Root& r, kui::Window& win, kui::Context<Root>& cx) { r.close_dialog(win, cx); });
    EXPECT_TRUE(field.is_focused(window()));
}

TEST_F(RootModal, OpeningWithNothingFocusedSavesNoFocus) {
    open_plain(w);
    // saved_focus does not hold its target directly; upgrade() yields a handle if there is one,
    // and nothing here because no element had focus.
    EXPECT_FALSE(w.root().dialogs()[0].saved_focus.upgrade());
    EXPECT_TRUE(w.root().dialogs()[0].focus_handle.is_focused(window()));
}

// The dialog leaves the stack at once, but its saved focus waits in pending_focus until the delay
// is over. The two clock steps, 249 ms and then 1 ms, pin the moment to exactly 250 ms.
TEST_F(RootModal, ADeferredCloseGivesFocusBackAfter250Milliseconds) {
    kui::FocusHandle field;
    window().focus(field);
    open_plain(w);
    kui::FocusHandle dialog_focus = w.root().dialogs()[0].focus_handle;
    w.with_root([](Root& r, kui::Window& win, kui::Context<Root>& cx) {
        r.close_dialog_deferred(win, cx);
    });
    EXPECT_TRUE(w.root().dialogs().empty());
    ASSERT_NE(w.root().pending_focus(), nullptr);
    EXPECT_FALSE(field.is_focused(window()));
    w.test_app.advance_clock(249ms);
    EXPECT_FALSE(field.is_focused(window()));
    w.test_app.advance_clock(1ms);
    EXPECT_TRUE(field.is_focused(window()));
    EXPECT_EQ(w.root().pending_focus(), nullptr);
}

// Opening a dialog while a focus return is pending takes that target over: the new dialog saves
// the field, not the dialog just closed, and pending_focus is cleared.
TEST_F(RootModal, AFollowUpDialogTakesTheFocusFromBeforeTheConfirmedOne) {
    kui::FocusHandle field;
    window().focus(field);
    open_plain(w);
    w.with_root([](Root& r, kui::Window& win, kui::Context<Root>& cx) {
        r.close_dialog_deferred(win, cx);
        r.open_dialog(plain, win, cx);
    });
    ASSERT_EQ(w.root().dialogs().size(), 1u);
    EXPECT_EQ(w.root().dialogs()[0].saved_focus.id(), field.id());
    EXPECT_EQ(w.root().pending_focus(), nullptr);
    kui::FocusHandle follow_up = w.root().dialogs()[0].focus_handle;
    // Goes beyond the 250 ms delay to show that the earlier return no longer fires and pulls focus
    // out of the follow-up dialog.
    w.test_app.advance_clock(300ms);
    EXPECT_TRUE(follow_up.is_focused(window()));
    w.with_root([](Root& r, kui::Window& win, kui::Context<Root>& cx) { r.close_dialog(win, cx); });
    EXPECT_TRUE(field.is_focused(window()));
}

// The upper two dialogs saved the focus of a dialog that closes in the same call, so the bottom
// one's saved field is the target that still makes sense.
TEST_F(RootModal, ClosingAllDialogsGivesBackTheBottomDialogsFocus) {
    kui::FocusHandle field;
    window().focus(field);
    open_plain(w);
    open_plain(w);
    open_plain(w);
    w.with_root(
        [](Root& r, kui::Window& win, kui::Context<Root>& cx) { r.close_all_dialogs(win, cx); });
    EXPECT_TRUE(w.root().dialogs().empty());
    EXPECT_TRUE(field.is_focused(window()));
}

TEST_F(RootModal, ClosingTheSheetGivesItsFocusBack) {
    kui::FocusHandle field;
    window().focus(field);
    w.with_root([](Root& r, kui::Window& win, kui::Context<Root>& cx) {
        r.open_sheet([](Sheet s, kui::Window&, kui::App&) { return s; }, SheetPlacement::Right, win,
                     cx);
    });
    EXPECT_TRUE(w.root().sheet()->focus_handle.is_focused(window()));
    // The sheet's size is asked for after the window has settled; a new root has none.
    w.settle();
    ASSERT_TRUE(w.root().sheet_size());
    w.with_root([](Root& r, kui::Window& win, kui::Context<Root>& cx) { r.close_sheet(win, cx); });
    EXPECT_FALSE(w.root().sheet_open());
    EXPECT_TRUE(field.is_focused(window()));
    EXPECT_TRUE(w.root().sheet_size());  // kept after the sheet closed
}

TEST_F(RootModal, OnlyTheTopMostDialogWithAnOverlayPaintsIt) {
    struct Case {
        const char* name;
        std::vector<bool> overlays;
        // Index of the dialog whose overlay is drawn. For {true, true, false} this is 1: the top
        // dialog asks for none, so the nearest one below that does is used.
        int painted;  // -1: none
    };
    for (const Case& c : std::vector<Case>{{"first and second ask", {true, true, false}, 1},
                                           {"all ask", {true, true, true}, 2},
                                           {"none asks", {false, false}, -1},
                                           {"only the bottom asks", {true, false, false}, 0}}) {
        w.with_root([&](Root& r, kui::Window& win, kui::Context<Root>& cx) {
            // The window is shared by the cases, so the stack left by the previous one has to go
            // first.
            r.close_all_dialogs(win, cx);
            for (bool on : c.overlays)
                r.open_dialog(
                    [on](Dialog d, kui::Window&, kui::App&) { return std::move(d).overlay(on); },
                    win, cx);
        });
        // Runs the stored builders now, after the loop that opened the dialogs has ended; this is
        // why each builder captures `on` by value.
        std::vector<Dialog> built = Root::build_dialogs(window(), w.app);
        ASSERT_EQ(built.size(), c.overlays.size()) << c.name;
        for (std::size_t i = 0; i < built.size(); ++i) {
            EXPECT_EQ(built[i].layer_index, i) << c.name;
            EXPECT_EQ(built[i].focus_handle, w.root().dialogs()[i].focus_handle) << c.name;
            // Compared as int so that -1 matches no index and demands that no overlay is visible.
            EXPECT_EQ(built[i].overlay_visible, static_cast<int>(i) == c.painted) << c.name;
        }
    }
}

// The layer functions answer with nothing when the window's root view is some other type, so a
// view may call them without checking first.
TEST(RootLayers, AWindowWithoutARootHasNoLayers) {
    struct Plain {
        kui::AnyElement render(kui::Window&, kui::Context<Plain>&) {
            return kui::into_any(kui::div());
        }
    };
    kui::TestApp test_app;
    auto handle = test_app.open_window<Plain>(
        {100, 100}, [](kui::Window&, kui::Context<Plain>&) { return Plain{}; });
    kui::Window& window = test_app.window(handle);
    EXPECT_FALSE(Root::render_sheet_layer(window, test_app.app()));
    EXPECT_FALSE(Root::render_dialog_layer(window, test_app.app()));
    EXPECT_FALSE(Root::render_notification_layer(window, test_app.app()));
    EXPECT_FALSE(Root::tooltip_overlay(window, test_app.app()));
}

// The notification layer and the tooltip overlay are present even with nothing to show, whereas
// the sheet and dialog layers appear only once something is open.
TEST(RootLayers, LayersOfAnEmptyRootAreOnlyTheNotifications) {
    ChromeWindow w;
    EXPECT_FALSE(Root::render_sheet_layer(w.window(), w.app));
    EXPECT_FALSE(Root::render_dialog_layer(w.window(), w.app));
    EXPECT_TRUE(Root::render_notification_layer(w.window(), w.app));
    EXPECT_TRUE(Root::tooltip_overlay(w.window(), w.app));
}

}  // namespace
}  // namespace orsolt::ui
