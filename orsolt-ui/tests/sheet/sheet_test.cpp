// Sheets over a real window: the slide on the test clock, the edge the Root's slot decides, the
// closing routes, the notification margin beside an open sheet, and a screenshot.

#include "orsolt-ui/sheet/sheet.hpp"
#include "orsolt-ui/root/root.hpp"
#include "support/chrome_window.hpp"

#include "orsolt-ui/theme/theme.hpp"

#include "ui-framework/canvas.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace orsolt::ui {
namespace {

using namespace std::chrono_literals;
using testing::ChromeWindow;
using testing::pixel_is;
using testing::token_rgba;

// Opens sheets through a Root and checks the drawn pixels, the accessibility nodes, the focus and
// the close callback. Time moves only when a test advances the test clock, so the draw made here
// shows a sheet at the start of its slide. Tests that need it at rest advance by 150 ms or more
// and draw again before they look. The expected positions come from the window size, a title-bar
// strip 50 px high and a sheet 350 px deep unless a test sets another size.
void open_sheet(ChromeWindow& w, SheetPlacement slot, SheetBuilder builder) {
    // The lambda takes `builder` by reference and moves it out, so it may run only once and only
    // before this function returns.
    w.with_root([&](Root& r, kui::Window& win, kui::Context<Root>& cx) {
        r.open_sheet(std::move(builder), slot, win, cx);
    });
    w.draw();
}

// `closes` may be null for tests that don't watch closing; otherwise the vector must still exist
// when the sheet closes.
SheetBuilder titled(std::vector<int>* closes = nullptr, bool overlay = true) {
    return [closes, overlay](Sheet s, kui::Window&, kui::App&) {
        return std::move(s)
            .title(kui::text("Channels"))
            .overlay(overlay)
            .on_close([closes](const kui::ClickEvent& e, kui::Window&, kui::App&) {
                // One entry per call, 1 for an event that carries a mouse release and 0 for an
                // empty one, so the list shows both how often the callback ran and with what.
                if (closes)
                    closes->push_back(e.up ? 1 : 0);
            })
            .child(kui::text("Speed"));
    };
}

TEST(SheetSlide, ARightSheetMovesInBy100PixelsOver150Milliseconds) {
    ChromeWindow w{{800, 600}};
    open_sheet(w, SheetPlacement::Right, titled());
    kui::Rgba border = token_rgba("border");
    struct Step {
        std::chrono::milliseconds after;
        int left_edge;  // 800 - 350 + 100 at the start, 450 once in place
    };
    // `after` is added to the time already passed, so the frames are taken at 0, 75, 150 and 250
    // ms. Half the time covers half the way, 550 to 500, and the last step shows that the sheet
    // stays at 450.
    for (Step s : std::vector<Step>{{0ms, 550}, {75ms, 500}, {75ms, 450}, {100ms, 450}}) {
        w.test_app.advance_clock(s.after);
        w.draw();
        kui::FrameImage frame = w.window().capture_frame(w.app);
        EXPECT_TRUE(pixel_is(frame, s.left_edge, 300, border)) << s.left_edge;
        // Two pixels further in lies the sheet's own body, which tells its edge from some other
        // line in the border colour.
        EXPECT_TRUE(pixel_is(frame, s.left_edge + 2, 300, token_rgba("app"))) << s.left_edge;
    }
}

TEST(SheetSlide, ATopSheetStartsAboveTheTitleBarStripAndEndsBelowIt) {
    ChromeWindow w{{800, 600}};
    open_sheet(w, SheetPlacement::Top,
               [](Sheet s, kui::Window&, kui::App&) { return std::move(s).size(kui::px(200)); });
    kui::Rgba border = token_rgba("border");
    kui::FrameImage start = w.window().capture_frame(w.app);
    // The sheet is 200 px high, so its bottom border is row 199 counted from its top. The slide
    // starts 100 px above the resting place at 50, which puts the top at -50 and the border at row
    // 149.
    EXPECT_TRUE(pixel_is(start, 400, -50 + 199, border));
    w.test_app.advance_clock(150ms);
    w.draw();
    kui::FrameImage end = w.window().capture_frame(w.app);
    EXPECT_TRUE(pixel_is(end, 400, 50 + 199, border));
    // Ten pixels below the strip is already sheet.
    EXPECT_TRUE(pixel_is(end, 400, 60, token_rgba("app")));
}

TEST(SheetSlide, ABodyTallerThanTheWindowScrollsUnderTheWheel) {
    ChromeWindow w{{800, 600}};
    open_sheet(w, SheetPlacement::Right, [](Sheet s, kui::Window&, kui::App&) {
        return std::move(s).child(
            kui::div().role(kui::AccessRole::label).aria_label("tall").w_full().h(kui::px(2000)));
    });
    w.test_app.advance_clock(200ms);
    w.draw();
    // Finds the body by its label among the accessibility nodes and gives its top edge in the
    // window, or nothing when no node has that label.
    auto tall_top = [&]() -> std::optional<float> {
        for (const auto& node : w.window().access_nodes())
            if (node.info.label.view() == "tall")
                return node.bounds.origin.y;
        return std::nullopt;
    };
    std::optional<float> before = tall_top();
    ASSERT_TRUE(before);
    // The pointer is over the sheet, which covers x from 450 to 800. A negative delta scrolls
    // down, so the body's top moves up.
    w.window().dispatch_scroll_wheel({{600, 300}, kui::ScrollDelta::pixels({0, -150}), {}});
    w.draw();
    ASSERT_TRUE(tall_top());
    // The margin lets the position be off by one whole pixel of rounding.
    EXPECT_NEAR(*before - *tall_top(), 150, 1.01);
    // The kit's scrollbar shows its thumb over the body's right edge while it scrolls.
    kui::FrameImage frame = w.window().capture_frame(w.app);
    EXPECT_TRUE(pixel_is(frame, 792, 200, token_rgba("border")));
    // Little more than a quarter of the 2000 px body fits in the window, so the thumb is short and
    // ends above this row.
    EXPECT_FALSE(pixel_is(frame, 792, 400, token_rgba("border")));
}

TEST(SheetPlacementTest, TheSlotsEdgeWinsOverTheBuilders) {
    struct Case {
        const char* name;
        SheetPlacement slot;
        kui::Point border_at;
        kui::Point inside;
    };
    // With a depth of 350, the left sheet's border is column 349, the bottom one's is row 600 -
    // 350 = 250, and the right one's is column 800 - 350 = 450. The inside points test the reach:
    // x 5 for the full width, y 52 for a start right under the strip.
    const std::vector<Case> cases{
        {"left slot, builder says right", SheetPlacement::Left, {349, 300}, {300, 300}},
        {"bottom spans the width", SheetPlacement::Bottom, {400, 250}, {5, 400}},
        {"right below the title bar", SheetPlacement::Right, {450, 300}, {700, 52}},
    };
    for (const Case& c : cases) {
        ChromeWindow w{{800, 600}};
        // The builder asks for the right edge in every case, so in the first two it contradicts
        // the slot and has to lose.
        open_sheet(w, c.slot, [](Sheet s, kui::Window&, kui::App&) {
            return std::move(s).placement(SheetPlacement::Right);
        });
        w.test_app.advance_clock(200ms);
        kui::FrameImage frame = w.shoot("sheet_placement.png");
        EXPECT_TRUE(pixel_is(frame, static_cast<int>(c.border_at.x),
                             static_cast<int>(c.border_at.y), token_rgba("border")))
            << c.name;
        EXPECT_TRUE(pixel_is(frame, static_cast<int>(c.inside.x), static_cast<int>(c.inside.y),
                             token_rgba("app")))
            << c.name;
    }
}

TEST(SheetClosing, EscapeTheCloseButtonAndTheOverlayCloseIt) {
    enum class Route {
        escape,
        close_button,
        overlay,
        overlay_in_title_bar,
        overlay_right,
        transparent_overlay
    };
    struct Case {
        const char* name;
        Route route;
        bool closes;
    };
    const std::vector<Case> cases{
        {"escape", Route::escape, true},
        {"close button", Route::close_button, true},
        {"overlay press", Route::overlay, true},
        {"overlay press in the title bar", Route::overlay_in_title_bar, false},
        {"right press on the overlay", Route::overlay_right, false},
        {"press on a transparent overlay", Route::transparent_overlay, false},
    };
    for (const Case& c : cases) {
        ChromeWindow w{{800, 600}};
        kui::FocusHandle field;
        // The field must have the focus before the sheet opens, because the last check of the loop
        // expects closing to give it back.
        w.window().focus(field);
        std::vector<int> closes;
        open_sheet(w, SheetPlacement::Right,
                   titled(&closes, c.route != Route::transparent_overlay));
        w.test_app.advance_clock(200ms);
        w.draw();
        switch (c.route) {
            case Route::escape:
                w.key("escape");
                break;
            case Route::close_button: {
                std::optional<kui::Point> at;
                // The button is looked up by its label, not by a fixed position, and pressed 16 px
                // in from its top left corner.
                for (const auto& node : w.window().access_nodes())
                    if (node.info.label.view() == "Close")
                        at = kui::Point{node.bounds.origin.x + 16, node.bounds.origin.y + 16};
                // A failed ASSERT leaves the test here, so an empty `at` is not dereferenced
                // below.
                ASSERT_TRUE(at) << c.name;
                w.click(*at);
                break;
            }
            case Route::overlay:
            case Route::transparent_overlay:
                // Both routes press the same point, left of the sheet's edge at 450, so only the
                // overlay setting makes the difference.
                w.press({100, 300});
                break;
            case Route::overlay_in_title_bar:
                // Row 30 is inside the 50 px strip, where a press must leave the sheet open.
                w.press({100, 30});
                break;
            case Route::overlay_right:
                w.press({100, 300}, kui::MouseButton::right);
                break;
        }
        EXPECT_EQ(w.root().sheet_open(), !c.closes) << c.name;
        // on_close runs once per closing, with an empty click event.
        EXPECT_EQ(closes, c.closes ? std::vector<int>{0} : std::vector<int>{}) << c.name;
        // While the sheet stays open the field must not have the focus, so this also shows that
        // opening took it away.
        EXPECT_EQ(field.is_focused(w.window()), c.closes) << c.name;
    }
}

TEST(SheetScreens, NotificationsKeepClearOfAnOpenSheet) {
    ChromeWindow w{{800, 600}};
    w.with_root([](Root& r, kui::Window& win, kui::Context<Root>& cx) {
        r.push_notification(Notification::make().with_title("Track saved"), win, cx);
    });
    open_sheet(w, SheetPlacement::Right, titled());
    w.test_app.advance_clock(200ms);
    w.draw();  // the sheet reports its size while it is drawn; the next frame uses it
    kui::FrameImage frame = w.shoot("sheet_with_notification.png");
    // The card, on the app colour, ends 16 px left of the sheet's 350 px, from 66 px down; the
    // gap between them shows the window behind.
    EXPECT_TRUE(pixel_is(frame, 800 - 350 - 16 - 4, 66 + 6, token_rgba("app")));
    // The card is 320 px wide and spans 114 to 434; this point and the one before lie 4 px inside
    // its two ends.
    EXPECT_TRUE(pixel_is(frame, 800 - 350 - 16 - 320 + 4, 66 + 6, token_rgba("app")));
    // Column 442 is the middle of the 16 px gap between card and sheet.
    EXPECT_FALSE(pixel_is(frame, 800 - 350 - 8, 66 + 6, token_rgba("app")));
}

// Each drawn card's body with the clip it was painted under, by the card's number.
struct DrawnCard {
    // The full laid-out box, including what the clip cuts off.
    kui::Bounds bounds;
    kui::Bounds clip;
};

// Auto-hide is off so that advancing the clock cannot remove a card. `drawn` must outlive the
// window's last draw of the card, since the canvas writes through it.
Notification card_of(int number, std::map<int, DrawnCard>* drawn) {
    return Notification::make().with_auto_hide(false).with_content([number, drawn](
                                                                       const Notification&,
                                                                       kui::Window&, kui::App&) {
        // Runs when the canvas is painted. Storing by number means that a repaint replaces the
        // card's entry and doesn't add a second one.
        auto record = [number, drawn](kui::Bounds b, kui::Window& w, kui::App&) {
            (*drawn)[number] = {b, w.content_mask()};
        };
        return kui::into_any(
            kui::div().w_full().h(kui::px(100)).child(kui::canvas(record).absolute().size_full()));
    });
}

TEST(SheetScreens, MoreCardsThanRoomBesideASheetAreAllListedAndNoneShowsOverIt) {
    // A top sheet moved 100 px below the title-bar strip, as the cloud browser is, spans
    // 150..450; the cards are more than the 450 px beside it hold.
    struct Case {
        const char* name;
        NotificationPlacement corner;
        SheetPlacement edge;
        // The rows the sheet covers at rest: 50 + 100 = 150 down to 450 for the top sheet, and 900
        // - 300 = 600 down to 900 for the bottom one.
        float sheet_top, sheet_bottom;
    };
    const std::vector<Case> cases{
        {"top corner, top sheet", NotificationPlacement::top_right, SheetPlacement::Top, 150, 450},
        {"bottom corner, top sheet", NotificationPlacement::bottom_right, SheetPlacement::Top, 150,
         450},
        {"top corner, bottom sheet", NotificationPlacement::top_right, SheetPlacement::Bottom, 600,
         900},
    };
    const kui::Bounds window_area{{0, 0}, {800, 900}};
    for (const Case& c : cases) {
        ChromeWindow w{{800, 900}};
        Theme::global_mut(w.app).notification.placement = c.corner;
        open_sheet(w, c.edge, [edge = c.edge](Sheet s, kui::Window&, kui::App&) {
            if (edge == SheetPlacement::Top)
                s.mt(kui::px(100));
            return std::move(s).size(kui::px(300));
        });
        std::map<int, DrawnCard> drawn;
        // Six bodies of 100 px need 600 px even without gaps, more than the 450 px below the top
        // sheet or the 550 px between the strip and the bottom one.
        for (int n = 0; n < 6; ++n)
            w.with_root([&](Root& r, kui::Window& win, kui::Context<Root>& cx) {
                r.push_notification(card_of(n, &drawn), win, cx);
            });
        w.settle();
        w.test_app.advance_clock(500ms);
        w.settle();  // the sheet and the cards have slid in, and the panel reports where it ends
        // Forgets the earlier frames, so that the count below covers just the next draw and a card
        // missing from it is noticed.
        drawn.clear();
        w.draw();
        EXPECT_EQ(drawn.size(), 6u) << c.name << ": every card is laid out";
        for (const auto& [number, card] : drawn) {
            // What shows of a card lies in the window and clear of the sheet.
            const kui::Bounds shown = card.bounds.intersect(card.clip);
            // A card clipped away entirely shows nothing, so it cannot overlap the sheet; it still
            // counts as laid out above.
            if (shown.size.height <= 0)
                continue;
            // Cutting a box to the window leaves it unchanged only when it lies wholly inside.
            EXPECT_TRUE(shown.intersect(window_area) == shown) << c.name << ": card " << number;
            // Touching is allowed: a card at 440..540 clipped to start at 450 passes against a
            // sheet that ends at 450.
            EXPECT_TRUE(shown.bottom() <= c.sheet_top || shown.top() >= c.sheet_bottom)
                << c.name << ": card " << number << " shows over the sheet at " << shown.top()
                << ".." << shown.bottom();
        }
    }
}

}  // namespace
}  // namespace orsolt::ui
