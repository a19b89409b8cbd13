#include "orsolt-ui/notification/notification.hpp"

#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "support/kit_screen.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <string>
#include <vector>

namespace orsolt::ui {
namespace {

using namespace std::chrono_literals;

// An empty window view that appends the root's layers, as every window view does.
struct Empty {
    kui::AnyElement render(kui::Window& window, kui::Context<Empty>& cx) {
        auto view = kui::div();
        view.relative_position().size_full();
        Root::append_layers(view, window, cx.app());
        return kui::into_any(std::move(view));
    }
};

struct KeyA {};
struct KeyB {};

struct NotificationTest : ::testing::Test {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::WindowHandle handle;

    void SetUp() override {
        init(app);
        app.set_asset_source(std::make_shared<KitAssetSource>());
        kui::WindowOptions options;
        options.size = {600, 600};
        handle = *app.open_window(options, [](kui::Window& w, kui::App& a) {
            return kui::to_any_view(Root::make(kui::to_any_view(a.new_entity_with(Empty{})), w, a));
        });
        test_app.draw(handle);
    }
    kui::Window& window() { return test_app.window(handle); }
    void push(Notification n) {
        Root::update(window(), app, [&](Root& root, kui::Window& w, kui::Context<Root>& cx) {
            root.push_notification(std::move(n), w, cx);
        });
        test_app.draw(handle);
    }
    const std::deque<kui::Entity<Notification>>& queue() {
        return app.read(Root::read(window(), app).notification_list()).notifications();
    }
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (auto& n : queue())
            out.emplace_back(app.read(n).title->view());
        return out;
    }
    void wait(kui::Duration d) {
        test_app.advance_clock(d);
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    void click(kui::Point p) {
        test_app.simulate_mouse_move(handle, p);
        test_app.simulate_mouse_down(handle, p);
        test_app.simulate_mouse_up(handle, p);
        test_app.run_until_parked();
        test_app.draw(handle);
    }
};

TEST_F(NotificationTest, AnEqualKeyReplacesTheOlderCardAtOnce) {
    int dismissed = 0;
    push(Notification::make().with_key(typeid(KeyA)).with_title("a1").on_dismiss([&](kui::App&) {
        ++dismissed;
    }));
    push(Notification::make().with_key(typeid(KeyB)).with_title("b"));
    push(Notification::make().with_key(typeid(KeyA), "cloud-operation-7").with_title("a7"));
    push(Notification::make().with_key(typeid(KeyA)).with_title("a2"));
    EXPECT_EQ(titles(), (std::vector<std::string>{"b", "a7", "a2"}));
    EXPECT_EQ(dismissed, 0);  // replaced, not dismissed
    push(Notification::make().with_title("fresh"));
    push(Notification::make().with_title("fresh"));
    EXPECT_EQ(queue().size(), 5u);  // generated keys never equal each other
}

TEST_F(NotificationTest, CardsHideAfterFiveSecondsUnlessTheyCarryAnAction) {
    push(Notification::make().with_title("saved"));
    push(Notification::make().with_title("kept").with_auto_hide(false));
    push(Notification::make().with_title("undo").with_action(
        [](const Notification&, kui::Window&, kui::App&) {
            return kui::into_any(kui::div().w(kui::px(40)).h(kui::px(20)));
        }));
    wait(4900ms);
    EXPECT_EQ(queue().size(), 3u);
    wait(100ms);
    EXPECT_TRUE(app.read(queue().front()).closing);
    EXPECT_EQ(queue().size(), 3u);  // sliding out
    wait(151ms);
    EXPECT_EQ(titles(), (std::vector<std::string>{"kept", "undo"}));
}

TEST_F(NotificationTest, TheCloseButtonAndAClickOnTheCardDismissIt) {
    int clicked = 0;
    push(Notification::make().with_title("first").on_click(
        [&](const kui::ClickEvent&, kui::Window&, kui::App&) { ++clicked; }));
    wait(notification_slide_out);  // slid into place
    // The close button is named for assistive technology; it sits 4 px inside the card's top
    // right corner.
    const kui::Window::AccessNode* close = nullptr;
    for (const auto& node : window().access_nodes())
        if (node.info.label == kui::SharedString("Dismiss notification"))
            close = &node;
    ASSERT_TRUE(close);
    EXPECT_EQ(close->info.role, kui::AccessRole::button);
    EXPECT_NEAR(close->bounds.origin.x + close->bounds.size.width, 600 - 16 - 1 - 4, 1);
    click({close->bounds.origin.x + 16, close->bounds.origin.y + 16});
    EXPECT_EQ(clicked, 0);  // the close button keeps the click from the card
    wait(151ms);
    EXPECT_TRUE(queue().empty());

    push(Notification::make().with_title("second").on_click(
        [&](const kui::ClickEvent&, kui::Window&, kui::App&) { ++clicked; }));
    wait(notification_slide_out);
    click({300, 66 + 25});
    EXPECT_EQ(clicked, 1);
    EXPECT_TRUE(app.read(queue().front()).closing);
    wait(151ms);
    EXPECT_TRUE(queue().empty());
}

// Only a middle click made on the card dismisses it: its press and its release both on the card.
TEST_F(NotificationTest, AMiddleClickOnTheCardDismissesIt) {
    const kui::Point on_card{300, 66 + 25};
    const kui::Point beside{100, 400};
    const auto middle = [&](kui::Point press, kui::Point release) {
        kui::MouseDownEvent down;
        down.button = kui::MouseButton::middle;
        down.position = press;
        kui::MouseUpEvent up;
        up.button = kui::MouseButton::middle;
        up.position = release;
        test_app.simulate_mouse_move(handle, press);
        window().dispatch_mouse_down(down);
        test_app.draw(handle);  // the press draws a frame before the release comes
        test_app.simulate_mouse_move(handle, release);
        window().dispatch_mouse_up(up);
        test_app.run_until_parked();
        test_app.draw(handle);
    };
    push(Notification::make().with_title("middle").with_auto_hide(false));
    wait(notification_slide_out);
    middle(beside, on_card);
    ASSERT_EQ(queue().size(), 1u);
    EXPECT_FALSE(app.read(queue().front()).closing) << "pressed elsewhere";
    middle(on_card, beside);
    EXPECT_FALSE(app.read(queue().front()).closing) << "released elsewhere";
    middle(beside, on_card);
    EXPECT_FALSE(app.read(queue().front()).closing) << "the press let go elsewhere is forgotten";

    middle(on_card, on_card);
    ASSERT_EQ(queue().size(), 1u);
    EXPECT_TRUE(app.read(queue().front()).closing);
    wait(151ms);
    EXPECT_TRUE(queue().empty());
}

// The card leaves its list 150,000,006 ns after its dismissal: just after its 150 ms slide-out.
TEST_F(NotificationTest, ADismissedCardLeavesJustAfterItsSlideOut) {
    int dismissed = 0;
    push(Notification::make().with_title("leaving").with_auto_hide(false).on_dismiss(
        [&](kui::App&) { ++dismissed; }));
    wait(notification_slide_out);
    Notification::dismiss(queue().front(), window(), app);
    wait(150ms);
    ASSERT_EQ(queue().size(), 1u) << "its slide-out has just ended";
    EXPECT_EQ(dismissed, 0);
    wait(6ns);
    EXPECT_TRUE(queue().empty());
    EXPECT_EQ(dismissed, 1);
}

TEST_F(NotificationTest, ACardClosedByHandIsNotDismissedAgainByItsAutoHide) {
    int dismissed = 0;
    push(Notification::make().with_title("closed early").on_dismiss([&](kui::App&) {
        ++dismissed;
    }));
    kui::Entity<Notification> card = queue().front();
    Notification::dismiss(card, window(), app);
    wait(151ms);
    EXPECT_TRUE(queue().empty());
    EXPECT_EQ(dismissed, 1);
    wait(5s);
    EXPECT_EQ(dismissed, 1);
}

TEST_F(NotificationTest, AutoHideAfterTheWindowClosedLogsOneError) {
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    auto previous = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("notification-test", sink));
    push(Notification::make().with_title("orphan"));
    app.close_window(handle);
    test_app.advance_clock(5s);
    test_app.run_until_parked();
    std::vector<spdlog::details::log_msg_buffer> records = sink->last_raw();
    spdlog::set_default_logger(previous);
    // One error record under the kit's notification target, its text led by no target of its own.
    int errors = 0;
    for (const auto& record : records) {
        const std::string_view text(record.payload.data(), record.payload.size());
        if (text.find("failed to auto hide notification: ") == std::string_view::npos)
            continue;
        ++errors;
        EXPECT_EQ(record.level, spdlog::level::err);
        EXPECT_EQ(std::string(record.logger_name.data(), record.logger_name.size()),
                  "orsolt_ui::notification");
        EXPECT_TRUE(text.starts_with("failed to auto hide notification: ")) << text;
    }
    EXPECT_EQ(errors, 1);
}

TEST_F(NotificationTest, ClearDismissesEveryCard) {
    push(Notification::make().with_title("one"));
    push(Notification::make().with_title("two"));
    NotificationList::clear(Root::read(window(), app).notification_list(), window(), app);
    for (auto& n : queue())
        EXPECT_TRUE(app.read(n).closing);
    wait(151ms);
    EXPECT_TRUE(queue().empty());
}

// Each card painted in its own colour, so the stack's order shows in the pixels.
kui::Hsla card_color(int i) {
    static const std::uint32_t colors[] = {0x200000, 0x002000, 0x000020, 0x202000,
                                           0x002020, 0x200020, 0x400000, 0x004000,
                                           0x000040, 0x404000, 0x004040, 0x400040};
    return kui::rgb(colors[i]);
}

TEST_F(NotificationTest, TheListShowsTheNewestCardsStackedByPlacement) {
    Theme::global_mut(app).notification.max_shown = 3;
    for (int i = 0; i < 5; ++i)
        push(Notification::make()
                 .with_title("card " + std::to_string(i))
                 .with_auto_hide(false)
                 .with_style(std::move(kui::StyleRefinement().bg(card_color(i)))));
    EXPECT_EQ(queue().size(), 5u);
    test_app.advance_clock(notification_slide_out);  // every card has slid in
    // Cards are 50 px tall (14 px padding around one 20 px line, 1 px borders), 12 px apart.
    struct Case {
        NotificationPlacement placement;
        int x;                  // inside the cards
        std::vector<int> rows;  // the middle of each shown card, top to bottom
        std::vector<int> cards;
        const char* png;
    };
    Case cases[] = {
        {NotificationPlacement::top_right, 300, {91, 153, 215}, {2, 3, 4}, "notifications_top.png"},
        {NotificationPlacement::bottom_right,
         300,
         {435, 497, 559},
         {4, 3, 2},
         "notifications_bottom_right.png"},
        {NotificationPlacement::top_left, 200, {91, 153, 215}, {2, 3, 4}, "notifications_left.png"},
    };
    for (const Case& c : cases) {
        Theme::global_mut(app).notification.placement = c.placement;
        window().refresh();
        kui::FrameImage frame = testing::shoot(test_app, handle, c.png);
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            testing::expect_rgb(frame, c.x, c.rows[i], kui::to_rgba(card_color(c.cards[i])));
        SCOPED_TRACE(c.png);
    }
    // The side margin is the placement's own: 16 px on the right, then on the left.
    Theme::global_mut(app).notification.placement = NotificationPlacement::top_right;
    window().refresh();
    kui::FrameImage right = testing::shoot(test_app, handle, "notifications_margin.png");
    testing::expect_rgb(right, 600 - 16 - 2, 91, kui::to_rgba(card_color(2)));
    testing::expect_rgb(right, 600 - 10, 91, kui::Rgba{0, 0, 0, 1});
}

// The newest cards up to the theme's maximum of 10 are all laid out, the oldest of them at the
// top of a top stack, even where the window cuts the last ones off: none gives way for want of
// room. Ten cards 62 px apart from 66 px down reach past the 600 px window.
TEST_F(NotificationTest, TheNewestCardsUpToTheMaximumAreListedWhereTheWindowEnds) {
    for (int i = 0; i < 12; ++i)
        push(Notification::make()
                 .with_title("card " + std::to_string(i))
                 .with_auto_hide(false)
                 .with_style(std::move(kui::StyleRefinement().bg(card_color(i)))));
    EXPECT_EQ(queue().size(), 12u);
    test_app.advance_clock(notification_slide_out);
    kui::FrameImage frame = testing::shoot(test_app, handle, "notifications_full.png");
    testing::expect_rgb(frame, 300, 91, kui::to_rgba(card_color(2)));  // the two oldest skipped
    testing::expect_rgb(frame, 300, 91 + 8 * 62, kui::to_rgba(card_color(10)));
}

TEST_F(NotificationTest, CardsSlideInFromAboveAndOutToTheirSide) {
    const kui::Hsla color = kui::rgb(0xC08040);
    push(Notification::make().with_title("sliding").with_auto_hide(false).with_style(
        std::move(kui::StyleRefinement().bg(color))));
    const kui::Rgba full = kui::to_rgba(color);
    auto shown_at = [&](int x, int y) {
        kui::FrameImage frame = window().capture_frame(app);
        return frame.pixel(x, y).r / full.r;  // 0 for the black window, 1 for the whole card
    };
    // Entering: invisible at first, half way (eased) after 75 ms, half faded and 22.5 px above
    // its place, then in place at full strength. In place the card spans 66 to 116 px.
    EXPECT_NEAR(shown_at(300, 91), 0, 0.02);
    test_app.advance_clock(75ms);
    test_app.draw(handle);
    EXPECT_NEAR(shown_at(300, 91), 0.5, 0.05);
    EXPECT_NEAR(shown_at(300, 100), 0, 0.02) << "the bottom edge is still 22 px up";
    test_app.advance_clock(75ms);
    test_app.draw(handle);
    EXPECT_NEAR(shown_at(300, 91), 1, 0.02);
    EXPECT_NEAR(shown_at(300, 100), 1, 0.02);

    // Leaving (top right): it fades and moves 45 px to the right.
    Notification::dismiss(queue().front(), window(), app);
    test_app.draw(handle);
    test_app.advance_clock(75ms);
    test_app.draw(handle);
    EXPECT_NEAR(shown_at(600 - 16 - 448 + 10, 91), 0, 0.02) << "its left edge moved 22 px right";
    EXPECT_NEAR(shown_at(600 - 16 - 448 + 40, 91), 0.5, 0.15) << "half faded";
    wait(80ms);
    EXPECT_TRUE(queue().empty());
}

TEST_F(NotificationTest, KindIconsAreDrawnInTheirColours) {
    struct Case {
        NotificationKind kind;
        const char* token;
    };
    for (Case c :
         {Case{NotificationKind::Info, "primary"}, Case{NotificationKind::Success, "success"},
          Case{NotificationKind::Warning, "warning"}, Case{NotificationKind::Error, "danger"}}) {
        push(Notification::make()
                 .with_key(typeid(KeyA))
                 .with_kind(c.kind)
                 .with_title("kind")
                 .with_auto_hide(false));
        test_app.advance_clock(notification_slide_out);
        kui::FrameImage frame = testing::shoot(
            test_app, handle,
            ("notification_kind_" + std::to_string(static_cast<int>(c.kind)) + ".png").c_str());
        // The icon's 16 px box sits 18 px below the card's top and 16 px in from its left. Its
        // thin strokes cover pixels only in part, so each lit pixel is the kind's colour laid
        // over the card: the one farthest from the card lies on the way to that colour.
        const kui::Rgba want = kui::to_rgba(design::design_color(c.token));
        const int card_left = 600 - 16 - 448;
        const kui::Rgba card = frame.pixel(card_left + 6, 66 + 26);
        float farthest = 0;
        kui::Rgba lit{};
        for (int y = 66 + 18; y < 66 + 34; ++y)
            for (int x = card_left + 16; x < card_left + 32; ++x) {
                const kui::Rgba p = frame.pixel(x, y);
                const float away =
                    std::abs(p.r - card.r) + std::abs(p.g - card.g) + std::abs(p.b - card.b);
                if (away > farthest) {
                    farthest = away;
                    lit = p;
                }
            }
        ASSERT_GT(farthest, 0.15F) << c.token << ": the icon is drawn";
        // The share of the kind's colour, read from the channel that moves most, explains the
        // other two channels.
        const float spans[] = {want.r - card.r, want.g - card.g, want.b - card.b};
        const float moved[] = {lit.r - card.r, lit.g - card.g, lit.b - card.b};
        std::size_t widest = 0;
        for (std::size_t k = 1; k < 3; ++k)
            if (std::abs(spans[k]) > std::abs(spans[widest]))
                widest = k;
        const float share = moved[widest] / spans[widest];
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(moved[k], share * spans[k], 0.06) << c.token << " channel " << k;
    }
}

}  // namespace
}  // namespace orsolt::ui
