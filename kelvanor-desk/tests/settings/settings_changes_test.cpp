/*
 * Tests the two steps by which a change of unit system or vehicle geometry reaches the app
 * settings. A feature's prepare_commit or recover works from a published snapshot and yields an
 * outcome with a preparation attached; the commit functions then compare that preparation with the
 * live state before they write. A commit that writes moves the settings revision, so a test that
 * goes on afterwards takes a fresh snapshot and revision unless it wants to be refused. The tests
 * also fix the order of the checks, by giving input that is wrong in two ways and expecting one
 * particular answer.
 */
#include "kelvanor-desk-model/state/settings_changes.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/state/app_settings_feature.hpp"
#include "kelvanor-desk-model/state/context_capacity.hpp"
#include "kelvanor-desk/page/structural/published_page.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/shortcuts/shortcut_overrides.hpp"
#include "settings/settings_window_fixture.hpp"

namespace kelvanor::desk {
namespace {

using application::ErrorCode;
using application::Json;
using testing::SettingsWindowFixture;

// The snapshot the service side would read now: app_settings and workspace as published.
application::PublishedSnapshot published_now(SettingsWindowFixture& f) {
    application::PublishedSnapshot snapshot;
    // Captured from the live app on each call, so a snapshot kept in a local does not follow later
    // changes.
    snapshot.documents["app_settings"] = std::make_shared<const Json>(publish_app_settings(
        capture_app_settings(f.app), current_shortcut_overrides().serialize()));
    // The result is dereferenced at once, so the fixture's window must already have its root view.
    const auto root = *root::root_of_window(f.window(), f.app);
    const root::Root& view = root.read(f.app);
    const root::WorkspaceSummary summary = view.workspace_summary(f.app);
    // The pages start as an explicit array, so the member is an array even when there is no page
    // to add. With no active page the last member is JSON null and not an empty string.
    Json workspace = {
        {"revision", view.layout_revision()},
        {"pages", Json::array()},
        {"active_page", summary.active_page ? Json(summary.active_page->to_string()) : Json()}};
    // Each page as the bridge publishes it, its layout items among its members (the fixture's
    // pages hold no widgets: an empty layout).
    const auto& pages = view.pages();
    // One index serves both lists, so the summary must hold the pages in the same order as the
    // view. A page that is not a TelemetryPage still gets an empty items array, because a page
    // without that member makes the preparation answer busy.
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (auto page = pages[i].view.downcast<TelemetryPage>())
            workspace["pages"].push_back(structural::write_published_page(
                structural::published_page_record(page->read(f.app), f.app)));
        else
            workspace["pages"].push_back({{"id", summary.pages[i].id.to_string()},
                                          {"name", summary.pages[i].name},
                                          {"items", Json::array()}});
    }
    snapshot.documents["workspace"] = std::make_shared<const Json>(std::move(workspace));
    return snapshot;
}

// Reads the counter at the moment of the call; a result kept in a local is out of date once a
// commit has moved the revision.
std::uint64_t settings_revision(SettingsWindowFixture& f) {
    return f.app.global<AppSettingsRevision>().counter->load();
}

// The revision goes in twice, among the arguments and as the request's own expected_revision, so
// the two agree in every request built here.
application::MutationRequest unit_request(std::uint64_t revision, const char* units) {
    return {.feature = "unit_system",
            .operation = "set",
            .arguments = {{"expected_revision", revision}, {"unit_set", units}},
            .expected_revision = revision};
}

// The outcome must hold a value, as it is dereferenced without a check: assert on it before
// calling this.
std::shared_ptr<const UnitChangePreparation> unit_preparation(
    const application::ChangeOutcome& staged) {
    return staged->attached.as<UnitChangePreparation>();
}

TEST(UnitChange, CommitsWhatWasPreparedAndRecoversOnlyWhileTheUnitsStayAsItLeftThem) {
    SettingsWindowFixture f;
    const std::uint64_t revision = settings_revision(f);
    const settings_units::UnitSystemFeature feature;
    auto staged = feature.prepare_commit(published_now(f), unit_request(revision, "Imperial"));
    ASSERT_TRUE(staged) << staged.error().message;
    // The inverse is written from the undo's side: its before is Imperial, the state this change
    // leaves, and its after is Metric, the state to go back to. That lets a later undo compare its
    // before with the units in force.
    EXPECT_EQ(staged->summary["inverse"], (Json{{"before", "Imperial"}, {"after", "Metric"}}));
    auto committed = commit_unit_change(*unit_preparation(staged), f.window(), f.app);
    ASSERT_TRUE(committed) << committed.error().message;
    EXPECT_TRUE(*committed);
    EXPECT_EQ(read_app_settings(f.app).unit_set, UnitSet::Imperial);

    // Undo while the units are still Imperial: prepared against the new revision.
    application::RecoveryRecord undo{
        .feature = "unit_system", .recorded = staged->summary["inverse"], .attached = {}};
    // This only stages the undo and never commits it, so the units are still Imperial when they
    // are switched by hand below.
    auto recovery = feature.recover(published_now(f), undo);
    ASSERT_TRUE(recovery) << recovery.error().message;
    EXPECT_EQ(unit_preparation(recovery)->expected_revision, settings_revision(f));

    // The user switched back by hand: the undo no longer applies.
    f.app.update(f.app.global<AppSettingsEntity>().entity,
                 [](AppSettings& s, auto& cx) { set_unit_set(s, cx, UnitSet::Metric); });
    // The snapshot is fresh, so its revision is not what refuses: the record expects Imperial and
    // the settings now say Metric.
    auto refused = feature.recover(published_now(f), undo);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "The unit system changed after this action.");
}

TEST(UnitChange, ACommitRefusesWhenTheSettingsOrTheWorkspaceMovedAfterPreparation) {
    SettingsWindowFixture f;
    const settings_units::UnitSystemFeature feature;
    auto staged =
        feature.prepare_commit(published_now(f), unit_request(settings_revision(f), "Imperial"));
    ASSERT_TRUE(staged);
    // Kept as a value, so that each case can spoil one field of its own copy while the others stay
    // valid.
    const UnitChangePreparation prepared = *unit_preparation(staged);

    struct Case {
        const char* name;
        std::function<void(UnitChangePreparation&)> change;
        ErrorCode code;
        std::string message;
    };
    // The live state never moves here; the preparation is shifted away from it instead. An
    // expected revision one ahead of the live one is refused too, so the check asks for the very
    // same revision and not merely for one that is recent enough.
    for (const Case& c : {
             Case{"revision moved", [](auto& p) { ++p.expected_revision; }, ErrorCode::conflict,
                  "The object changed; inspect it before retrying."},
             Case{"units moved", [](auto& p) { p.before = UnitSet::Imperial; }, ErrorCode::conflict,
                  "Display units changed during preparation."},
             Case{"workspace moved", [](auto& p) { ++p.workspace_revision; }, ErrorCode::conflict,
                  "The workspace changed during unit preparation."},
         }) {
        UnitChangePreparation moved = prepared;
        c.change(moved);
        auto refused = commit_unit_change(moved, f.window(), f.app);
        ASSERT_FALSE(refused) << c.name;
        EXPECT_EQ(refused.error().code, c.code) << c.name;
        EXPECT_EQ(refused.error().message, c.message) << c.name;
        // Still Metric after each refusal: nothing was written before the check failed, and the
        // next case starts from the same state.
        EXPECT_EQ(read_app_settings(f.app).unit_set, UnitSet::Metric) << c.name;
    }
    // The same conflict is found earlier, in the preparation, when the request names a revision
    // other than the snapshot's.
    auto stale = feature.prepare_commit(published_now(f),
                                        unit_request(settings_revision(f) + 1, "Imperial"));
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().code, ErrorCode::conflict);
}

// The arguments are decoded and the revisions checked before the staging reads the workspace;
// the staging then wants every page's layout published and the bounds of a context change kept.
TEST(UnitChange, PreparationDecodesFirstThenNeedsTheWholeLayoutWithinTheContextBounds) {
    SettingsWindowFixture f;
    const settings_units::UnitSystemFeature feature;
    const application::PublishedSnapshot now = published_now(f);
    const Json& workspace = now.document("workspace");
    ASSERT_TRUE(workspace["pages"].is_array());
    // Replaces the workspace document alone, so app_settings and its revision stay valid and
    // cannot be the cause of a refusal. Passing nullptr publishes a JSON null in its place.
    const auto with_workspace = [&](Json changed) {
        application::PublishedSnapshot snapshot = now;
        snapshot.documents["workspace"] = std::make_shared<const Json>(std::move(changed));
        return snapshot;
    };
    // Both altered documents are made from the first page, so the fixture has to publish at least
    // one.
    Json without_items = workspace;
    without_items["pages"][0].erase("items");
    Json many_pages = workspace;
    // The loop still runs at 16 pages and stops at 17, one more than a context change allows. The
    // added pages are copies with the first page's id, and the answer expected is still the one
    // about the limit.
    while (many_pages["pages"].size() <= 16)
        many_pages["pages"].push_back(workspace["pages"][0]);

    struct Case {
        const char* name;
        application::PublishedSnapshot snapshot;
        Json arguments;
        ErrorCode code;
        std::string message;
    };
    const std::uint64_t revision = settings_revision(f);
    const Json good = {{"expected_revision", revision}, {"unit_set", "Imperial"}};
    // The first case is wrong in two ways, an unknown unit and no workspace; invalid_arguments
    // shows that the arguments are decoded first. Its empty message means that only the code is
    // compared. The other cases share good arguments and differ in the workspace.
    const Case cases[] = {
        {"bad arguments, no workspace",
         with_workspace(nullptr),
         {{"expected_revision", revision}, {"unit_set", "Kelvin"}},
         ErrorCode::invalid_arguments,
         ""},
        {"no workspace", with_workspace(nullptr), good, ErrorCode::busy,
         "Workspace publication is pending."},
        {"a page without its items", with_workspace(without_items), good, ErrorCode::busy,
         "Complete layout metadata is required for context changes."},
        {"seventeen pages", with_workspace(many_pages), good, ErrorCode::limit_exceeded,
         "Context changes currently support 16 pages, 128 layout objects and eight tables."},
    };
    for (const Case& c : cases) {
        // Starts from a valid request and swaps in the case's arguments, so the request's own
        // expected_revision stays current throughout.
        application::MutationRequest request = unit_request(revision, "Imperial");
        request.arguments = c.arguments;
        auto refused = feature.prepare_commit(c.snapshot, std::move(request));
        ASSERT_FALSE(refused) << c.name;
        EXPECT_EQ(refused.error().code, c.code) << c.name << ": " << refused.error().message;
        if (!c.message.empty()) {
            EXPECT_EQ(refused.error().message, c.message) << c.name;
        }
    }
    // The unaltered snapshot is accepted with the same revision, so the refusals above come from
    // what each case altered.
    EXPECT_TRUE(feature.prepare_commit(now, unit_request(revision, "Imperial")));
}

TEST(GeometryChange, CommitsInRangeValuesAndRefusesWhatMovedOrLiesOutsideTheRanges) {
    SettingsWindowFixture f;
    const VehicleGeometryFeature feature;
    // Reads the revision on each call. The request for a width of 25, made after the commit below,
    // therefore carries the new revision and is refused for its range and not for being stale.
    auto request = [&](double width) {
        return application::MutationRequest{
            .feature = "vehicle_geometry",
            .operation = "configure",
            .arguments = {{"expected_revision", settings_revision(f)},
                          {"settings",
                           {{"car_width_m", width},
                            {"gps_sensor_offset_x_m", 0.5},
                            {"gps_sensor_offset_y_m", -1.0}}}},
            .expected_revision = settings_revision(f)};
    };
    auto staged = feature.prepare_commit(published_now(f), request(1.9));
    ASSERT_TRUE(staged) << staged.error().message;
    auto preparation = *staged->attached.as<GeometryChangePreparation>();

    // The expected revision is left as it was, so only the comparison of the earlier geometry with
    // the live one can refuse this copy.
    GeometryChangePreparation moved = preparation;
    moved.before.car_width_m = 3;
    auto refused = commit_geometry_change(moved, f.window(), f.app);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Vehicle geometry changed during preparation.");

    auto committed = commit_geometry_change(preparation, f.window(), f.app);
    ASSERT_TRUE(committed) << committed.error().message;
    EXPECT_TRUE(committed->second);
    // The first member is the revision after the write, not the one the change was prepared
    // against.
    EXPECT_EQ(committed->first, settings_revision(f));
    EXPECT_EQ(read_app_settings(f.app).satellite_view.car_width_m, 1.9);

    // A preparation can be committed only once: it still expects the revision from before the
    // first commit, although the width it asks for is already in place.
    auto again = commit_geometry_change(preparation, f.window(), f.app);
    ASSERT_FALSE(again) << "the revision moved with the first commit";
    EXPECT_EQ(again.error().code, ErrorCode::conflict);

    // Out of range values are refused before anything is staged, and at the write as well.
    auto wide = feature.prepare_commit(published_now(f), request(25));
    ASSERT_FALSE(wide);
    EXPECT_EQ(wide.error().message, vehicle_geometry_range_message);
    // Revision and earlier geometry are brought up to date, so the width of 25 is all that is left
    // to refuse. The copy never passes through prepare_commit, which shows that the commit checks
    // the range for itself.
    GeometryChangePreparation out_of_range = preparation;
    out_of_range.expected_revision = settings_revision(f);
    out_of_range.before = read_app_settings(f.app).satellite_view;
    out_of_range.after.car_width_m = 25;
    auto too_wide = commit_geometry_change(out_of_range, f.window(), f.app);
    ASSERT_FALSE(too_wide);
    EXPECT_EQ(too_wide.error().message, vehicle_geometry_range_message);
    EXPECT_EQ(read_app_settings(f.app).satellite_view.car_width_m, 1.9);

    // A recorded undo is checked against the same ranges before it is staged.
    const Json current = application::write_value<application::Record<SatelliteViewSettings>>(
        read_app_settings(f.app).satellite_view);
    // The record's before is the current geometry, so the undo gets past the check for a moved
    // geometry and fails on the width of 25 alone.
    Json outside = current;
    outside["car_width_m"] = 25.0;
    auto recovery =
        feature.recover(published_now(f), {.feature = "vehicle_geometry",
                                           .recorded = {{"before", current}, {"after", outside}},
                                           .attached = {}});
    ASSERT_FALSE(recovery);
    EXPECT_EQ(recovery.error().code, ErrorCode::invalid_arguments);
    EXPECT_EQ(recovery.error().message, vehicle_geometry_range_message);
}

// An undo applies only while the geometry is still the one the change left; a record that does
// not read is refused with the reader's words.
TEST(GeometryChange, AnUndoAppliesOnlyToTheGeometryTheChangeLeft) {
    SettingsWindowFixture f;
    const VehicleGeometryFeature feature;
    // Only the width varies. The offsets are those set just below, so geometry(1.8) equals the
    // settings in all three members.
    const auto geometry = [](double width) {
        return Json{
            {"car_width_m", width}, {"gps_sensor_offset_x_m", 0.0}, {"gps_sensor_offset_y_m", 0.5}};
    };
    ASSERT_TRUE(set_vehicle_geometry(
        f.app, {.car_width_m = 1.8, .gps_sensor_offset_x_m = 0, .gps_sensor_offset_y_m = 0.5}));
    const auto recover = [&](Json recorded) {
        return feature.recover(
            published_now(f),
            {.feature = "vehicle_geometry", .recorded = std::move(recorded), .attached = {}});
    };
    // A before of 1.8 matches the settings, so the undo is staged and its after, 2.0, becomes the
    // width to write.
    auto applied = recover({{"before", geometry(1.8)}, {"after", geometry(2.0)}});
    ASSERT_TRUE(applied) << applied.error().message;
    EXPECT_EQ(applied->attached.as<GeometryChangePreparation>()->after.car_width_m, 2.0);

    // recover is given a snapshot and a record but not the app, so the undo staged above has
    // written nothing. The settings still hold 1.8, which a before of 1.9 does not match.
    auto moved = recover({{"before", geometry(1.9)}, {"after", geometry(2.0)}});
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().code, ErrorCode::conflict);
    EXPECT_EQ(moved.error().message, "Vehicle geometry changed after this action.");

    // Here before is absent and after has no members either; the reader names the absent before.
    auto unreadable = recover({{"after", Json::object()}});
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().code, ErrorCode::invalid_arguments);
    EXPECT_EQ(unreadable.error().message, "missing field `before`");
}

// A member left out would become 0 unseen: each is asked for by name, the first missing in the
// order width, X, Y, before the values are looked at.
TEST(GeometryChange, AMissingMemberIsNamedBeforeTheValuesAreChecked) {
    SettingsWindowFixture f;
    const VehicleGeometryFeature feature;
    EXPECT_EQ(feature.descriptor().description, "Vehicle width and GPS position correction");
    // The first case has a width of 99, far over the range, yet the answer is about the missing Y
    // offset. With only Y given, the width is named and not X, as it comes first in the order. A
    // settings value that is no object at all, such as 5, is treated like an empty one.
    const struct {
        Json settings;
        std::string message;
    } cases[] = {
        {{{"car_width_m", 99.0}, {"gps_sensor_offset_x_m", 99.0}},
         "settings.gps_sensor_offset_y_m is required."},
        {{{"gps_sensor_offset_y_m", 0.0}}, "settings.car_width_m is required."},
        {Json::object(), "settings.car_width_m is required."},
        {Json(5), "settings.car_width_m is required."},
        {{{"car_width_m", 1.0}, {"gps_sensor_offset_y_m", 0.0}},
         "settings.gps_sensor_offset_x_m is required."},
    };
    for (const auto& c : cases) {
        const application::MutationRequest request{
            .feature = "vehicle_geometry",
            .operation = "configure",
            .arguments = {{"expected_revision", settings_revision(f)}, {"settings", c.settings}},
            .expected_revision = settings_revision(f)};
        auto refused = feature.prepare_commit(published_now(f), request);
        ASSERT_FALSE(refused) << c.message;
        EXPECT_EQ(refused.error().code, ErrorCode::invalid_arguments);
        EXPECT_EQ(refused.error().message, c.message);
    }
}

// The workspace's bounds are looked at only when the change is staged: a stale revision, a value
// out of range or a geometry moved since the action is answered as such while the layout holds
// more than a change may lay out again.
TEST(GeometryChange, TheWorkspaceBoundsComeAfterTheRequestsOwnChecks) {
    SettingsWindowFixture f;
    const VehicleGeometryFeature feature;
    application::PublishedSnapshot crowded = published_now(f);
    Json workspace = crowded.document("workspace");
    // Fills up to context_page_limit + 1 pages, just over the bound. Each added page has an items
    // array, so the refusal is about the number of pages and not about incomplete layout metadata.
    for (std::size_t i = workspace["pages"].size(); i <= context_page_limit; ++i)
        workspace["pages"].push_back({{"items", Json::array()}});
    crowded.documents["workspace"] = std::make_shared<const Json>(std::move(workspace));
    const std::uint64_t revision = settings_revision(f);
    const Json current = application::write_value<application::Record<SatelliteViewSettings>>(
        read_app_settings(f.app).satellite_view);
    // Starts from the current geometry and changes the width alone, so the offsets stay valid and
    // with_width(1.9) differs from the settings in one member.
    const auto with_width = [&](double width) {
        Json settings = current;
        settings["car_width_m"] = width;
        return settings;
    };
    // The crowded workspace is the same in all the cases. Where the request has a fault of its
    // own, that fault must be answered; where it has none, the answer must be limit_exceeded.
    // Together they show which check comes first.
    const struct {
        const char* name;
        std::function<application::ChangeOutcome()> run;
        ErrorCode code;
        std::string message;
    } cases[] = {
        {"stale revision",
         [&] {
             // The width is in range and both revisions are one ahead of the snapshot's, so being
             // stale is the request's only fault.
             return feature.prepare_commit(
                 crowded,
                 {.feature = "vehicle_geometry",
                  .operation = "configure",
                  .arguments = {{"expected_revision", revision + 1}, {"settings", with_width(1.9)}},
                  .expected_revision = revision + 1});
         },
         ErrorCode::conflict, "The object changed; inspect it before retrying."},
        {"width out of range",
         [&] {
             return feature.prepare_commit(crowded, {.feature = "vehicle_geometry",
                                                     .operation = "configure",
                                                     .arguments = {{"expected_revision", revision},
                                                                   {"settings", with_width(25)}},
                                                     .expected_revision = revision});
         },
         ErrorCode::invalid_arguments, vehicle_geometry_range_message},
        {"in range",
         [&] {
             return feature.prepare_commit(crowded, {.feature = "vehicle_geometry",
                                                     .operation = "configure",
                                                     .arguments = {{"expected_revision", revision},
                                                                   {"settings", with_width(1.9)}},
                                                     .expected_revision = revision});
         },
         ErrorCode::limit_exceeded, context_limits_message},
        {"undo of a geometry moved since",
         [&] {
             // The record claims that the action left a width of 1.9 while the settings hold the
             // current one. This works only as long as the fixture's own width is not 1.9.
             return feature.recover(crowded,
                                    {.feature = "vehicle_geometry",
                                     .recorded = {{"before", with_width(1.9)}, {"after", current}},
                                     .attached = {}});
         },
         ErrorCode::conflict, "Vehicle geometry changed after this action."},
        {"undo out of range",
         [&] {
             return feature.recover(crowded,
                                    {.feature = "vehicle_geometry",
                                     .recorded = {{"before", current}, {"after", with_width(25)}},
                                     .attached = {}});
         },
         ErrorCode::invalid_arguments, vehicle_geometry_range_message},
        {"undo in range",
         [&] {
             // The before matches and the after is in range, so the undo passes its own checks and
             // meets the page limit.
             return feature.recover(crowded,
                                    {.feature = "vehicle_geometry",
                                     .recorded = {{"before", current}, {"after", with_width(1.9)}},
                                     .attached = {}});
         },
         ErrorCode::limit_exceeded, context_limits_message},
    };
    for (const auto& c : cases) {
        // The outcome is made here, when the case runs, and not while the table is built. The
        // lambdas hold references to locals of this test, which outlive the loop.
        const auto refused = c.run();
        ASSERT_FALSE(refused) << c.name;
        EXPECT_EQ(refused.error().code, c.code) << c.name << ": " << refused.error().message;
        EXPECT_EQ(refused.error().message, c.message) << c.name;
    }
    // The same undo is staged once the layout is within its bounds.
    EXPECT_TRUE(feature.recover(published_now(f),
                                {.feature = "vehicle_geometry",
                                 .recorded = {{"before", current}, {"after", with_width(1.9)}},
                                 .attached = {}}));
}

}  // namespace
}  // namespace kelvanor::desk
