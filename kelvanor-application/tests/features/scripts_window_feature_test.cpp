/*
 * Tests the feature through which an assistant moves around the Scripts window. A navigation
 * request is checked against the published view of the window and, if it passes, comes back as a
 * typed command attached to the outcome; these tests don't carry the command out. Reading answers
 * with the view itself plus its freshness. The helpers build a view at revision 4 and requests
 * that expect revision 4, so a test changes just the one condition it is about.
 */
#include "kelvanor-application/features/scripts_window_feature.hpp"

#include <gtest/gtest.h>

namespace kelvanor::application {
namespace {

namespace sn = records::script_navigation;

const char* window = "eeeeeeee-0000-4000-8000-000000000005";
// Sixty-four capital digits, so the accepted open_editor requests also show that a script revision
// may be written in capitals. The parentheses matter: with braces the string would hold two
// characters.
const std::string revision64(64, 'A');

// The defaults describe a window in which navigation is allowed: open, showing the library,
// nothing unsaved. Passing library as false also puts a path in editor, since the view then shows
// an open script instead of the list.
Json view(std::uint64_t revision = 4, bool open = true, bool library = true, bool dirty = false) {
    return {{"revision", revision}, {"window", open ? Json(window) : Json(nullptr)},
            {"tab", "math"},        {"library_visible", library},
            {"filtering", false},   {"visible_results", 3},
            {"search", ""},         {"search_truncated", false},
            {"selected", nullptr},  {"editor", library ? Json(nullptr) : Json("math/brake.luau")},
            {"dirty", dirty},       {"saving", false},
            {"validating", false},  {"changed_on_disk", false}};
}

ChangeOutcome navigate(const Json& published, std::string operation, Json arguments) {
    // A new feature object serves each call, so nothing can carry over from one request to the
    // next: the answer depends on the published view and the request alone.
    return ScriptsWindowFeature().mutate_publication(
        published, MutationRequest{.feature = "scripts_window",
                                   .operation = std::move(operation),
                                   .arguments = std::move(arguments)});
}

Json open_editor(std::string path, std::string revision = revision64) {
    // expected_revision matches the default of view(), so a refusal of these arguments can't be a
    // revision conflict and must come from the path or the script revision.
    return {{"expected_revision", 4}, {"path", std::move(path)}, {"script_revision", revision}};
}

TEST(ScriptsWindowFeature, NavigationIsStagedAsTheWindowsCommand) {
    const auto tab =
        navigate(view(), "select_tab", {{"expected_revision", 4}, {"tab", "aggregations"}});
    ASSERT_TRUE(tab) << tab.error().message;
    // The command travels beside the JSON summary as a C++ value. as() gives something that tests
    // false when the attached value is of another type, so it is asserted before it is
    // dereferenced.
    const auto select = tab->attached.as<ScriptsNavigationCommand>();
    ASSERT_TRUE(select);
    EXPECT_EQ(std::get<sn::SelectTab>(*select).tab, sn::Tab::aggregations);
    // Navigation keeps nothing for a later undo, so it claims no recovery space.
    EXPECT_EQ(tab->summary["recovery_bytes"], 0);

    const auto open = navigate(view(), "open_editor", open_editor("math/brake.luau"));
    ASSERT_TRUE(open) << open.error().message;
    EXPECT_EQ(std::get<sn::OpenEditor>(*open->attached.as<ScriptsNavigationCommand>()).path,
              "math/brake.luau");
    // 1019 characters and the five of .luau make exactly 1024 bytes, the longest path accepted.
    // The refused case further down has 1020 and five, which is 1025.
    EXPECT_TRUE(navigate(view(), "open_editor", open_editor(std::string(1019, 'p') + ".luau")));
}

TEST(ScriptsWindowFeature, RefusalsNameTheHumanActionTheyNeed) {
    // The view is at revision 4 as the request expects, so the refusal comes from the missing
    // window and not from the revision.
    const auto closed =
        navigate(view(4, false), "select_tab", {{"expected_revision", 4}, {"tab", "events"}});
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().code, ErrorCode::unavailable);
    EXPECT_EQ(closed.error().message,
              "Open Scripts in Kelvanor first. Creating a native window cannot meet the assistant "
              "UI budget.");
    EXPECT_EQ(closed.error().details.at("required_action"), "open_scripts_window");

    // The window is open but shows an editor with unsaved changes. This is reported as busy with a
    // time to retry after, unlike the closed window, because the user can end it by going back to
    // the library.
    const auto editing = navigate(view(4, true, false, true), "select_tab",
                                  {{"expected_revision", 4}, {"tab", "events"}});
    ASSERT_FALSE(editing);
    EXPECT_EQ(editing.error().code, ErrorCode::busy);
    EXPECT_EQ(editing.error().retry_after_ms, 250u);
    EXPECT_EQ(editing.error().message,
              "Return to the script library in Kelvanor before assistant navigation. The open "
              "editor is preserved.");
    EXPECT_EQ(editing.error().details.at("required_action"), "return_to_script_library");
    EXPECT_EQ(editing.error().details.at("unsaved_changes"), true);

    // The revision is checked before the window.
    const auto stale =
        navigate(view(5, false), "select_tab", {{"expected_revision", 4}, {"tab", "events"}});
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().code, ErrorCode::conflict);

    const std::string path_rule =
        "Use a normalized library-relative path and its SHA-256 script revision.";
    // Path and revision faults share one message, so the name of the case is what tells them apart
    // when an assertion fails.
    const std::pair<const char*, Json> refused[] = {
        {"a leading slash", open_editor("/math/a.luau")},
        {"a trailing slash", open_editor("math/")},
        {"two slashes", open_editor("math//a.luau")},
        {"a dot part", open_editor("math/./a.luau")},
        {"a parent part", open_editor("../a.luau")},
        {"a backslash", open_editor("math\\a.luau")},
        {"1025 bytes", open_editor(std::string(1020, 'p') + ".luau")},
        {"63 digits", open_editor("a.luau", std::string(63, 'a'))},
        {"a letter beyond f", open_editor("a.luau", std::string(63, 'a') + "g")},
    };
    for (const auto& [name, arguments] : refused) {
        const auto answer = navigate(view(), "open_editor", arguments);
        ASSERT_FALSE(answer) << name;
        EXPECT_EQ(answer.error().message, path_rule) << name;
    }
    // Tab names must match exactly: the singular differs by one letter from the name accepted in
    // the first test.
    const auto singular =
        navigate(view(), "select_tab", {{"expected_revision", 4}, {"tab", "aggregation"}});
    ASSERT_FALSE(singular);
    EXPECT_EQ(singular.error().code, ErrorCode::invalid_arguments);
    // The arguments lack even expected_revision, yet the answer is about the operation, so an
    // unknown name is reported ahead of missing arguments.
    EXPECT_EQ(navigate(view(), "close", Json::object()).error().message,
              "Unknown Scripts navigation operation.");
}

TEST(ScriptsWindowFeature, InspectAnswersThePublishedViewOnceThereIsOne) {
    const ScriptsWindowFeature feature;
    // A null document means that no view has been published yet. It is answered as busy, a state
    // that can pass, and not as a window that is closed.
    const auto early = feature.read_published("inspect", nullptr, nullptr, Json::object());
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error().code, ErrorCode::busy);
    const auto read = feature.read_published("inspect", view(), nullptr, Json::object());
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ((*read)["revision"], 4);
    EXPECT_TRUE((*read)["freshness"].is_null()) << "no snapshot, no freshness";

    // The freshness reported is the capture's and the publication's times, not how the document
    // was stored.
    auto snapshot = std::make_shared<PublishedSnapshot>();
    snapshot->snapshot_id = Uuid::random_v4();
    // The entry is filed under the feature's own id, which is how inspect finds the times that
    // belong to its document.
    snapshot->freshness["scripts_window"] =
        FreshnessEntry{.json_fits = true,
                       .json_bytes = 300,
                       .captured_at_unix_ms = 100,
                       .captured_at = std::chrono::steady_clock::now(),
                       .published_at_unix_ms = 105,
                       .publication_delay_ms = 5};
    const auto fresh = feature.read_published("inspect", view(), snapshot, Json::object());
    ASSERT_TRUE(fresh) << fresh.error().message;
    std::vector<std::string> keys;
    for (const auto& [key, value] : (*fresh)["freshness"].items())
        keys.push_back(key);
    // The list is exact and ordered. json_fits and json_bytes from the entry must not appear, and
    // age_ms is worked out when reading, as the entry holds no such value.
    EXPECT_EQ(keys, (std::vector<std::string>{"captured_at_unix_ms", "published_at_unix_ms",
                                              "age_ms", "publication_delay_ms"}));
    EXPECT_EQ((*fresh)["freshness"]["publication_delay_ms"], 5);
    // inspect takes no arguments, so an unknown one is refused and not ignored.
    EXPECT_FALSE(feature.read_published("inspect", view(), nullptr, {{"x", 1}}));
    const FeatureDescriptor descriptor = feature.descriptor();
    EXPECT_EQ(descriptor.version, 2u);
    EXPECT_TRUE(descriptor.capture);
    ASSERT_EQ(descriptor.operations.size(), 3u);
    EXPECT_EQ(descriptor.operations[1].execution, ExecutionClass::bounded_ui_commit);
}

}  // namespace
}  // namespace kelvanor::application
