/*
 * Checks the event card at two levels: the date text and day counter are called directly as
 * functions, while the card itself is rendered by CardView in a 600 by 200 test window. The drawn
 * tests read the result back as captured pixels, as accessibility nodes or as text lines of the
 * scene. The app gets the kit's init and the asset source before a window opens, and the window is
 * drawn before anything is read from it. DrawnCard does this once for the tests that share an
 * event, while drawn_card sets up an app of its own for each picture.
 */
#include "kelvanor-desk/orsolt_cloud/event_card.hpp"

#include "kelvanor-desk-model/assets/desktop_asset_source.hpp"

#include "support/screenshot.hpp"

#include "orsolt-ui/avatar/avatar.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"

#include "support/test_app.hpp"
#include "ui-framework/accessibility.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kelvanor::desk {
namespace {

// Noon UTC falls on the same local day in every zone within twelve hours of it.
TEST(EventCardDates, TheDatesAreWrittenAsShortlyAsTheirDaysAllow) {
    struct Case {
        const char* starts;
        const char* ends;
        const char* shown;
    };
    // What both dates share is written once: 3 and 5 March share month and year, so only the day
    // is repeated, while 28 February and 2 March share the year alone. Times that do not parse are
    // shown as they came, joined by "to".
    const Case cases[] = {
        {"2025-03-05T12:00:00Z", "2025-03-05T12:30:00Z", "5 Mar 2025"},
        {"2025-03-03T12:00:00Z", "2025-03-05T12:00:00Z", "3\u20135 Mar 2025"},
        {"2025-02-28T12:00:00Z", "2025-03-02T12:00:00Z", "28 Feb\u20132 Mar 2025"},
        {"2024-12-30T12:00:00Z", "2025-01-02T12:00:00Z", "30 Dec 2024\u20132 Jan 2025"},
        {"soon", "later", "soon to later"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_event_dates(c.starts, c.ends), c.shown) << c.starts;
}

TEST(EventCardDates, TheDayCounterCountsWholeDaysFromTheStartWithinTheEvent) {
    using namespace std::chrono;
    // Dereferences the parse result without a check, so it may only be given well-formed times.
    const auto at = [](const char* text) { return *parse_rfc3339(text); };
    const std::string friday = "2025-06-06T09:00:00Z";
    const std::string sunday = "2025-06-08T18:00:00Z";
    struct Case {
        const char* now;
        EventDayCounter counter;
    };
    // Friday 09:00 to Sunday 18:00 makes three days. At 17:00 on Sunday 56 hours have passed, two
    // whole days, so the third is running. A time before the start is held at day 1 and one after
    // the end at day 3.
    const Case cases[] = {{"2025-06-01T00:00:00Z", {1, 3}},
                          {"2025-06-07T10:00:00Z", {2, 3}},
                          {"2025-06-08T17:00:00Z", {3, 3}},
                          {"2025-07-01T00:00:00Z", {3, 3}}};
    for (const Case& c : cases)
        EXPECT_EQ(event_day_counter(friday, sunday, at(c.now)), c.counter) << c.now;
    // The same two times swapped: the counter falls back to day 1 of 1 instead of a zero or
    // negative length.
    EXPECT_EQ(event_day_counter(sunday, friday, at("2025-06-07T10:00:00Z")),
              (EventDayCounter{1, 1}))
        << "an end before the start";
    // A start that does not parse gives no counter at all.
    EXPECT_FALSE(event_day_counter("soon", sunday, at("2025-06-07T10:00:00Z")));
}

// Hosts the card alone in a window. The 10 px of padding put the card's left edge at x = 10, which
// the pixel and bounds checks below count from.
struct CardView {
    CachedCurrentEvent event;
    kui::AnyElement render(kui::Window&, kui::Context<CardView>&) {
        return kui::into_any(
            kui::div()
                .size_full()
                .p(kui::px(10))
                .child(render_event_card(event, std::nullopt, std::chrono::system_clock::now())));
    }
};

// The card drawn in a window of its own, with the program's images.
kui::FrameImage drawn_card(std::optional<std::string> picture) {
    // The app lives only for this call, so no picture or state carries over from one drawn card to
    // the next.
    kui::TestApp t;
    orsolt::ui::init(t.app());
    t.app().set_asset_source(std::make_shared<DesktopAssetSource>());
    CachedCurrentEvent event;
    event.detail.id = "e1";
    event.detail.name = "Spring Cup";
    event.detail.track_picture = std::move(picture);
    const kui::WindowHandle handle = t.open_window<CardView>(
        {600, 200}, [&](kui::Window&, kui::Context<CardView>&) { return CardView{event}; });
    t.draw(handle);
    return t.window(handle).capture_frame(t.app());
}

// Allows 0.02 of difference in red, green and blue, about 5 steps of 255, so that rounding does
// not matter. Alpha is not compared.
bool near(kui::Rgba a, kui::Rgba b) {
    return std::abs(a.r - b.r) < 0.02 && std::abs(a.g - b.g) < 0.02 && std::abs(a.b - b.b) < 0.02;
}

TEST(EventCardPicture, AKnownCircuitsPictureShowsUnderAShadeThatDeepensToTheLeft) {
    const kui::Rgba panel = kui::to_rgba(orsolt::ui::design::design_color("panel"));
    const kui::FrameImage plain = drawn_card(std::nullopt);
    EXPECT_TRUE(near(plain.pixel(400, 100), panel)) << "no picture: the card's own colour";

    const kui::FrameImage pictured = drawn_card("images/tracks/monza-banking.webp");
    int differing = 0;
    // Samples 28 points, x = 300 to 570, in the right half of the card. More than 20 must differ
    // from the panel colour, which leaves room for a few spots of the picture that happen to
    // resemble it.
    for (int x = 300; x < 580; x += 10)
        differing += !near(pictured.pixel(x, 40), panel);
    EXPECT_GT(differing, 20) << "the picture shows through the light side of the shade";
    const kui::Rgba app = kui::to_rgba(orsolt::ui::design::design_color("app"));
    // x = 12 lies 2 px inside the card, where the shade is deepest.
    EXPECT_TRUE(near(pictured.pixel(12, 40), app)) << "the left edge is nearly the app colour";
}

// The card of an event of "Northern Racing" from 3 to 5 March 2025, drawn with the program's
// images and the kit's icons, and what assistive technology finds on it.
struct DrawnCard : ::testing::Test {
    kui::TestApp t;
    kui::WindowHandle handle;

    void SetUp() override {
        orsolt::ui::init(t.app());
        t.app().set_asset_source(std::make_shared<DesktopAssetSource>());
        CachedCurrentEvent event;
        event.detail.id = "e1";
        event.detail.name = "Spring Cup";
        event.detail.organization_name = "Northern Racing";
        event.detail.starts_at = "2025-03-03T12:00:00Z";
        event.detail.ends_at = "2025-03-05T12:00:00Z";
        handle = t.open_window<CardView>(
            {600, 200}, [&](kui::Window&, kui::Context<CardView>&) { return CardView{event}; });
        t.draw(handle);
    }
    kui::Window& window() { return t.window(handle); }
    // Gives the first node with exactly this role and label, or null, so callers assert on the
    // pointer before they read its bounds.
    const kui::Window::AccessNode* node(kui::AccessRole role, std::string_view label) {
        for (const auto& n : window().access_nodes())
            if (n.info.role == role && n.info.label.view() == label)
                return &n;
        return nullptr;
    }
};

// The organising team's avatar comes before its name, and each fact of the event after its icon.
TEST_F(DrawnCard, TheTeamShowsItsAvatarAndTheDatesAndTrackTheirIcons) {
    const auto* team = node(kui::AccessRole::label, "Northern Racing");
    const auto* dates = node(kui::AccessRole::label, "3\u20135 Mar 2025");
    // The fixture's event names no track, so the card shows this text in its place.
    const auto* track = node(kui::AccessRole::label, "Track not specified");
    ASSERT_NE(team, nullptr);
    ASSERT_NE(dates, nullptr);
    ASSERT_NE(track, nullptr);
    // The card's content starts 20 px in (10 px of margin around the card here).
    const float content_left = 10 + 20;
    // The diameter depends on the window's rem size, so it is asked of a default avatar instead of
    // being written as a number.
    const float avatar = orsolt::ui::Avatar().diameter_px(window().rem_size());
    EXPECT_GE(team->bounds.left(), content_left + avatar + 8) << "the avatar, then the name";
    EXPECT_GE(dates->bounds.left(), content_left + 16 + 4) << "the calendar icon, then the dates";
    EXPECT_GT(track->bounds.left(), dates->bounds.right() + 16 + 16) << "the map icon between";
    EXPECT_TRUE(testing::save_screenshot(window(), t.app(), "cloud_event_card_facts.png"));
}

// The open-in-the-web-app button is the kit's icon button: the external-link glyph, drawn in the
// text colour, with the tooltip as what assistive technology hears.
TEST_F(DrawnCard, TheEventOpensFromAnExternalLinkIconButton) {
    const auto* link = node(kui::AccessRole::button, "Open event in Orsolt Cloud");
    ASSERT_NE(link, nullptr);
    const kui::FrameImage frame = window().capture_frame(t.app());
    const int left = static_cast<int>(link->bounds.left());
    const int top = static_cast<int>(link->bounds.top());
    // One pixel in from the corner stands for the button's background; the count below holds only
    // while the glyph stays clear of that point.
    const kui::Rgba background = frame.pixel(left + 1, top + 1);
    int glyph = 0;
    for (int y = top; y < static_cast<int>(link->bounds.bottom()); ++y)
        for (int x = left; x < static_cast<int>(link->bounds.right()); ++x)
            glyph += !near(frame.pixel(x, y), background);
    EXPECT_GT(glyph, 20) << "the icon's strokes inside the button";
}

// The event's name is the card's heading at weight 500, and it keeps its place under the team's
// row even while the team's name is unknown.
TEST_F(DrawnCard, TheHeadingIsWeight500BelowTheTeamRowNamedOrNot) {
    // Draws a second event in another window of the same app and returns the top of its heading,
    // or -1 when the heading is not found.
    const auto heading_top = [&](std::string team) {
        CachedCurrentEvent event;
        event.detail.id = "e2";
        event.detail.name = "Autumn Cup";
        event.detail.organization_name = std::move(team);
        const kui::WindowHandle other = t.open_window<CardView>(
            {600, 200}, [&](kui::Window&, kui::Context<CardView>&) { return CardView{event}; });
        t.draw(other);
        float top = -1;
        for (const auto& n : t.window(other).access_nodes())
            if (n.info.role == kui::AccessRole::label && n.info.label.view() == "Autumn Cup")
                top = n.bounds.top();
        return top;
    };
    const float named = heading_top("Northern Racing");
    // Rules out the -1 of a missing heading; otherwise two cards without one would compare as
    // equal.
    ASSERT_GT(named, 0);
    EXPECT_EQ(heading_top(""), named);

    // Stays 0 when the line is not drawn, so a missing heading fails the check too.
    int weight = 0;
    for (const kui::TextPrimitive* line : window().scene().all<kui::TextPrimitive>())
        if (line->line.text() == "Spring Cup" && !line->line.runs().empty())
            weight = line->line.runs().front().font.weight.value;
    EXPECT_EQ(weight, 500);
}

}  // namespace
}  // namespace kelvanor::desk
