// Whether the assistant may close a Settings window that holds a page's own settings: only while
// that page's event filters and detectors stay within what its cleanup can retire.

#include <gtest/gtest.h>

#include "kelvanor-desk/components/settings_opener.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "settings/settings_cleanup_bounds.hpp"
#include "settings/settings_window_fixture.hpp"

namespace kelvanor::desk {
namespace {

using application::records::widgets::EventFilter;
using application::records::workspace_document::PageEventConfig;

// Every rule is a copy of the one given, and the detectors are default-made. With the default
// empty rule, a case tests the counts alone.
PageEventConfig events_with(std::size_t rules, std::size_t detectors, EventFilter rule = {}) {
    PageEventConfig events;
    events.marker_filter.assign(rules, rule);
    events.detectors.resize(detectors);
    return events;
}

TEST(SettingsCleanupBounds, FiltersAndDetectorsWithinTheirLimitsMayBeRetired) {
    struct Case {
        const char* name;
        PageEventConfig events;
        bool within;
    };
    // Rules, detectors, types and text are each tried at their limit and one above it, for example
    // 32 rules and then 33. The unit is tried only above, at the same 16,385 bytes that are too
    // many for the text.
    const Case cases[] = {
        {"nothing", events_with(0, 0), true},
        {"32 rules and 16 detectors", events_with(32, 16), true},
        {"33 rules", events_with(33, 0), false},
        {"17 detectors", events_with(0, 17), false},
        {"64 types in a rule", events_with(1, 0, {.types = std::vector<std::string>(64, "Lockup")}),
         true},
        {"65 types in a rule", events_with(1, 0, {.types = std::vector<std::string>(65, "Lockup")}),
         false},
        {"a 16,384-byte text", events_with(1, 0, {.text = std::string(16'384, 't')}), true},
        {"a 16,385-byte text", events_with(1, 0, {.text = std::string(16'385, 't')}), false},
        {"a 16,385-byte unit", events_with(1, 0, {.unit = std::string(16'385, 'u')}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(event_settings_within_cleanup_bounds(c.events), c.within) << c.name;
}

TEST(SettingsCleanupBounds, HeldPageControlsOverTheBoundsHoldTheWindowOpenWhicheverTabIsShown) {
    testing::SettingsWindowFixture f(true);
    const kui::EntityId page_id = f.add_page("Brakes");
    EXPECT_TRUE(settings_controls_within_cleanup_bounds(f.window(), f.app)) << "nothing open";
    const auto root = *root::root_of_window(f.window(), f.app);
    std::optional<kui::Entity<TelemetryPage>> page;
    // Stays empty if no entry has the id or its view is not a TelemetryPage; the assertion then
    // stops the test before the dereference below.
    for (const root::PageEntry& entry : root.read(f.app).pages())
        if (entry.view.entity_id() == page_id)
            page = entry.view.downcast<TelemetryPage>();
    ASSERT_TRUE(page);
    // One detector over the limit of 16, set before any Settings window opens. The first check of
    // the General tab thus shows that an oversized page does not count until its controls are
    // held.
    f.app.update(*page, [](TelemetryPage& p, auto&) { p.events.detectors.resize(17); });

    open_settings_window(SettingsTab::general, f.window(), f.app);
    f.settle();
    EXPECT_TRUE(settings_controls_within_cleanup_bounds(f.window(), f.app))
        << "the General tab holds no page controls";
    open_settings_window(SettingsTab::page, f.window(), f.app, page_id);
    f.settle();
    EXPECT_FALSE(settings_controls_within_cleanup_bounds(f.window(), f.app));
    // Goes back to General without closing the window, so this is the same tab as before but no
    // longer the same answer.
    open_settings_window(SettingsTab::general, f.window(), f.app);
    f.settle();
    EXPECT_FALSE(settings_controls_within_cleanup_bounds(f.window(), f.app))
        << "the page's controls are still held, and the close retires them";
    // The window stays as it is and only the page changes: the check follows the page's present
    // events, not a count taken when its tab was opened.
    f.app.update(*page, [](TelemetryPage& p, auto&) { p.events.detectors.resize(16); });
    EXPECT_TRUE(settings_controls_within_cleanup_bounds(f.window(), f.app));
}

}  // namespace
}  // namespace kelvanor::desk
