// The bound of a context change: the published workspace is complete and holds at most 16
// pages, 128 layout objects and eight tables; the font and unit changes keep to it.

#include "kelvanor-desk-model/state/context_capacity.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/state/app_settings_feature.hpp"
#include "kelvanor-desk-model/state/lap_presentation_context.hpp"
#include "kelvanor-desk-model/state/settings_changes.hpp"

namespace kelvanor::desk {
namespace {

using application::ErrorCode;
using application::Json;

// A published workspace of `pages` pages holding `items` layout objects and `tables` tables in
// all, each on the first page.
Json workspace(std::size_t pages, std::size_t items, std::size_t tables) {
    Json list = Json::array();
    for (std::size_t p = 0; p < pages; ++p) {
        Json page = {{"items", Json::array()}, {"configurations", Json::array()}};
        // The test for page 0 keeps the objects on the first page, so `items` is the total and not
        // a count per page: workspace(16, 128, 8) has 128 objects, not 2048. With no pages,
        // nothing is added.
        for (std::size_t i = 0; p == 0 && i < items; ++i)
            page["items"].push_back(Json::object());
        // A table is a configuration of the feature `widget_table`. It adds no layout object, so
        // tables and objects can be brought to their bounds separately.
        for (std::size_t t = 0; p == 0 && t < tables; ++t)
            page["configurations"].push_back({{"feature", "widget_table"}});
        list.push_back(std::move(page));
    }
    // The workspace's revision 5 differs from the settings' revision 3, so the requests below that
    // expect 3 refer to the settings document.
    return {{"revision", std::uint64_t{5}}, {"pages", std::move(list)}};
}

// Without a workspace the document is left out altogether, which is not the same as a workspace
// with no pages.
application::PublishedSnapshot snapshot_of(std::optional<Json> published) {
    application::PublishedSnapshot snapshot;
    if (published)
        snapshot.documents["workspace"] = std::make_shared<const Json>(std::move(*published));
    // The settings are present in each snapshot, so a refused font or unit change in these tests
    // comes down to the workspace.
    snapshot.documents[std::string(app_settings_area)] = std::make_shared<const Json>(Json{
        {"revision", std::uint64_t{3}},
        {"settings", application::write_value<application::Record<AppSettings>>(AppSettings{})},
        {"keyboard_shortcuts", Json::object()}});
    return snapshot;
}

TEST(ContextCapacity, TheWorkspaceMustBeCompleteAndWithinItsBounds) {
    // A page whose `items` list is missing counts as not ready and gives busy, while a page with
    // an empty list is accepted.
    Json no_items = workspace(1, 0, 0);
    no_items["pages"][0].erase("items");
    struct Case {
        const char* name;
        std::optional<Json> published;
        // Empty when the workspace is to be accepted.
        std::optional<std::pair<ErrorCode, const char*>> refusal;
    };
    const std::pair limit{ErrorCode::limit_exceeded, context_limits_message};
    // Each case past a bound exceeds one of them by one and keeps the others low, so a refusal can
    // be put down to that bound. The second case shows that the bounds themselves still pass, even
    // all three together.
    const Case cases[] = {
        {"empty", workspace(0, 0, 0), std::nullopt},
        {"at every bound", workspace(16, 128, 8), std::nullopt},
        {"17 pages", workspace(17, 0, 0), limit},
        {"129 layout objects", workspace(1, 129, 0), limit},
        {"nine tables", workspace(1, 0, 9), limit},
        {"not published", std::nullopt, std::pair{ErrorCode::busy, workspace_pending_message}},
        {"a page without its objects", no_items,
         std::pair{ErrorCode::busy, layout_metadata_message}},
    };
    for (const Case& c : cases) {
        const auto checked = check_context_capacity(snapshot_of(c.published));
        ASSERT_EQ(checked.has_value(), !c.refusal) << c.name;
        // An accepted workspace has no error to read, so the loop must go on before error() is
        // called.
        if (!c.refusal)
            continue;
        EXPECT_EQ(checked.error().code, c.refusal->first) << c.name;
        EXPECT_EQ(checked.error().message, c.refusal->second) << c.name;
    }
}

// The font and unit changes are prepared only within the bound.
TEST(ContextCapacity, SettingsChangesPastTheBoundAreRefused) {
    const auto crowded = snapshot_of(workspace(17, 0, 0));
    // The counter, the settings document and the request's expected revision are all 3, so no
    // revision conflict can hide the refusal for the workspace.
    const AppSettingsFeature fonts{std::make_shared<std::atomic<std::uint64_t>>(3)};
    const application::MutationRequest font{
        .feature = "app_settings",
        .operation = "set_font_size",
        .arguments = Json{{"expected_revision", 3}, {"font_size", "Large"}},
        .expected_revision = std::nullopt};
    const auto font_change = fonts.prepare_commit(crowded, font);
    ASSERT_FALSE(font_change);
    EXPECT_EQ(font_change.error().message, context_limits_message);
    // The same request passes with one page less, so the request itself is valid and the page
    // count alone refused it above.
    EXPECT_TRUE(fonts.prepare_commit(snapshot_of(workspace(16, 0, 0)), font)) << "at the bound";

    // Unit changes go through a function of their own, which takes no revision counter, and so
    // need their own check that the bound holds.
    const auto unit_change = stage_unit_change(
        crowded, {.feature = "unit_system",
                  .operation = "set",
                  .arguments = Json{{"expected_revision", 3}, {"unit_set", "Imperial"}},
                  .expected_revision = std::nullopt});
    ASSERT_FALSE(unit_change);
    EXPECT_EQ(unit_change.error().message, context_limits_message);
}

// A workspace published without its revision is still on its way: the change waits for it.
TEST(ContextCapacity, SettingsChangesWaitForTheWorkspacesRevision) {
    const AppSettingsFeature fonts{std::make_shared<std::atomic<std::uint64_t>>(3)};
    // None of these is a whole number from zero up. A plain conversion would not do: -1 turned
    // into an unsigned value wraps to a huge revision, and 1.5 would be cut to 1.
    const std::pair<const char*, std::optional<Json>> revisions[] = {{"missing", std::nullopt},
                                                                     {"negative", Json(-1)},
                                                                     {"a text", Json("5")},
                                                                     {"a fraction", Json(1.5)}};
    for (const auto& [name, revision] : revisions) {
        // One page with nothing on it is well within the bound, so the revision is the one thing
        // wrong with this workspace.
        Json published = workspace(1, 0, 0);
        published.erase("revision");
        if (revision)
            published["revision"] = *revision;
        const auto snapshot = snapshot_of(published);
        const auto font = fonts.prepare_commit(
            snapshot, {.feature = "app_settings",
                       .operation = "set_font_size",
                       .arguments = Json{{"expected_revision", 3}, {"font_size", "Large"}},
                       .expected_revision = std::nullopt});
        const auto unit = stage_unit_change(
            snapshot, {.feature = "unit_system",
                       .operation = "set",
                       .arguments = Json{{"expected_revision", 3}, {"unit_set", "Imperial"}},
                       .expected_revision = std::nullopt});
        // Both changes return the same type, so one loop over pointers holds them to the same
        // code, delay and message.
        for (const auto* refused : {&font, &unit}) {
            ASSERT_FALSE(*refused) << name;
            EXPECT_EQ(refused->error().code, ErrorCode::busy) << name;
            // Unlike a workspace past its bound, this one may be complete a moment later, so the
            // refusal tells the caller to try again after 250 ms.
            EXPECT_EQ(refused->error().retry_after_ms, 250u) << name;
            EXPECT_EQ(refused->error().message, workspace_pending_message) << name;
        }
    }
}

// A lap's presentation change is checked against the selection first, then against the bound,
// and never reaches the UI thread past it.
TEST(ContextCapacity, ALapPresentationChangePastTheBoundIsRefused) {
    const auto lap = *application::parse_uuid("0a0a0a0a-0000-4000-8000-00000000000a");
    // Adds a complete selection at revision 6 with one lap in colour 2. The patch asks for colour
    // 5, which lies within the eight colours, so the request has a real change to make.
    auto with_selection = [&](std::optional<Json> published) {
        auto snapshot = snapshot_of(std::move(published));
        snapshot.documents["selection"] =
            std::make_shared<const Json>(Json{{"revision", 6},
                                              {"color_count", 8},
                                              {"status", "complete"},
                                              {"selected",
                                               {{{"id", lap.to_string()},
                                                 {"source", "0b0b0b0b-0000-4000-8000-00000000000b"},
                                                 {"color_index", 2},
                                                 {"time_offset_seconds", 0.0},
                                                 {"distance_offset_meters", 0.0}}}}});
        return snapshot;
    };
    // The revision is a parameter so that the last check can send an outdated one; the rest of the
    // request stays the same.
    auto configure = [&](const application::PublishedSnapshot& snapshot, std::uint64_t revision) {
        return BoundedLapPresentationFeature().prepare_commit(
            snapshot, {.feature = "lap_presentation",
                       .operation = "configure",
                       .arguments = Json{{"expected_revision", revision},
                                         {"lap", lap.to_string()},
                                         {"patch", {{"color_index", 5}}}},
                       .expected_revision = std::nullopt});
    };
    // With a matching revision and each bound just met the change is prepared, which shows that
    // the refusals below do not come from the request or the selection.
    EXPECT_TRUE(configure(with_selection(workspace(16, 128, 8)), 6)) << "at every bound";
    const auto crowded = configure(with_selection(workspace(17, 0, 0)), 6);
    ASSERT_FALSE(crowded);
    EXPECT_EQ(crowded.error().code, ErrorCode::limit_exceeded);
    EXPECT_EQ(crowded.error().message, context_limits_message);
    // Here the selection is published but the workspace is not, so the change has to wait although
    // its own document is in order.
    const auto pending = configure(with_selection(std::nullopt), 6);
    ASSERT_FALSE(pending);
    EXPECT_EQ(pending.error().message, workspace_pending_message);
    // Revision 5 is behind the selection's 6 and the workspace has 17 pages, so both checks would
    // refuse. The conflict code, in place of limit_exceeded, shows the order.
    EXPECT_EQ(configure(with_selection(workspace(17, 0, 0)), 5).error().code, ErrorCode::conflict)
        << "the selection's own checks come first";
}

}  // namespace
}  // namespace kelvanor::desk
