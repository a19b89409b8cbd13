/*
 * Checks how creating, removing and undoing pages is staged against a published workspace. The
 * helpers form one path: a typed workspace is built, written to JSON, handed to the feature with a
 * request, and the staged change is read back from its summary as a typed record. The workspaces
 * start at revision 3, and a request has to name that revision to get past the conflict check. For
 * undo, the state after the change is built by hand and given to the feature together with the
 * staged inverse.
 */
#include "kelvanor-application/features/pages_feature.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/records/pages/page_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::application {
namespace {

namespace pg = records::pages;

// A published workspace of `count` empty pages at revision 3, the first one selected.
pg::Workspace workspace_of(std::size_t count) {
    pg::Workspace workspace;
    workspace.revision = 3;
    for (std::size_t i = 0; i < count; ++i) {
        // The ids are random, so tests compare against the ids held in this workspace and never
        // against constants. The names count from 1 while the indexes count from 0: pages[0] is
        // "Page 1".
        workspace.pages.push_back(pg::Page{.id = Uuid::random_v4(),
                                           .name = "Page " + std::to_string(i + 1),
                                           .settings = {},
                                           .rows = 0,
                                           .empty_configuration = true});
    }
    // With a count of 0 there is no pages[0] to read, and active_page stays unset.
    if (count > 0) {
        workspace.active_page = workspace.pages[0].id;
    }
    return workspace;
}

// The feature reads JSON, not the typed workspace, so each state passes through the same record
// codec that forward_of uses in the other direction.
Json published(const pg::Workspace& workspace) {
    return write_value<Record<pg::Workspace>>(workspace);
}

// Stages one request on a feature made for this call, so nothing can carry over from an earlier
// case. The operation and arguments are taken by value and moved into the request.
ChangeOutcome call(const pg::Workspace& workspace, std::string operation, Json arguments) {
    PagesFeature feature;
    return feature.mutate_publication(published(workspace),
                                      MutationRequest{.feature = "pages",
                                                      .operation = std::move(operation),
                                                      .arguments = std::move(arguments)});
}

// Call this only on an accepted change: the result of the read is dereferenced without a check, so
// the summary must hold a well-formed "forward" record.
pg::PageChange forward_of(const StagedChange& staged) {
    return *read_value<Record<pg::PageChange>>(Json(staged.summary["forward"]));
}

// The request leaves out "activate", so this also pins the default: a page created without that
// argument becomes the selected one, even though another page was selected before.
TEST(PagesFeature, CreateAppendsASelectedPageWithTheDefaultSettings) {
    const pg::Workspace workspace = workspace_of(2);
    auto staged = call(workspace, "create", {{"expected_revision", 3}, {"name", "Brakes"}});
    ASSERT_TRUE(staged.has_value()) << staged.error().message;
    const pg::PageChange change = forward_of(*staged);
    EXPECT_TRUE(change.insert);
    EXPECT_EQ(change.page.name, "Brakes");
    // Two pages existed, so the order after the change holds three ids. The size is asserted first
    // because back() needs a list that is not empty.
    ASSERT_EQ(change.after_order.size(), 3u);
    EXPECT_EQ(change.after_order.back(), change.page.id);
    EXPECT_EQ(change.after_active, change.page.id);
    EXPECT_EQ(change.before_active, workspace.pages[0].id);
    // About 21.93, 42.86 and 21.43. The arrays are compared exactly, without a tolerance, so the
    // defaults must come out as the very same floats as these divisions.
    const std::array<float, 3> widths = {307.0f / 14.0f, 600.0f / 14.0f, 300.0f / 14.0f};
    EXPECT_EQ(change.page.settings.column_widths_rems, widths);
    EXPECT_FALSE(change.page.settings.files_collapsed);
    EXPECT_TRUE(change.page.settings.show_sectors);
    // The bytes charged for recovery are the lengths of both records as dumped JSON, forward plus
    // inverse, so a new field in the page change raises the charge by itself.
    EXPECT_EQ(staged->summary["recovery_bytes"],
              staged->summary["forward"].dump().size() + staged->summary["inverse"].dump().size());
    // The inverse of an insertion is a removal, which is told apart only by this flag.
    EXPECT_EQ(staged->summary["inverse"]["insert"], false);
}

// An explicit false for "activate" is honoured only while some page is selected. With no selection
// the new page is taken anyway, so a workspace is not left with pages and none active.
TEST(PagesFeature, ANewPageIsSelectedWhenAskedOrWhenNoneIs) {
    struct Case {
        const char* name;
        bool active_before;
        bool activate;
        bool new_page_selected;
    };
    const Case cases[] = {
        {"activate on a selected workspace", true, true, true},
        {"no activation on a selected workspace", true, false, false},
        {"no activation without a selection", false, false, true},
    };
    for (const Case& c : cases) {
        pg::Workspace workspace = workspace_of(1);
        // workspace_of(1) selects its page, so the case without a selection has to clear it again.
        if (!c.active_before)
            workspace.active_page.reset();
        auto staged = call(workspace, "create",
                           {{"expected_revision", 3}, {"name", "New"}, {"activate", c.activate}});
        ASSERT_TRUE(staged.has_value()) << c.name;
        const pg::PageChange change = forward_of(*staged);
        // Compares two booleans: whether the new page is the active one, against whether it should
        // be. A plain equality of ids could not express the case where the old page stays
        // selected.
        EXPECT_EQ(change.after_active == change.page.id, c.new_page_selected) << c.name;
    }
}

TEST(PagesFeature, RemovingTheSelectedPageSelectsTheOneTakingItsPlace) {
    struct Case {
        const char* name;
        std::size_t removed;
        std::size_t selected_before;
        std::size_t selected_after;  // an index of the page list before the removal
    };
    // With pages 0, 1, 2, removing 1 leaves 0, 2, and page 2 now stands at index 1, so it is
    // selected. Removing 2 leaves nothing at index 2, so the selection falls back to page 1.
    // Removing an unselected page leaves the selection where it was.
    const Case cases[] = {
        {"the selected middle page", 1, 1, 2},
        {"the selected last page", 2, 2, 1},
        {"a page that is not selected", 2, 0, 0},
    };
    for (const Case& c : cases) {
        pg::Workspace workspace = workspace_of(3);
        workspace.active_page = workspace.pages[c.selected_before].id;
        auto staged =
            call(workspace, "remove_empty",
                 {{"expected_revision", 3}, {"target", workspace.pages[c.removed].id.to_string()}});
        ASSERT_TRUE(staged.has_value()) << c.name << ": " << staged.error().message;
        const pg::PageChange change = forward_of(*staged);
        EXPECT_FALSE(change.insert) << c.name;
        EXPECT_EQ(change.after_order.size(), 2u) << c.name;
        // workspace still holds all three pages because the change is only staged, which is why an
        // index from before the removal can be used here.
        EXPECT_EQ(change.after_active, workspace.pages[c.selected_after].id) << c.name;
    }
}

TEST(PagesFeature, RefusalsNameWhatIsWrong) {
    struct Case {
        const char* name;
        // Alters the default two-page workspace before the request is made. The arguments are a
        // function too, since a target id is known only once the workspace exists.
        std::function<void(pg::Workspace&)> arrange;
        std::string operation;
        std::function<Json(const pg::Workspace&)> arguments;
        ErrorCode code;
        std::string message;
    };
    const auto target_second = [](const pg::Workspace& w) {
        return Json{{"expected_revision", 3}, {"target", w.pages[1].id.to_string()}};
    };
    const std::vector<Case> cases = {
        {"a stale revision", [](pg::Workspace&) {}, "create",
         [](const pg::Workspace&) {
             return Json{{"expected_revision", 2}, {"name", "A"}};
         },
         ErrorCode::conflict, "The object changed; inspect it before retrying."},
        {"an empty name", [](pg::Workspace&) {}, "create",
         [](const pg::Workspace&) {
             return Json{{"expected_revision", 3}, {"name", ""}};
         },
         ErrorCode::invalid_arguments,
         "Use a nonempty page name of at most 256 bytes without control characters."},
        {"a full workspace", [](pg::Workspace& w) { w = workspace_of(128); }, "create",
         [](const pg::Workspace&) {
             return Json{{"expected_revision", 3}, {"name", "A"}};
         },
         ErrorCode::limit_exceeded, "The page command capacity is full."},
        {"the last page", [](pg::Workspace& w) { w = workspace_of(1); }, "remove_empty",
         [](const pg::Workspace&) {
             // This id matches no page, yet the expected refusal is about the last page: the page
             // count is checked before the target is looked up.
             return Json{{"expected_revision", 3}, {"target", Uuid::random_v4().to_string()}};
         },
         ErrorCode::invalid_arguments, "Keep at least one analysis page."},
        {"a page that is gone", [](pg::Workspace&) {}, "remove_empty",
         [](const pg::Workspace&) {
             // The same kind of unknown id, but with two pages the count check passes and the
             // lookup is what fails.
             return Json{{"expected_revision", 3}, {"target", Uuid::random_v4().to_string()}};
         },
         ErrorCode::not_found, "Page no longer exists."},
        {"a page with rows", [](pg::Workspace& w) { w.pages[1].rows = 2; }, "remove_empty",
         target_second, ErrorCode::unavailable,
         "This operation can remove only empty pages without event configuration."},
        {"a page with event configuration",
         [](pg::Workspace& w) { w.pages[1].empty_configuration = false; }, "remove_empty",
         target_second, ErrorCode::unavailable,
         "This operation can remove only empty pages without event configuration."},
        {"an unknown operation", [](pg::Workspace&) {}, "rename",
         [](const pg::Workspace&) {
             return Json{{"expected_revision", 3}};
         },
         ErrorCode::invalid_arguments, "Unknown page lifecycle operation."},
    };
    for (const Case& c : cases) {
        pg::Workspace workspace = workspace_of(2);
        c.arrange(workspace);
        auto staged = call(workspace, c.operation, c.arguments(workspace));
        ASSERT_FALSE(staged.has_value()) << c.name;
        EXPECT_EQ(staged.error().code, c.code) << c.name;
        EXPECT_EQ(staged.error().message, c.message) << c.name;
    }
    // The other side of the capacity limit: 127 pages plus the new one make 128, which is
    // accepted, while the case above starts at 128 and is refused.
    EXPECT_TRUE(
        call(workspace_of(127), "create", {{"expected_revision", 3}, {"name", "A"}}).has_value());
}

TEST(PagesFeature, UndoOfACreateRemovesThePageOnlyWhileNothingAroundItChanged) {
    const pg::Workspace before = workspace_of(2);
    auto staged = call(before, "create", {{"expected_revision", 3}, {"name", "Brakes"}});
    ASSERT_TRUE(staged.has_value());
    const pg::PageChange change = forward_of(*staged);
    // Applies the staged change by hand: next revision, page appended with the id and settings
    // from the change, and that page selected. It has to agree with the forward record, or even
    // the unaltered case would be refused.
    pg::Workspace after = before;
    after.revision = 4;
    after.pages.push_back(pg::Page{.id = change.page.id,
                                   .name = change.page.name,
                                   .settings = change.page.settings,
                                   .rows = 0,
                                   .empty_configuration = true});
    after.active_page = change.page.id;

    struct Case {
        const char* name;
        std::function<void(pg::Workspace&)> alter;
        bool recovered;
    };
    // Each altered case breaks a single condition and leaves the rest as they were, so a refusal
    // can be traced to that one check. The swap keeps the same set of pages and changes only their
    // order.
    const Case cases[] = {
        {"nothing changed", [](pg::Workspace&) {}, true},
        {"another page selected", [&](pg::Workspace& w) { w.active_page = w.pages[0].id; }, false},
        {"the new page renamed", [](pg::Workspace& w) { w.pages.back().name = "Other"; }, false},
        {"a row added to the new page", [](pg::Workspace& w) { w.pages.back().rows = 1; }, false},
        {"pages reordered", [](pg::Workspace& w) { std::swap(w.pages[0], w.pages[1]); }, false},
    };
    PagesFeature feature;
    for (const Case& c : cases) {
        // A new copy for each case, so one alteration does not leak into the next.
        pg::Workspace current = after;
        c.alter(current);
        auto undone = feature.recover_publication(
            published(current), RecoveryRecord{"pages", staged->summary["inverse"], {}});
        EXPECT_EQ(undone.has_value(), c.recovered) << c.name;
        if (!undone) {
            EXPECT_EQ(undone.error().message,
                      "Page contents, order or selection changed; recovery was not applied.")
                << c.name;
        }
    }
}

}  // namespace
}  // namespace kelvanor::application
