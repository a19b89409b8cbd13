/*
 * Exercises the create operation of ContextLinksFeature by calling read_published directly on
 * hand-built JSON. A test edits the workspace or catalog held by Published, builds the request
 * with link_to, and create() wraps both documents in a new snapshot before making the call. The
 * refusal table also fixes the order of the checks: workspace publication first, then the
 * revision, then the link itself. Ids are random for each Published, so a request has to be built
 * from the same instance that answers it.
 */
#include "kelvanor-application/features/context_links_feature.hpp"

#include <gtest/gtest.h>

namespace kelvanor::application {
namespace {

struct Published {
    Uuid page = Uuid::random_v4();
    Uuid plot = Uuid::random_v4();
    Uuid axis = Uuid::random_v4();
    Uuid stint = Uuid::random_v4();
    Uuid loaded = Uuid::random_v4();
    // Both documents stay editable so that a case can change them after construction. create()
    // reads them at the time of the call, so an edit counts only if it comes first.
    Json workspace;
    Json catalog;

    // One page carries three kinds of item because the feature treats them differently: a link to
    // the stint is accepted, while one to the axis is refused. Revision 4 is also the default of
    // link_to, so a request built without a revision is current.
    Published() {
        workspace = {{"revision", 4},
                     {"pages",
                      {{{"id", page.to_string()},
                        {"name", "Basic Telemetry"},
                        {"items",
                         {{{"id", plot.to_string()}, {"kind", "plot"}},
                          {{"id", axis.to_string()}, {"kind", "axis"}},
                          {{"id", stint.to_string()}, {"kind", "stint"}}}}}}}};
        // The "complete" status decides how an absent outing is reported: not_found here, but busy
        // once a case changes the status to "loading".
        catalog = {{"outings", {{{"id", loaded.to_string()}}}}, {"status", "complete"}};
    }

    // The workspace is handed over twice, as the document being read and as an entry of the
    // snapshot. Both come from the same member, so they cannot disagree within one call.
    Outcome create(Json arguments) const {
        auto snapshot = std::make_shared<PublishedSnapshot>();
        snapshot->snapshot_id = Uuid::random_v4();
        snapshot->documents["workspace"] = std::make_shared<const Json>(workspace);
        // A null catalog stands for one that has not been published. Its key is then left out of
        // the snapshot rather than stored with a null value.
        if (!catalog.is_null()) {
            snapshot->documents["optimal_laps"] = std::make_shared<const Json>(catalog);
        }
        return ContextLinksFeature{}.read_published("create", workspace, snapshot,
                                                    std::move(arguments));
    }
};

// A null target asks for a link to the page alone, and an empty sources array binds the link to no
// outing. Pass another revision to test the conflict check, such as 3 against the fixture's 4.
Json link_to(const Uuid& page, Json target, Json sources, std::uint64_t revision = 4) {
    return Json{{"expected_revision", revision},
                {"page", page.to_string()},
                {"target", std::move(target)},
                {"sources", std::move(sources)}};
}

TEST(ContextLinksFeature, ALayoutOnlyLinkNamesThePageWithoutConsultingOutings) {
    Published state;
    // With the catalog absent, success shows that an empty source list needs no catalog. The same
    // absence with one source is refused as busy in the table below.
    state.catalog = nullptr;
    auto answer = state.create(link_to(state.page, nullptr, Json::array()));
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    // The whole URL is compared, so a page-only link must not gain a parameter for its null target
    // or its empty sources.
    EXPECT_EQ((*answer)["url"], "kelvanor://analysis?v=1&page=" + state.page.to_string());
    EXPECT_EQ((*answer)["page_name"], "Basic Telemetry");
    EXPECT_EQ((*answer)["context"]["target"], nullptr);
    EXPECT_EQ((*answer)["workspace_revision"], 4);
    EXPECT_EQ((*answer)["behavior"], "focus_existing_view");
    EXPECT_EQ((*answer)["workspace_freshness"], nullptr);
}

TEST(ContextLinksFeature, RefusalsNameWhatTheLinkLacks) {
    Published state;
    struct Case {
        const char* name;
        std::function<void(Published&)> arrange;
        // Arguments come from a function rather than a fixed value because the page, axis and
        // outing ids exist only once the case's own fixture has been built.
        std::function<Json(const Published&)> arguments;
        ErrorCode code;
        std::string message;
    };
    // The first three cases share a nil page and differ in what is wrong before it. The empty
    // workspace answers busy although revision 9 is wrong too, revision 3 against 4 answers
    // conflict, and only the matching revision gets as far as the complaint about the link. Moving
    // one of these checks would change the reported error.
    const std::vector<Case> cases = {
        {"an unpublished workspace", [](Published& p) { p.workspace = Json::object(); },
         [](const Published&) { return link_to(Uuid(), nullptr, Json::array(), 9); },
         ErrorCode::busy, "Workspace publication is pending."},
        {"a stale revision before an invalid link", [](Published&) {},
         [](const Published&) { return link_to(Uuid(), nullptr, Json::array(), 3); },
         ErrorCode::conflict, "The object changed; inspect it before retrying."},
        {"a nil page", [](Published&) {},
         [](const Published&) { return link_to(Uuid(), nullptr, Json::array()); },
         ErrorCode::invalid_arguments,
         "Invalid analysis link. Use a link created by Kelvanor for an existing page, plot or "
         "widget."},
        {"a page that is gone", [](Published&) {},
         [](const Published&) { return link_to(Uuid::random_v4(), nullptr, Json::array()); },
         ErrorCode::not_found, "The linked page is no longer available."},
        {"a target on no page", [](Published&) {},
         [](const Published& p) {
             // The target is a well-formed id that matches no item, so the refusal is not_found.
             // The axis case below does find its item and is refused for its kind instead.
             return link_to(p.page, Uuid::random_v4().to_string(), Json::array());
         },
         ErrorCode::not_found, "The linked plot or widget is not in this page."},
        {"an axis", [](Published&) {},
         [](const Published& p) { return link_to(p.page, p.axis.to_string(), Json::array()); },
         ErrorCode::invalid_arguments, "Link to a plot or widget, not an axis, trace or row."},
        {"no outing catalog", [](Published& p) { p.catalog = nullptr; },
         [](const Published& p) { return link_to(p.page, nullptr, {p.loaded.to_string()}); },
         ErrorCode::busy, "The loaded outing catalog is awaiting publication."},
        {"a missing outing in an incomplete catalog",
         [](Published& p) { p.catalog["status"] = "loading"; },
         [](const Published& p) {
             // One source is in the catalog and the other is not. While the status is "loading"
             // the absent one may still arrive, so the answer is busy rather than not_found.
             return link_to(p.page, nullptr, {p.loaded.to_string(), Uuid::random_v4().to_string()});
         },
         ErrorCode::busy,
         "The source catalog is incomplete. Wait for publication before creating a source-bound "
         "link."},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps an arranged change, such as a removed catalog, from
        // reaching the next one. arrange must run before the arguments are built and the call is
        // made.
        Published published;
        c.arrange(published);
        auto answer = published.create(c.arguments(published));
        ASSERT_FALSE(answer.has_value()) << c.name;
        EXPECT_EQ(answer.error().code, c.code) << c.name;
        EXPECT_EQ(answer.error().message, c.message) << c.name;
    }
}

TEST(ContextLinksFeature, AMissingOutingOfACompleteCatalogIsListed) {
    Published state;
    const Uuid gone = Uuid::random_v4();
    auto answer = state.create(
        link_to(state.page, state.stint.to_string(), {state.loaded.to_string(), gone.to_string()}));
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().code, ErrorCode::not_found);
    // Only the absent id is listed, not the loaded one sent with it, so a caller can tell which
    // source to drop.
    EXPECT_EQ(answer.error().details["missing_sources"], Json::array({gone.to_string()}));

    // The same request without the absent outing succeeds. This shows that the refusal came from
    // that id alone and that a stint is a valid target.
    auto linked =
        state.create(link_to(state.page, state.stint.to_string(), {state.loaded.to_string()}));
    ASSERT_TRUE(linked.has_value()) << linked.error().message;
    EXPECT_EQ((*linked)["context"]["sources"], Json::array({state.loaded.to_string()}));
}

}  // namespace
}  // namespace kelvanor::application
