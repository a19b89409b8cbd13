// The date range filter of the cloud browser's filter rows: its texts, the popover's picks that
// only "Done" applies, and the ways it closes without applying them.

#include "kelvanor-desk/orsolt_cloud/date_range_filter_view.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/theme/theme_roles.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/view.hpp"

#include "orsolt-ui/assets/embedded_assets.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

namespace kit = orsolt::ui;
using std::chrono::day;
using std::chrono::month;
using std::chrono::year;
using telemetry::CalendarDate;

TEST(DateRangeTexts, DaysAndRangesAreWrittenAsTheFilterShowsThem) {
    EXPECT_EQ(date_range_day_text(std::nullopt), "Any date");
    EXPECT_EQ(date_range_day_text(CalendarDate{2025, 3, 5}), "05 Mar 2025");
    EXPECT_EQ(date_range_day_text(CalendarDate{2024, 12, 31}), "31 Dec 2024");
    const kit::CalendarDay first{year(2025), month(3), day(5)};
    const kit::CalendarDay last{year(2025), month(4), day(1)};
    struct Case {
        kit::CalendarDate date;
        const char* text;
    };
    const Case cases[] = {
        {kit::CalendarDate::range(first, last), "05 Mar 2025 \u2013 01 Apr 2025"},
        {kit::CalendarDate::range(first, std::nullopt), "From 05 Mar 2025"},
        {kit::CalendarDate::range(std::nullopt, last), "Until 01 Apr 2025"},
        {kit::CalendarDate::range(), "Any date"},
        {kit::CalendarDate::single(first), "05 Mar 2025"},
        {kit::CalendarDate::single(), "Any date"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(calendar_range_text(c.date), c.text);
}

struct Host {
    kui::Entity<DateRangeFilterView> filter;
    kui::AnyElement render(kui::Window&, kui::Context<Host>&) {
        return kui::into_any(
            kui::div()
                .size_full()
                .p(kui::px(10))
                .child(kui::div().w(kui::px(320)).h(kui::px(44)).child(kui::to_any_view(filter))));
    }
};

struct FilterWindow {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    std::optional<kui::Entity<DateRangeFilterView>> filter;
    std::vector<telemetry::DateRangeFilter> applied;

    FilterWindow() {
        kit::init(app);
        kui::WindowOptions options;
        options.size = {1000, 700};
        handle = *app.open_window(options, [&](kui::Window& w, kui::App& a) {
            filter = DateRangeFilterView::create(
                [this](telemetry::DateRangeFilter range, kui::App&) { applied.push_back(range); },
                w, a);
            return kui::to_any_view(a.new_entity_with(Host{*filter}));
        });
        settle();
    }
    void settle() {
        for (int i = 0; i < 2; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    const DateRangeFilterView& state() { return app.read(*filter); }
    kit::CalendarDate picked() { return app.read(state().calendar).date; }
    std::optional<kui::Point> text_at(std::string_view text) {
        for (const kui::TextPrimitive* line :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            if (line->line.text() == text)
                return kui::Point{line->origin.x + 2, line->origin.y + line->line_height / 2};
        return std::nullopt;
    }
    int count(std::string_view text) {
        int n = 0;
        for (const kui::TextPrimitive* line :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            n += line->line.text() == text;
        return n;
    }
    void press(kui::Point at) {
        test_app.simulate_mouse_down(handle, at);
        settle();
    }
    void release(kui::Point at) {
        test_app.simulate_mouse_up(handle, at);
        settle();
    }
    void click(std::string_view text) {
        const auto at = text_at(text);
        ASSERT_TRUE(at) << text;
        press(*at);
        release(*at);
    }
    void pick(kit::CalendarDate date) {
        app.update(state().calendar, [&](kit::CalendarState& s, auto& cx) {
            s.date = date;
            cx.notify();
        });
        settle();
    }
};

const kit::CalendarDay march_5{year(2025), month(3), day(5)};

// A lone first day turned into a last day with "End date" and applied by "Done": the filter
// then holds only its last day, and the trigger shows it under "End".
TEST(DateRangeFilterView, ALoneDayMovesToTheEndAndDoneAppliesIt) {
    FilterWindow w;
    EXPECT_EQ(w.count("Any date"), 2) << "under Start and End";
    w.click("Start");
    ASSERT_TRUE(w.state().open);
    EXPECT_TRUE(w.text_at("Current range"));
    EXPECT_FALSE(w.text_at("Start date")) << "no lone day yet";

    w.pick(kit::CalendarDate::range(march_5, std::nullopt));
    EXPECT_TRUE(w.text_at("From 05 Mar 2025"));
    w.click("End date");
    EXPECT_EQ(w.picked(), kit::CalendarDate::range(std::nullopt, march_5));
    EXPECT_TRUE(w.text_at("Until 05 Mar 2025"));
    w.click("Done");
    EXPECT_FALSE(w.state().open);
    ASSERT_EQ(w.applied.size(), 1U);
    EXPECT_EQ(w.applied[0].start, std::nullopt);
    EXPECT_EQ(w.applied[0].end, (CalendarDate{2025, 3, 5}));
    EXPECT_TRUE(w.text_at("05 Mar 2025"));
    EXPECT_EQ(w.count("Any date"), 1);
}

// Each bound of the trigger is its label over its day; an unset bound reads "Any date" in the
// support colour, a set one does not.
TEST(DateRangeFilterView, TheTriggerShowsEachBoundUnderItsLabel) {
    FilterWindow w;
    w.app.update(*w.filter, [](DateRangeFilterView& v, auto& cx) {
        v.applied = {.start = CalendarDate{2025, 3, 5}, .end = std::nullopt};
        cx.notify();
    });
    w.settle();
    const kui::Hsla support = kit::design::design_color("support");
    const auto line = [&](std::string_view text) -> const kui::TextPrimitive* {
        for (const kui::TextPrimitive* found :
             w.test_app.window(w.handle).scene().all<kui::TextPrimitive>())
            if (found->line.text() == text)
                return found;
        return nullptr;
    };
    const auto* start = line("Start");
    const auto* end = line("End");
    const auto* day = line("05 Mar 2025");
    const auto* any = line("Any date");
    ASSERT_TRUE(start && end && day && any);
    EXPECT_LT(start->origin.y, day->origin.y);
    EXPECT_FLOAT_EQ(start->origin.x, day->origin.x);
    EXPECT_LT(end->origin.y, any->origin.y);
    EXPECT_FLOAT_EQ(end->origin.x, any->origin.x);
    EXPECT_LT(day->origin.x, end->origin.x) << "start before end";
    EXPECT_EQ(any->line.runs().front().color, support);
    EXPECT_NE(day->line.runs().front().color, support);
}

// Each bound keeps a width of its own that grows with the text size, so that a short day does
// not draw the end bound in under it.
TEST(DateRangeFilterView, TheBoundsWidenWithTheTextSize) {
    FilterWindow w;
    for (const float rem : {14.F, 28.F}) {
        w.test_app.window(w.handle).set_rem_size(rem);
        w.app.refresh_windows();
        w.settle();
        const auto start = w.text_at("Start");
        const auto end = w.text_at("End");
        ASSERT_TRUE(start && end) << rem;
        EXPECT_GE(end->x - start->x, 94.F / 14 * rem) << rem;
    }
}

// The trigger's calendar before the start and arrow between the bounds are laid out with a
// size and drawn from the kit's icons, which hold both.
TEST(DateRangeFilterView, TheTriggerDrawsItsCalendarAndArrowIcons) {
    FilterWindow w;
    for (const char* path : {"icons/calendar.svg", "icons/arrow-right.svg"}) {
        const kui::SvgPrimitive* drawn = nullptr;
        for (const kui::SvgPrimitive* svg :
             w.test_app.window(w.handle).scene().all<kui::SvgPrimitive>())
            if (svg->path.view() == path)
                drawn = svg;
        ASSERT_NE(drawn, nullptr) << path;
        EXPECT_GT(drawn->bounds.size.width, 0) << path;
        EXPECT_GT(drawn->bounds.size.height, 0) << path;
        const auto file = kit::load_kit_asset(path);
        ASSERT_TRUE(file) << path;
        EXPECT_NE(std::string(file->begin(), file->end()).find("<path"), std::string::npos) << path;
    }
}

// The closed trigger's border is clear until the pointer is over it, which draws it in the
// theme's border colour; the pointer keeps its arrow there.
TEST(DateRangeFilterView, ThePointerOverTheTriggerDrawsItsBorderAndKeepsItsArrow) {
    FilterWindow w;
    const auto at = w.text_at("Start");
    ASSERT_TRUE(at);
    const auto trigger_border = [&]() -> std::optional<kui::Hsla> {
        for (const auto* quad : w.test_app.window(w.handle).scene().all<kui::QuadPrimitive>())
            if (quad->background == kit::design::design_color("selected") &&
                quad->bounds.contains(*at))
                return quad->border_color;
        return std::nullopt;
    };
    const auto before = trigger_border();
    ASSERT_TRUE(before);
    EXPECT_EQ(before->a, 0) << "a clear border";
    w.test_app.simulate_mouse_move(w.handle, *at);
    w.settle();
    EXPECT_EQ(trigger_border(), kit::theme_border(kit::Theme::global(w.app)));
    EXPECT_NE(w.test_app.window(w.handle).cursor_style(), kui::CursorStyle::pointing_hand);
}

// "Clear" then "Cancel", Escape, and a release outside the popover all close it with nothing
// applied, and the calendar shows the applied range again; a press outside that is released
// inside keeps it open.
TEST(DateRangeFilterView, ClosingWithoutDoneKeepsTheAppliedRange) {
    FilterWindow w;
    w.app.update(*w.filter, [](DateRangeFilterView& v, auto& cx) {
        v.applied = {.start = CalendarDate{2025, 3, 5}, .end = std::nullopt};
        cx.notify();
    });
    w.settle();
    const auto applied_picks = kit::CalendarDate::range(march_5, std::nullopt);
    const auto reopen = [&] {
        w.click("05 Mar 2025");
        ASSERT_TRUE(w.state().open);
        EXPECT_EQ(w.picked(), applied_picks);
    };

    reopen();
    w.click("Clear");
    EXPECT_TRUE(w.state().open);
    EXPECT_EQ(w.picked(), kit::CalendarDate::range());
    w.click("Cancel");
    EXPECT_FALSE(w.state().open);
    EXPECT_EQ(w.picked(), applied_picks);

    reopen();
    w.pick(kit::CalendarDate::range());
    w.test_app.simulate_keystroke(w.handle, "escape");
    w.settle();
    EXPECT_FALSE(w.state().open);
    EXPECT_EQ(w.picked(), applied_picks);

    reopen();
    const kui::Point outside{900, 650};
    const auto inside = w.text_at("Current range");
    ASSERT_TRUE(inside);
    w.press(outside);
    w.release(*inside);
    EXPECT_TRUE(w.state().open) << "released inside";
    w.pick(kit::CalendarDate::range());
    w.press(*inside);
    w.release(outside);
    EXPECT_FALSE(w.state().open) << "released outside";
    EXPECT_EQ(w.picked(), applied_picks);
    EXPECT_TRUE(w.applied.empty());
}

}  // namespace
}  // namespace kelvanor::desk
