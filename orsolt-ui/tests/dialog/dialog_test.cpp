// Dialogs over a real window: their place in the stack, every closing route with the order of its
// callbacks, the focus they give back, trigger mode, the alert's blocks and a screenshot.

#include "orsolt-ui/dialog/dialog.hpp"
#include "orsolt-ui/dialog/alert_dialog.hpp"
#include "orsolt-ui/root/root.hpp"
#include "support/chrome_window.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orsolt::ui {
namespace {

using namespace std::chrono_literals;
using testing::ChromeWindow;
using testing::pixel_is;
using testing::token_rgba;

// Positions in the tests follow from this size: a 448 px dialog starts at x = (800 - 448) / 2 =
// 176 and ends at 624, and its top is at 600 / 10 = 60.
constexpr float window_width = 800, window_height = 600;

// The centre of the first accessible element with this label, as of the last frame.
std::optional<kui::Point> find_labelled(kui::Window& window, std::string_view label) {
    // The label must match in full. If several elements share it, the earliest in the list wins.
    for (const auto& node : window.access_nodes())
        if (node.info.label.view() == label)
            return kui::Point{node.bounds.origin.x + node.bounds.size.width / 2,
                              node.bounds.origin.y + node.bounds.size.height / 2};
    // Callers assert on the result before using it, so a missing element fails the test instead of
    // reading an empty optional.
    return std::nullopt;
}

// Records the callbacks of one dialog in the order they run and decides how they answer. The
// callbacks made by props keep the address of this object, so it must stay in place for as long as
// the dialog can call them.
struct Callbacks {
    std::vector<std::string> log;
    // A false answer from on_ok or on_cancel refuses the close. The close button of the header is
    // the exception: it closes whatever on_cancel says.
    bool allow_ok = true;
    bool allow_cancel = true;

    DialogButtonProps props(ChromeWindow& w) {
        return DialogButtonProps()
            .on_ok([this](const kui::ClickEvent&, kui::Window&, kui::App&) {
                log.push_back("ok");
                return allow_ok;
            })
            .on_cancel([this](const kui::ClickEvent&, kui::Window&, kui::App&) {
                log.push_back("cancel");
                return allow_cancel;
            })
            .on_close([this, &w](const kui::ClickEvent&, kui::Window& win, kui::App& app) {
                // The count is taken while on_close runs, so the log shows whether the dialog had
                // already been removed from the stack at that moment.
                log.push_back("close with " + std::to_string(Root::read(win, app).dialog_count()) +
                              " open");
                (void)w;
            });
    }
};

void open(ChromeWindow& w, DialogBuilder builder) {
    w.with_root([&](Root& r, kui::Window& win, kui::Context<Root>& cx) {
        r.open_dialog(std::move(builder), win, cx);
    });
    // Elements are looked up in the last drawn frame, so without this draw the new dialog could
    // not be found or pressed.
    w.draw();
}

TEST(DialogStack, EachFurtherDialogSits16PixelsLower) {
    ChromeWindow w{{window_width, window_height}};
    // Without overlays no scrim tints the window, and the pixels can be compared with the plain
    // token colours.
    for (int i = 0; i < 3; ++i)
        open(w, [](Dialog d, kui::Window&, kui::App&) { return std::move(d).overlay(false); });
    kui::FrameImage frame = w.shoot("dialog_stack.png");
    // 448 px wide, centred; the first from a tenth of the height, then 16 px lower each.
    kui::Rgba border = token_rgba("border");
    for (int top : {60, 76, 92})
        EXPECT_TRUE(pixel_is(frame, 300, top, border)) << top;
    // Row 150 crosses all three panels, the first of which covers at least 60 to 155. Column 176
    // is the left border and 623 the right one, because 176 + 448 - 1 = 623; 178 lies past the 1
    // px border, in the fill.
    EXPECT_TRUE(pixel_is(frame, 176, 150, border));
    EXPECT_TRUE(pixel_is(frame, 623, 150, border));
    EXPECT_TRUE(pixel_is(frame, 178, 150, token_rgba("app")));
    // Each panel is at least 96 px high and no higher than its content needs.
    EXPECT_TRUE(pixel_is(frame, 300, 92 + 95, border));
    // Row 400 is below the whole stack, so the window's own colour shows there. A panel stretched
    // to the window's height would fail this.
    EXPECT_TRUE(pixel_is(frame, 300, 400, token_rgba("panel")));
}

TEST(DialogStack, AWidthInRemsIsCentredInPixels) {
    ChromeWindow w{{window_width, window_height}};
    open(w, [](Dialog d, kui::Window&, kui::App&) {
        // 20 rems are 280 px, so the panel spans x from (800 - 280) / 2 = 260 to 260 + 280 - 1 =
        // 539. The explicit top margin of 100 replaces the default tenth of the height.
        return std::move(d).width(kui::rems(20)).margin_top(100).overlay(false);
    });
    kui::FrameImage frame = w.shoot("dialog_rem_width.png");
    EXPECT_TRUE(pixel_is(frame, 260, 150, token_rgba("border")));
    EXPECT_TRUE(pixel_is(frame, 262, 150, token_rgba("app")));
    EXPECT_TRUE(pixel_is(frame, 539, 150, token_rgba("border")));
    EXPECT_TRUE(pixel_is(frame, 300, 100, token_rgba("border")));
}

TEST(DialogStack, PaddingsOfTheStyleMoveTheSectionsNotThePanel) {
    struct Case {
        const char* name;
        // An empty value leaves the dialog's default padding of 20 px in place on that side.
        std::optional<float> left, top;
        // The panel's corner stays at (176, 60) in every case and only the padding differs: a left
        // padding of 40 puts the probe at x = 216 and leaves y at 80.
        kui::Point probe_at;
    };
    const std::vector<Case> cases{
        {"defaults", std::nullopt, std::nullopt, {176 + 20, 60 + 20}},
        {"left padding", 40.f, std::nullopt, {176 + 40, 60 + 20}},
        {"top padding", std::nullopt, 30.f, {176 + 20, 60 + 30}},
    };
    for (const Case& c : cases) {
        ChromeWindow w{{window_width, window_height}};
        open(w, [&](Dialog d, kui::Window&, kui::App&) {
            // The style setters change d in place, so it can still be moved into the builder chain
            // afterwards.
            if (c.left)
                d.pl(kui::px(*c.left));
            if (c.top)
                d.pt(kui::px(*c.top));
            return std::move(d).child(kui::div()
                                          .role(kui::AccessRole::label)
                                          .aria_label("probe")
                                          .w(kui::px(10))
                                          .h(kui::px(10)));
        });
        w.draw();
        // The corner is what the paddings move, so the full bounds are kept here instead of the
        // centre that find_labelled gives.
        std::optional<kui::Bounds> probe;
        for (const auto& node : w.window().access_nodes())
            if (node.info.label.view() == "probe")
                probe = node.bounds;
        ASSERT_TRUE(probe) << c.name;
        // The expected points leave out the panel's 1 px border, which the tolerance absorbs.
        EXPECT_NEAR(probe->origin.x, c.probe_at.x, 1.01) << c.name;
        EXPECT_NEAR(probe->origin.y, c.probe_at.y, 1.01) << c.name;
    }
}

TEST(DialogStack, ABodyTallerThanThePanelScrollsUnderTheWheel) {
    ChromeWindow w{{window_width, window_height}};
    open(w, [](Dialog d, kui::Window&, kui::App&) {
        // A 300 px panel around a 1000 px child leaves far more than 120 px to scroll, so the
        // wheel step is not cut short at the end.
        d.h(kui::px(300));
        return std::move(d).child(
            kui::div().role(kui::AccessRole::label).aria_label("tall").w_full().h(kui::px(1000)));
    });
    std::optional<kui::Point> before = find_labelled(w.window(), "tall");
    ASSERT_TRUE(before);
    // The point lies inside the panel, which covers x from 176 to 624 and y from 60 to 360. A
    // negative y delta moves the content up.
    w.window().dispatch_scroll_wheel({{400, 200}, kui::ScrollDelta::pixels({0, -120}), {}});
    w.draw();
    std::optional<kui::Point> after = find_labelled(w.window(), "tall");
    ASSERT_TRUE(after);
    // The child keeps its size, so the shift of its centre equals the scroll distance.
    EXPECT_NEAR(before->y - after->y, 120, 1.01);
    // The offset stays through a redraw.
    w.draw();
    EXPECT_NEAR(find_labelled(w.window(), "tall")->y, after->y, 0.01);
}

TEST(DialogStack, TheTitleKeepsRoomForTheCloseButton) {
    struct Case {
        bool show_close;
        // The panel's 448 px less two borders leave 446. The left padding takes 20 and the right
        // side 48 with a close button or 20 without, so the title gets 378 or 406.
        float title_width;
    };
    // Inside the panel's 1 px border.
    for (Case c : std::vector<Case>{{true, 446 - 20 - 48}, {false, 446 - 20 - 20}}) {
        ChromeWindow w{{window_width, window_height}};
        open(w, [&](Dialog d, kui::Window&, kui::App&) {
            // A full-width element is put straight into the title slot, so its measured width is
            // the room the header grants and not the width of some text.
            d.title_value = kui::into_any(kui::div()
                                              .role(kui::AccessRole::label)
                                              .aria_label("title")
                                              .w_full()
                                              .h(kui::px(16)));
            return std::move(d).show_close(c.show_close);
        });
        w.draw();
        std::optional<kui::Bounds> title;
        for (const auto& node : w.window().access_nodes())
            if (node.info.label.view() == "title")
                title = node.bounds;
        ASSERT_TRUE(title) << c.show_close;
        // The left edge is the panel's 176, its 1 px border and the 20 px padding, with or without
        // the close button.
        EXPECT_NEAR(title->origin.x, 177 + 20, 0.5) << c.show_close;
        EXPECT_NEAR(title->size.width, c.title_width, 0.5) << c.show_close;
        EXPECT_EQ(find_labelled(w.window(), "Close").has_value(), c.show_close);
    }
}

// The header's close button names itself in a tooltip once the pointer rests on it.
TEST(DialogStack, TheCloseButtonShowsItsTooltip) {
    ChromeWindow w{{window_width, window_height}};
    open(w, [](Dialog d, kui::Window&, kui::App&) { return std::move(d).show_close(true); });
    std::optional<kui::Point> close = find_labelled(w.window(), "Close");
    ASSERT_TRUE(close);
    // Searches the painted text, not the accessible labels: the button carries the label "Close"
    // from the start, while the word is drawn only once the tooltip is up.
    auto tooltip_shown = [&] {
        for (const kui::TextPrimitive* line : w.window().scene().all<kui::TextPrimitive>())
            if (line->line.text() == "Close")
                return true;
        return false;
    };
    EXPECT_FALSE(tooltip_shown());
    w.test_app.simulate_mouse_move(w.handle, *close);
    w.draw();
    // The tooltip waits for the pointer to rest, so the test clock is moved on and another frame
    // drawn before looking again.
    w.test_app.advance_clock(600ms);
    w.draw();
    EXPECT_TRUE(tooltip_shown());
}

TEST(DialogStack, OnlyTheTopDialogClosesOnAnOverlayPress) {
    ChromeWindow w{{window_width, window_height}};
    Callbacks lower, upper;
    open(w, [&](Dialog d, kui::Window&, kui::App&) {
        return std::move(d).button_props(lower.props(w));
    });
    open(w, [&](Dialog d, kui::Window&, kui::App&) {
        return std::move(d).button_props(upper.props(w));
    });
    // x = 20 is left of both panels, which start at 176, so the press lands on the overlay.
    w.press({20, 300});
    EXPECT_EQ(w.root().dialog_count(), 1u);
    EXPECT_TRUE(lower.log.empty());
    // The count is still 2 because an overlay press calls on_close before the dialog leaves the
    // stack.
    EXPECT_EQ(upper.log, (std::vector<std::string>{"cancel", "close with 2 open"}));
    // The same spot now belongs to the lower dialog, which has become the top one and so closes in
    // its turn.
    w.press({20, 300});
    EXPECT_EQ(w.root().dialog_count(), 0u);
}

TEST(DialogStack, APressThatClosesTheDialogClicksNothingBeneathIt) {
    // A frame is drawn between the press and the release, as the event loop does, so the
    // element under the mouse is the one the closed dialog had covered.
    int clicks = 0;
    // The view is filled by one clickable element, so wherever the release lands there is
    // something beneath the dialog that could wrongly take it.
    ChromeWindow w{{window_width, window_height}, [&](kui::Div& view, kui::Window&, kui::App&) {
                       view.child(kui::div()
                                      .id("beneath")
                                      .w(kui::px(window_width))
                                      .h(kui::px(window_height))
                                      .on_click([&](const kui::ClickEvent&, kui::Window&,
                                                    kui::App&) { ++clicks; }));
                   }};
    open(w, [](Dialog d, kui::Window&, kui::App&) { return d; });
    const kui::Point at{20, 300};
    // Press and release are sent separately, because a frame has to be drawn between them.
    w.test_app.simulate_mouse_move(w.handle, at);
    w.test_app.simulate_mouse_down(w.handle, at);
    w.settle();
    // The dialog must be gone on the press already; otherwise the release would still meet the
    // overlay and the test would prove nothing.
    ASSERT_EQ(w.root().dialog_count(), 0u);
    w.test_app.simulate_mouse_up(w.handle, at);
    w.settle();
    // A click needs both press and release on the element, and here the press belonged to the
    // overlay.
    EXPECT_EQ(clicks, 0);
    w.click(at);  // the next press reaches it
    EXPECT_EQ(clicks, 1);
}

enum class Route { overlay, overlay_in_title_bar, overlay_right, escape, enter, close_button };

// One way of trying to close a dialog, with the settings it runs under, the callbacks expected in
// order and whether the dialog goes away.
struct RouteCase {
    const char* name;
    Route route;
    // Governs escape and enter together; with it off neither key calls a callback.
    bool keyboard = true;
    bool overlay_closable = true;
    bool allow = true;  // what on_ok / on_cancel answer
    std::vector<std::string> log;
    bool closes;
};

TEST(DialogClosing, EveryRouteCallsItsCallbacksInOrder) {
    // The count in the log differs by route. An overlay press reports "1 open", since on_close
    // runs before the removal, while the keys and the close button remove the dialog first and
    // report "0 open". A refusal stops the sequence after on_ok or on_cancel, except for the close
    // button, which calls on_cancel but closes regardless.
    const std::vector<RouteCase> cases{
        {"overlay press", Route::overlay, true, true, true, {"cancel", "close with 1 open"}, true},
        {"overlay press refused", Route::overlay, true, true, false, {"cancel"}, false},
        {"overlay press in the title bar",
         Route::overlay_in_title_bar,
         true,
         true,
         true,
         {},
         false},
        {"right press on the overlay", Route::overlay_right, true, true, true, {}, false},
        {"overlay not closable", Route::overlay, true, false, true, {}, false},
        {"escape", Route::escape, true, true, true, {"cancel", "close with 0 open"}, true},
        {"escape refused", Route::escape, true, true, false, {"cancel"}, false},
        {"escape without keyboard", Route::escape, false, true, true, {}, false},
        {"enter", Route::enter, true, true, true, {"ok", "close with 0 open"}, true},
        {"enter refused", Route::enter, true, true, false, {"ok"}, false},
        {"enter without keyboard", Route::enter, false, true, true, {}, false},
        {"close button",
         Route::close_button,
         true,
         true,
         true,
         {"cancel", "close with 0 open"},
         true},
        {"close button despite a refusal",
         Route::close_button,
         true,
         true,
         false,
         {"cancel", "close with 0 open"},
         true},
    };
    for (const RouteCase& c : cases) {
        // Each case gets its own window, so a dialog left open by a refused close cannot affect
        // the next case.
        ChromeWindow w{{window_width, window_height}};
        Callbacks cb;
        // A route asks only one of the two callbacks, so both can share the case's answer.
        cb.allow_ok = cb.allow_cancel = c.allow;
        open(w, [&](Dialog d, kui::Window&, kui::App&) {
            return std::move(d)
                .keyboard(c.keyboard)
                .overlay_closable(c.overlay_closable)
                .button_props(cb.props(w));
        });
        switch (c.route) {
            case Route::overlay:
                w.press({20, 300});
                break;
            case Route::overlay_in_title_bar:
                // Same column as the overlay press but higher up, within the title bar, where a
                // press must neither close the dialog nor call anything.
                w.press({20, 49});
                break;
            case Route::overlay_right:
                // Only the button differs from the plain overlay press; the right one has to be
                // ignored.
                w.press({20, 300}, kui::MouseButton::right);
                break;
            case Route::escape:
                w.key("escape");
                break;
            case Route::enter:
                w.key("enter");
                break;
            case Route::close_button: {
                auto close = find_labelled(w.window(), "Close");
                ASSERT_TRUE(close) << c.name;
                // The button's centre is 8 px of inset and 16 px of half its size from the panel's
                // top right corner: 624 - 24 = 600 across and 60 + 24 = 84 down.
                EXPECT_NEAR(close->x, 176 + 448 - 8 - 16, 1) << c.name;
                EXPECT_NEAR(close->y, 60 + 8 + 16, 1) << c.name;
                w.click(*close);
                break;
            }
        }
        EXPECT_EQ(cb.log, c.log) << c.name;
        EXPECT_EQ(w.root().dialog_count(), c.closes ? 0u : 1u) << c.name;
    }
}

TEST(DialogClosing, FocusReturnsAtOnceOrAfterAConfirmation) {
    struct Case {
        const char* name;
        const char* key;
        // True if focus is back as soon as the key is handled, false if it returns only after a
        // delay, as it does after confirming with enter.
        bool at_once;
    };
    for (Case c : std::vector<Case>{{"escape", "escape", true}, {"enter", "enter", false}}) {
        ChromeWindow w{{window_width, window_height}};
        kui::FocusHandle field;
        // The field must hold the focus before the dialog opens, since that is the focus the
        // dialog gives back.
        w.window().focus(field);
        open(w, [](Dialog d, kui::Window&, kui::App&) { return d; });
        w.key(c.key);
        EXPECT_EQ(field.is_focused(w.window()), c.at_once) << c.name;
        // Moves the test clock past the delay. For escape the second check also shows that the
        // focus returned earlier is not lost again.
        w.test_app.advance_clock(250ms);
        EXPECT_TRUE(field.is_focused(w.window())) << c.name;
    }
}

TEST(DialogClosing, AlertFooterButtonsDecideThenCloseThenReport) {
    struct Case {
        const char* name;
        const char* button;
        bool allow;
        std::vector<std::string> log;
        bool closes;
    };
    const std::vector<Case> cases{
        {"OK", "OK", true, {"ok", "close with 0 open"}, true},
        {"OK refused", "OK", false, {"ok"}, false},
        {"Cancel", "Cancel", true, {"cancel", "close with 0 open"}, true},
        {"Cancel refused", "Cancel", false, {"cancel"}, false},
    };
    for (const Case& c : cases) {
        ChromeWindow w{{window_width, window_height}};
        Callbacks cb;
        cb.allow_ok = cb.allow_cancel = c.allow;
        // The dialog passed in is left unused; the builder returns the one that the alert turns
        // itself into.
        open(w, [&](Dialog, kui::Window& win, kui::App& app) {
            // Cancel is off by default in the button props, so it is switched on here for the two
            // cases that click it.
            return AlertDialog::make()
                .title("Delete Workspace?")
                .button_props(cb.props(w).with_cancel(true))
                .into_dialog(win, app);
        });
        auto at = find_labelled(w.window(), c.button);
        ASSERT_TRUE(at) << c.name;
        w.click(*at);
        // Both footer buttons remove the dialog before on_close runs, hence "0 open". A refusal
        // leaves just the first entry and the dialog open.
        EXPECT_EQ(cb.log, c.log) << c.name;
        EXPECT_EQ(w.root().dialog_count(), c.closes ? 0u : 1u) << c.name;
    }
}

TEST(AlertDialog, BuildsHeaderAndFooterFromWhatItHas) {
    struct Case {
        const char* name;
        bool title, description, show_cancel, own_footer;
        bool header;
        // The default buttons expected in the footer, with the confirming one listed as "OK"
        // whatever its label.
        std::vector<std::string> buttons;
    };
    // Either text alone is enough for a header, and with neither there is none. A footer supplied
    // by the caller replaces the default buttons completely, even when Cancel was asked for.
    const std::vector<Case> cases{
        {"title and description", true, true, true, false, true, {"Cancel", "OK"}},
        {"only a description", false, true, false, false, true, {"OK"}},
        {"no texts", false, false, false, false, false, {"OK"}},
        {"its own footer", true, false, true, true, true, {}},
    };
    for (const Case& c : cases) {
        ChromeWindow w{{window_width, window_height}};
        // Set from inside the builder, because the finished record is at hand only there, before
        // it is returned to the root.
        bool header = false;
        open(w, [&](Dialog, kui::Window& win, kui::App& app) {
            AlertDialog alert = AlertDialog::make().button_props(
                DialogButtonProps().ok_label("Delete").with_cancel(c.show_cancel));
            if (c.title)
                alert = std::move(alert).title("Delete Workspace?");
            if (c.description)
                alert = std::move(alert).description("This cannot be undone.");
            // The footer is set on the dialog inside the alert and must be in place before
            // into_dialog, which consumes the alert.
            if (c.own_footer)
                alert.dialog.footer_value = kui::into_any(kui::div());
            Dialog d = std::move(alert).into_dialog(win, app);
            header = d.header_value.has_value();
            // An alert has to be answered through its buttons or the keyboard, so into_dialog
            // turns off both the header's close button and closing by the overlay.
            EXPECT_FALSE(d.show_close_value);
            EXPECT_FALSE(d.overlay_closable_value);
            return d;
        });
        EXPECT_EQ(header, c.header) << c.name;
        std::vector<std::string> buttons;
        // The result follows the order of this list, not the order on screen. "Delete" is noted as
        // "OK", so a stray button still labelled "OK" would add a second entry and fail the
        // comparison.
        for (const char* label : {"Cancel", "OK", "Delete"})
            if (find_labelled(w.window(), label))
                buttons.push_back(label == std::string("Delete") ? "OK" : label);
        EXPECT_EQ(buttons, c.buttons) << c.name;
    }
}

TEST(AlertDialog, FooterLabelsFallBackToTheTranslations) {
    ChromeWindow w{{window_width, window_height}};
    open(w, [](Dialog, kui::Window& win, kui::App& app) {
        // Neither button is given a label, so the texts found below are the fallbacks.
        return AlertDialog::make()
            .button_props(DialogButtonProps().with_cancel(true))
            .into_dialog(win, app);
    });
    EXPECT_TRUE(find_labelled(w.window(), "OK"));
    EXPECT_TRUE(find_labelled(w.window(), "Cancel"));
}

TEST(DialogTrigger, APressOnTheTriggerOpensTheDialogFromItsContentBuilderOnly) {
    ChromeWindow w{
        {window_width, window_height}, [](kui::Div& view, kui::Window&, kui::App&) {
            // With a trigger the dialog is placed in the view like any element and shows only the
            // trigger; the dialog itself joins the stack on a press.
            view.child(
                Dialog::make()
                    .trigger(
                        kui::div().w(kui::px(80)).h(kui::px(30)).bg(kui::Hsla{0.5f, 1, 0.5f, 1}))
                    .title("Trigger title")
                    .child(kui::text("trigger child"))
                    .width(kui::px(300))
                    .content([](DialogContent c, kui::Window&, kui::App&) {
                        return std::move(c).child(kui::text("from the builder"));
                    }));
        }};
    // The centre of the 80 by 30 px trigger, which sits at the view's origin.
    w.press({40, 15});
    ASSERT_EQ(w.root().dialog_count(), 1u);
    // Builds the records of the open dialogs again so that their fields can be inspected directly.
    // The width and the content builder are carried over from the trigger's record, while its
    // title, children and trigger are not.
    std::vector<Dialog> built = Root::build_dialogs(w.window(), w.app);
    ASSERT_EQ(built.size(), 1u);
    EXPECT_TRUE(built[0].children.empty());
    EXPECT_FALSE(built[0].title_value);
    EXPECT_TRUE(built[0].content_builder);
    EXPECT_EQ(built[0].width_value, kui::px(300));
    EXPECT_FALSE(built[0].trigger_value);
}

TEST(DialogScreens, AnAlertOverTheWindow) {
    ChromeWindow w{{window_width, window_height}};
    open(w, [](Dialog, kui::Window& win, kui::App& app) {
        return AlertDialog::make()
            .title("Load Layout")
            .description(
                "Are you sure you want to load Race? This will replace the current "
                "layout")
            .button_props(DialogButtonProps().ok_label("Load").with_cancel(true))
            .into_dialog(win, app);
    });
    kui::FrameImage frame = w.shoot("dialog_over_window.png");
    // The scrim: the black app colour at 0.6 over the window's panel colour.
    kui::Rgba panel = token_rgba("panel");
    // Black at 0.6 leaves 0.4 of each channel of what lies beneath: a channel of 0.5 becomes 0.2.
    kui::Rgba scrim{panel.r * 0.4f, panel.g * 0.4f, panel.b * 0.4f, 1};
    EXPECT_TRUE(pixel_is(frame, 10, 300, scrim));
    // Row 90 cuts through the panel, which covers at least 60 to 155. Column 176 is its border,
    // and 190 lies in the left padding, clear of any text.
    EXPECT_TRUE(pixel_is(frame, 176, 90, token_rgba("border")));
    EXPECT_TRUE(pixel_is(frame, 190, 90, token_rgba("app")));
    auto ok = find_labelled(w.window(), "Load");
    ASSERT_TRUE(ok);
    // Footer buttons are packed to the right, OK last, inside the right padding.
    EXPECT_GT(ok->x, 176 + 448 - 20 - 50);
    // The footer keeps the buttons' order, "dialog_action_gap" apart.
    std::optional<kui::Bounds> cancel_box, ok_box;
    // The gap and the right edge need full boxes, which find_labelled does not give.
    for (const auto& node : w.window().access_nodes()) {
        if (node.info.label.view() == "Cancel")
            cancel_box = node.bounds;
        if (node.info.label.view() == "Load")
            ok_box = node.bounds;
    }
    ASSERT_TRUE(cancel_box && ok_box);
    EXPECT_NEAR(ok_box->origin.x - (cancel_box->origin.x + cancel_box->size.width), 8, 0.5);
    // The right edge is 624 - 20 = 604 before the panel's 1 px border, which the tolerance allows
    // for.
    EXPECT_NEAR(ok_box->origin.x + ok_box->size.width, 176 + 448 - 20, 1.01);
    kui::Rgba primary = kui::to_rgba(
        design::button_colors({design::ButtonKind::primary, {}}, design::ButtonState::normal, false)
            .background);
    // Sampled 12 px above the centre to hit the button's fill and not the letters of its label.
    EXPECT_TRUE(pixel_is(frame, static_cast<int>(ok->x), static_cast<int>(ok->y) - 12, primary));
}

}  // namespace
}  // namespace orsolt::ui
