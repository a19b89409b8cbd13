/*
 * Checks the edits made to a page's detectors at two levels. The plain functions change a
 * Detectors list in place and are tried directly on lists built by `named`. edit_page_detectors
 * takes a page handle and a function making such a change; it has to bring the new list to the
 * page and to the configuration of its events state, raise the state's generation and emit
 * PageChanged.
 */
#include "kelvanor-desk/events/detector_edits.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk/page/telemetry_page.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

namespace ss = application::records::script_settings;

// Makes up a new random id on each call, so two records of the same script still differ by id. The
// tests use this to tell a kept record from a replaced one.
ss::SavedDetector named(std::string script, bool enabled = true) {
    ss::SavedDetector detector;
    detector.id = application::Uuid::random_v4();
    detector.script_name = std::move(script);
    detector.enabled = enabled;
    return detector;
}

TEST(DetectorEdits, AddingGivesEnabledDetectorsWithoutScriptsAndDistinctIds) {
    Detectors detectors;
    add_detector(detectors);
    add_detector(detectors);
    ASSERT_EQ(detectors.size(), 2u);
    EXPECT_TRUE(detectors[0].enabled);
    EXPECT_FALSE(detectors[0].script_name);
    EXPECT_NE(detectors[0].id, detectors[1].id);
}

TEST(DetectorEdits, RemovingTheFirstKeepsTheOthersInOrderAndAnIndexPastTheEndChangesNothing) {
    Detectors detectors = {named("a"), named("b"), named("c")};
    remove_detector(detectors, 0);
    ASSERT_EQ(detectors.size(), 2u);
    EXPECT_EQ(detectors[0].script_name, "b");
    EXPECT_EQ(detectors[1].script_name, "c");
    // Two detectors are left, so 2 is the first index past the end and 5 lies well beyond it.
    remove_detector(detectors, 2);
    set_detector_enabled(detectors, 5, false);
    EXPECT_EQ(detectors.size(), 2u);
    EXPECT_TRUE(detectors[1].enabled);
}

TEST(DetectorEdits, ChoosingAScriptReplacesTheRecordButKeepsTheSwitch) {
    Detectors detectors = {named("events/a.luau", false)};
    const application::Uuid first = detectors[0].id;
    set_detector_script(detectors, 0, "events/a.luau", named("events/a.luau"));
    EXPECT_EQ(detectors[0].id, first) << "the same script again keeps the record";
    // The new record comes enabled while the held one is disabled, so the last check shows whose
    // switch was kept.
    set_detector_script(detectors, 0, "events/b.luau", named("events/b.luau", true));
    EXPECT_NE(detectors[0].id, first);
    EXPECT_EQ(detectors[0].script_name, "events/b.luau");
    EXPECT_FALSE(detectors[0].enabled) << "a disabled detector stays disabled";
}

TEST(DetectorEdits, UnbindingAnUnboundArgumentLeavesTheMapAlone) {
    Detectors detectors = {named("a")};
    set_detector_argument(detectors, 0, "threshold", std::nullopt);
    EXPECT_TRUE(detectors[0].arguments.empty());
}

TEST(DetectorEdits,
     AnEditOfAPageInvalidatesItsResultsAndChangesTheWorkspaceEvenWhenNothingChanged) {
    kui::TestApp test;
    kui::App& app = test.app();
    auto page = app.new_entity_with(TelemetryPage::with_rows("Events", {}));
    const auto state = create_page_events(app);
    app.update(page,
               [&](TelemetryPage& p, kui::Context<TelemetryPage>&) { p.events_state = state; });
    const std::uint64_t before = state.read(app).generation;
    std::size_t changes = 0;
    const auto heard = app.subscribe<PageChanged>(
        page, [&](const auto&, const PageChanged&, kui::App&) { ++changes; });
    edit_page_detectors(
        page.downgrade(), [](Detectors& d) { add_detector(d); }, app);
    EXPECT_EQ(page.read(app).events.detectors.size(), 1u);
    EXPECT_EQ(state.read(app).configuration->detectors.size(), 1u);
    // Index 7 is past the end of the one-entry list, so nothing is removed. The edit still counts:
    // the generation ends at before + 2 and two changes are heard.
    edit_page_detectors(
        page.downgrade(), [](Detectors& d) { remove_detector(d, 7); }, app);
    EXPECT_EQ(state.read(app).generation, before + 2);
    EXPECT_EQ(changes, 2u) << "each edit is a change of the workspace, saved with it";
}

}  // namespace
}  // namespace kelvanor::desk
