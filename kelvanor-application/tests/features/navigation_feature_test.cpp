/*
 * Checks how expanding or collapsing an object on a page is staged, and when that can be undone.
 * Tests edit a typed view state, which is encoded to JSON for the feature, and the forward change
 * is decoded back into a record for comparison. A change covers two things, the object expanded on
 * a page and the active page, because focusing an object also selects its page. Undo compares both
 * with the current view before it is staged.
 */
#include "kelvanor-application/features/navigation_feature.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/records/navigation/navigation_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::application {
namespace {

namespace nv = records::navigation;
namespace ly = records::layout;

// Two pages at revision 7, the first one active; the second holds a plot with
// an axis and a trace, a widget row with a track map.
struct Views {
    nv::State state;
    Uuid plot = Uuid::random_v4();
    Uuid axis = Uuid::random_v4();
    Uuid trace = Uuid::random_v4();
    Uuid row = Uuid::random_v4();
    Uuid map = Uuid::random_v4();

    // The item ids are set by the member initialisers before this body runs, so parents can refer
    // to them here. They are random: two Views built separately share no ids, while a copy keeps
    // them.
    Views() {
        state.revision = 7;
        state.pages.push_back(nv::Page{
            .id = Uuid::random_v4(), .expanded = {}, .items = std::vector<ly::LayoutItem>{}});
        const Uuid page = Uuid::random_v4();
        auto item = [&](Uuid id, Uuid parent, ly::LayoutKind kind) {
            return ly::LayoutItem{
                .id = id, .parent = parent, .kind = kind, .name = "", .fraction = 1};
        };
        // The items form a flat list and nest through their parent ids: trace in axis in plot, and
        // map in row.
        state.pages.push_back(nv::Page{
            .id = page,
            .expanded = {},
            .items = std::vector<ly::LayoutItem>{item(plot, page, ly::LayoutKind::plot),
                                                 item(axis, plot, ly::LayoutKind::axis),
                                                 item(trace, axis, ly::LayoutKind::trace),
                                                 item(row, page, ly::LayoutKind::widget_row),
                                                 item(map, row, ly::LayoutKind::track_map)}});
        // The first page is active while the objects are on the second, so a change of the active
        // page shows up in the result.
        state.active_page = state.pages[0].id;
    }
    // Encodes the state afresh on each call, so edits made after construction are included.
    Json published() const { return write_value<Record<nv::State>>(state); }
};

// The default revision 7 equals the one in Views; passing another value makes the request stale.
ChangeOutcome navigate(const Views& views, std::string operation, const Uuid& target,
                       std::uint64_t revision = 7) {
    return NavigationFeature{}.mutate_publication(
        views.published(), MutationRequest{.feature = "navigation",
                                           .operation = std::move(operation),
                                           .arguments = {{"expected_revision", revision},
                                                         {"target", target.to_string()}}});
}

nv::ViewChange forward_of(const StagedChange& staged) {
    return *read_value<Record<nv::ViewChange>>(Json(staged.summary["forward"]));
}

TEST(NavigationFeature, ExpandSelectsThePageHoldingTheObject) {
    Views views;
    // The plot sits directly on the page and the map one level deeper inside the row. Both must
    // lead to the second page, so the search has to follow parents.
    for (const Uuid& target : {views.plot, views.map}) {
        auto staged = navigate(views, "expand", target);
        ASSERT_TRUE(staged.has_value()) << staged.error().message;
        const nv::ViewChange change = forward_of(*staged);
        EXPECT_EQ(change.page, views.state.pages[1].id);
        EXPECT_FALSE(change.before.has_value());
        EXPECT_EQ(change.after, target);
        EXPECT_EQ(change.before_active, views.state.pages[0].id);
        EXPECT_EQ(change.after_active, views.state.pages[1].id);
        // The size counts the text of both directions, since the summary holds a forward and an
        // inverse change.
        EXPECT_EQ(staged->summary["recovery_bytes"], staged->summary["forward"].dump().size() +
                                                         staged->summary["inverse"].dump().size());
    }
}

TEST(NavigationFeature, CollapseRestoresThePageAndSelectsIt) {
    Views views;
    // Expanded on the second page while the first is active, so collapsing has to clear the object
    // and also switch pages. The request names the page, not the expanded object.
    views.state.pages[1].expanded = views.plot;
    auto staged = navigate(views, "collapse", views.state.pages[1].id);
    ASSERT_TRUE(staged.has_value()) << staged.error().message;
    const nv::ViewChange change = forward_of(*staged);
    EXPECT_EQ(change.before, views.plot);
    EXPECT_FALSE(change.after.has_value());
    EXPECT_EQ(change.after_active, views.state.pages[1].id);
}

TEST(NavigationFeature, RefusesWhatCannotBeFocused) {
    Views views;
    struct Case {
        const char* name;
        std::string operation;
        Uuid target;
        std::uint64_t revision;
        std::string message;
    };
    const std::string unavailable = "The requested page, plot or widget is unavailable.";
    // A row, the parts of a plot and a page itself cannot be expanded, and they get the same
    // message as an id that does not exist. The stale revision and the unknown operation use valid
    // targets, so only their own fault can cause the refusal.
    const Case cases[] = {
        {"a widget row", "expand", views.row, 7, unavailable},
        {"an axis", "expand", views.axis, 7, unavailable},
        {"a trace", "expand", views.trace, 7, unavailable},
        {"an unknown object", "expand", Uuid::random_v4(), 7, unavailable},
        {"a page to expand", "expand", views.state.pages[1].id, 7, unavailable},
        {"a stale revision", "expand", views.plot, 6,
         "The object changed; inspect it before retrying."},
        {"an unknown operation", "toggle", views.plot, 7, "Unknown navigation operation."},
    };
    for (const Case& c : cases) {
        auto staged = navigate(views, c.operation, c.target, c.revision);
        ASSERT_FALSE(staged.has_value()) << c.name;
        EXPECT_EQ(staged.error().message, c.message) << c.name;
    }
    Views many;
    // The second page stays in place, so the plot can still be found and the refusal comes from
    // the page count alone.
    many.state.pages.resize(129, many.state.pages[0]);
    auto refused = navigate(many, "expand", many.plot);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "Workspace exceeds the bounded navigation capacity.");
}

TEST(NavigationFeature, UndoIsStagedOnlyWhileTheViewShowsTheExpandedObject) {
    Views views;
    auto staged = navigate(views, "expand", views.plot);
    ASSERT_TRUE(staged.has_value());
    // Rebuilds by hand the view as it stands once the expansion is applied. Starting from a copy
    // keeps the ids that the inverse refers to.
    Views after = views;
    after.state.pages[1].expanded = views.plot;
    after.state.active_page = views.state.pages[1].id;
    struct Case {
        const char* name;
        std::function<void(Views&)> alter;
        bool recovered;
    };
    // Undo needs both the expanded object and the active page to be as the action left them;
    // changing either one blocks it. The page limit that stops an expand does not stop an undo, so
    // 129 pages still pass.
    const Case cases[] = {
        {"nothing changed", [](Views&) {}, true},
        {"another object expanded", [](Views& v) { v.state.pages[1].expanded = v.map; }, false},
        {"another page selected", [](Views& v) { v.state.active_page = v.state.pages[0].id; },
         false},
        {"pages added past the focus limit",
         [](Views& v) {
             // Copied out first, so the fill value does not refer into the vector being resized.
             const nv::Page extra = v.state.pages[0];
             v.state.pages.resize(129, extra);
         },
         true},
    };
    for (const Case& c : cases) {
        // Each case alters its own copy, so the cases do not depend on their order.
        Views current = after;
        c.alter(current);
        auto undone = NavigationFeature{}.recover_publication(
            current.published(), RecoveryRecord{"navigation", staged->summary["inverse"], {}});
        EXPECT_EQ(undone.has_value(), c.recovered) << c.name;
        if (!undone) {
            EXPECT_EQ(undone.error().message,
                      "The current view changed after this action; recovery was not applied.");
        }
    }
}

}  // namespace
}  // namespace kelvanor::application
