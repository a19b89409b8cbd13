// The laps that span every outing: grouped for the views, as one bounded list for the all-lap
// widgets, and the busy check a lap selection makes against an unsettled or oversized catalog.
#include "kelvanor-desk/files_panel/lap_sources.hpp"

#include <gtest/gtest.h>

#include "laps/circuit_fixture.hpp"
#include "support/lap_fixture.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::desk {
namespace {

// Builds the panel state the tests below read: outings are pushed into the panel in call order,
// then altered through their entity handles. The members must keep this order, since they are
// initialized as declared: app refers into test_app, and panel's initializer already creates an
// entity through app.
struct Catalog {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    // The global entity exists from the start but holds no lap, and in that state it adds no
    // group: a catalog with one outing yields exactly one group until with_global_optimal() runs.
    FilesPanel panel{.global_optimal_lap = app.new_entity_with(OptimalLapEntity{})};

    // The vector gets one element per lap, so laps = 0 makes an outing with none. The returned
    // handle names the same outing the panel holds, which is why a later disable() or give_file()
    // shows up in the panel's groups.
    kui::Entity<LoadedOuting> add(std::string name, std::size_t laps, bool with_optimal = false) {
        auto fixture =
            testing::make_outing(app, std::move(name), std::vector<std::size_t>(laps, 11));
        if (with_optimal)
            app.update(fixture.outing, [&](LoadedOuting& outing, auto&) {
                outing.optimal = app.new_entity_with(
                    OptimalLapEntity{.lap = std::make_shared<const telemetry::OptimalLap>()});
            });
        panel.outings.push_back(fixture.outing);
        return fixture.outing;
    }
    void disable(const kui::Entity<LoadedOuting>& outing) {
        app.update(outing, [](LoadedOuting& o, auto&) { o.enabled = false; });
    }
    // The outing's data is a file carrying `display_name` (none: a file without one).
    void give_file(const kui::Entity<LoadedOuting>& outing,
                   std::optional<std::string> display_name) {
        auto file = telemetry::testing::OutingBuilder({}, 10.0).drive(2, 60).build();
        file->set_display_name(std::move(display_name));
        app.update(outing, [&](LoadedOuting& o, auto&) { o.telemetry = file; });
    }
    void with_global_optimal() {
        store_optimal_lap(app, panel.global_optimal_lap,
                          std::make_shared<const telemetry::OptimalLap>());
    }
};

// Pins the whole refusal, including the 250 ms retry hint, so the list limit and the selection
// check must both keep code, message and delay together.
void expect_busy(const application::ApplicationError& error, const char* message) {
    EXPECT_EQ(error.code, application::ErrorCode::busy);
    EXPECT_EQ(error.message, message);
    EXPECT_EQ(error.retry_after_ms, std::optional<std::uint64_t>(250));
}

TEST(LapSources, GroupsFollowEnabledOutingsThenTheGlobalOptimalLap) {
    Catalog c;
    auto first = c.add("Morning", 2, true);
    c.give_file(first, "Morning");
    // Placed between two enabled outings so that a disabled one must vanish without leaving a gap:
    // the third outing added becomes groups[1].
    auto hidden = c.add("Hidden", 3);
    c.add("", 1);
    c.disable(hidden);
    c.with_global_optimal();
    const auto groups = lap_source_groups(c.panel, c.app);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].label, "Morning");
    ASSERT_EQ(groups[0].laps.size(), 3u);
    // The outing's own optimal lap comes after its two ordinary laps, hence index 2 of 3.
    EXPECT_EQ(groups[0].laps[2].kind, SelectedLapKind::optimal_lap);
    EXPECT_EQ(groups[0].laps[2].outing->id(), first.id());
    EXPECT_EQ(groups[1].label, "No Name");
    EXPECT_EQ(groups[2].label, "Global");
    ASSERT_EQ(groups[2].laps.size(), 1u);
    EXPECT_FALSE(groups[2].laps[0].outing.has_value());

    auto all = all_lap_sources(c.panel, c.app);
    ASSERT_TRUE(all.has_value());
    // Morning gives 2 laps and its optimal lap, the unnamed outing 1 and the global lap 1, so 5;
    // the 3 laps of the disabled outing are left out.
    EXPECT_EQ(all->size(), 5u);
}

// A group takes the name its outing's file carries, even an empty one; an outing named after
// its file's path, or otherwise, whose file has no display name is "No Name".
TEST(LapSources, AGroupIsNamedByTheDisplayNameOfItsOutingsFile) {
    struct Case {
        const char* name;
        const char* outing_name;
        // Two levels keep apart what one could not: an empty outer value means no file, while an
        // outer value holding an empty inner one means a file whose name is unset.
        std::optional<std::optional<std::string>> file;  // none: no data; else its display name
        const char* label;
    };
    const std::vector<Case> cases = {
        {"the file's display name", "session.ibt", std::optional<std::string>("Morning"),
         "Morning"},
        {"a file without one", "session.kln", std::optional<std::string>(), "No Name"},
        {"an empty display name", "session.kln", std::optional<std::string>(""), ""},
        {"an outing without data", "Spa", std::nullopt, "No Name"},
    };
    for (const Case& test : cases) {
        Catalog c;
        auto outing = c.add(test.outing_name, 1);
        // Tests the outer level only, so a file without a display name is still handed over.
        if (test.file)
            c.give_file(outing, *test.file);
        const auto groups = lap_source_groups(c.panel, c.app);
        ASSERT_EQ(groups.size(), 1u) << test.name;
        EXPECT_EQ(groups[0].label, test.label) << test.name;
    }
}

TEST(LapSources, AllLapListsStopAt16OutingsAnd128Entries) {
    struct Case {
        const char* name;
        std::vector<std::size_t> laps;  // per outing
        bool disabled = false;
        bool global_optimal = false;
        std::optional<std::size_t> entries;  // none: refused
    };
    // The sums sit on both sides of the limit: 16 x 8 = 128 passes, and one global lap makes 129.
    // With {100, 30, 1}, the second outing would reach 130; the list is refused rather than
    // skipping it to take the last lap, which would fit at 101.
    const std::vector<Case> cases = {
        {"16 outings of 8 laps fill the list", std::vector<std::size_t>(16, 8), false, false, 128},
        {"a global optimal lap is one too many", std::vector<std::size_t>(16, 8), false, true, {}},
        {"17 outings are refused even when disabled",
         std::vector<std::size_t>(17, 1),
         true,
         false,
         {}},
        {"an outing that does not fit fails the list", {100, 30, 1}, false, false, {}},
        {"127 laps leave room for the global optimal lap", {127}, false, true, 128},
    };
    for (const auto& test : cases) {
        Catalog c;
        for (std::size_t laps : test.laps) {
            auto outing = c.add("O", laps);
            if (test.disabled)
                c.disable(outing);
        }
        if (test.global_optimal)
            c.with_global_optimal();
        const auto all = all_lap_sources(c.panel, c.app);
        if (test.entries) {
            ASSERT_TRUE(all.has_value()) << test.name;
            EXPECT_EQ(all->size(), *test.entries) << test.name;
        } else {
            ASSERT_FALSE(all.has_value()) << test.name;
            expect_busy(all.error(), all_lap_limit_message);
        }
    }
}

TEST(LapSources, SelectionsWaitForASettledCatalogOfAtMost16Outings) {
    Catalog c;
    c.add("A", 1);
    EXPECT_TRUE(check_selection_catalog(c.panel).has_value());
    c.panel.settling = true;
    auto settling = check_selection_catalog(c.panel);
    ASSERT_FALSE(settling.has_value());
    expect_busy(settling.error(), unsettled_catalog_message);
    c.panel.settling = false;
    // Together with "A" this makes 17 outings. The added ones are disabled and have no laps, so
    // only the count of outings can cause the refusal, which carries the same message as a
    // settling catalog.
    for (int i = 0; i < 16; ++i)
        c.disable(c.add("B", 0));
    auto crowded = check_selection_catalog(c.panel);
    ASSERT_FALSE(crowded.has_value());
    expect_busy(crowded.error(), unsettled_catalog_message);
}

}  // namespace
}  // namespace kelvanor::desk
