/*
 * Follows a capture request along its path: the arguments are read as a record, checked against a
 * published snapshot and the live revisions, turned into a key, and admitted to a table of pending
 * captures. published() builds the snapshot and published_revision() reports revisions that agree
 * with it, so a plain request for an open window passes until a test changes something. The random
 * IDs at the top link the snapshot's documents to the requests. The later tests pin the array form
 * of the record and which spellings of a destination give one key.
 */
#include "kelvanor-application/capture/capture_request.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::application {
namespace {

const Uuid main_window = Uuid::random_v4();
const Uuid other_window = Uuid::random_v4();
const Uuid page = Uuid::random_v4();
const Uuid plot = Uuid::random_v4();
const Uuid axis = Uuid::random_v4();

// The page holds a plot and an axis, so a target can be present in the workspace and still be
// refused for its kind. Each call draws a new snapshot_id, so captures from two calls do not share
// a key.
PublishedSnapshot published() {
    PublishedSnapshot snapshot;
    snapshot.snapshot_id = Uuid::random_v4();
    auto put = [&](std::string name, Json document) {
        snapshot.documents[std::move(name)] = std::make_shared<const Json>(std::move(document));
    };
    put("workspace",
        {{"revision", 4},
         {"pages",
          Json::array(
              {{{"id", page.to_string()},
                {"items", Json::array({{{"id", plot.to_string()}, {"kind", "plot"}},
                                       {{"id", axis.to_string()}, {"kind", "axis"}}})}}})}});
    put("selection", {{"revision", 2}});
    put("app_settings", {{"revision", 7}});
    put("windows", {{"revision", 1},
                    {"windows", Json::array({{{"id", main_window.to_string()}},
                                             {{"id", other_window.to_string()}}})}});
    return snapshot;
}

// The index follows the order in which published() puts its documents: 0 workspace, 1 selection, 2
// app_settings, 3 windows. The values must stay equal to the revisions there, or requests meant to
// pass are refused as moved. operator[] does not check the index, so it must stay below 4.
std::uint64_t published_revision(std::size_t context) {
    return std::array<std::uint64_t, 4>{4, 2, 7, 1}[context];
}

// Leaves the target key out altogether when no target is given. The default destination is one the
// check accepts, so a case fails only for the argument it changes.
Json request(const Uuid& window, std::optional<Uuid> target = std::nullopt,
             std::string destination = "/tmp/view.zip") {
    Json arguments{{"window", window.to_string()}, {"destination", std::move(destination)}};
    if (target)
        arguments["target"] = target->to_string();
    return arguments;
}

TEST(CaptureRequest, RefusesWhatCannotBeCapturedWithTheReasonAndItsCode) {
    const PublishedSnapshot snapshot = published();
    struct Case {
        const char* name;
        Json arguments;
        ErrorCode code;
        std::string message;
    };
    for (const Case& c : {
             Case{"unknown window", request(Uuid::random_v4()), ErrorCode::not_found,
                  "Choose an open window returned by windows.inspect."},
             Case{"target of another window", request(other_window, page), ErrorCode::unavailable,
                  "Named page, plot and widget targets belong to the main workspace window."},
             Case{"an axis", request(main_window, axis), ErrorCode::not_found,
                  "Choose a page, plot or widget from workspace.inspect. Axes and traces belong "
                  "to their plot's capture."},
             Case{"relative path", request(main_window, std::nullopt, "view.zip"),
                  ErrorCode::invalid_arguments, "Choose an absolute path for a new .zip export."},
             Case{"zipx", request(main_window, std::nullopt, "/tmp/view.zipx"),
                  ErrorCode::invalid_arguments, "Choose an absolute path for a new .zip export."},
             Case{"no extension", request(main_window, std::nullopt, "/tmp/view"),
                  ErrorCode::invalid_arguments, "Choose an absolute path for a new .zip export."},
             Case{"other snapshot",
                  [] {
                      // The request is otherwise valid; only the fresh random ID, which differs
                      // from the snapshot's own, makes it a conflict.
                      Json a = request(main_window);
                      a["expected_snapshot"] = Uuid::random_v4().to_string();
                      return a;
                  }(),
                  ErrorCode::conflict, "Published context changed since inspection."},
         }) {
        // The third argument says which window is the main one. That is why the same page is a
        // valid target with main_window and unavailable with other_window.
        auto checked =
            check_capture_request(c.arguments, snapshot, main_window, published_revision);
        ASSERT_FALSE(checked) << c.name;
        EXPECT_EQ(checked.error().code, c.code) << c.name;
        EXPECT_EQ(checked.error().message, c.message) << c.name;
    }
    // The second window may be captured as long as no target is named, and VIEW.ZIP shows that the
    // extension is matched without regard to case.
    for (const auto& accepted : {request(main_window, page), request(main_window, plot),
                                 request(other_window, std::nullopt, "/tmp/VIEW.ZIP")})
        EXPECT_TRUE(check_capture_request(accepted, snapshot, main_window, published_revision))
            << accepted.dump();
}

TEST(CaptureRequest, WaitsForUnpublishedContextsAndRefusesMovedOnes) {
    PublishedSnapshot snapshot = published();
    // Adding i == 1 raises only the selection's live revision, from 2 to 3, while its document
    // still says 2. One such difference among the four contexts is enough for a conflict.
    auto moved =
        check_capture_request(request(main_window), snapshot, main_window,
                              [](std::size_t i) { return published_revision(i) + (i == 1); });
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().code, ErrorCode::conflict);
    // Without its document the selection has no published revision to compare, and the answer
    // turns from a conflict into a wait with a retry hint of 250 ms.
    snapshot.documents.erase("selection");
    auto pending =
        check_capture_request(request(main_window), snapshot, main_window, published_revision);
    ASSERT_FALSE(pending);
    EXPECT_EQ(pending.error().message, "View context is awaiting publication.");
    EXPECT_EQ(pending.error().retry_after_ms, 250u);
}

// Reports every job as active, so no slot is given up because its job ended, and the table can be
// filled to its limit.
struct NoJobsEnd final : JobActivity {
    bool is_active(const Uuid&) const override { return true; }
};

TEST(CaptureRequest, IdenticalPendingRequestsShareASlotAndAFullTableRefusesNewOnes) {
    const PublishedSnapshot snapshot = published();
    auto checked =
        check_capture_request(request(main_window), snapshot, main_window, published_revision);
    ASSERT_TRUE(checked);
    const std::string key = capture_key(*checked, snapshot.snapshot_id);
    CaptureAdmissions table;
    const NoJobsEnd jobs;
    auto first = admit_capture_key(table, key, jobs);
    auto second = admit_capture_key(table, key, jobs);
    ASSERT_TRUE(first && second);
    // The second member tells whether the key was newly admitted; the first identifies the slot,
    // which both callers share.
    EXPECT_TRUE(first->second);
    EXPECT_FALSE(second->second);
    EXPECT_EQ(first->first, second->first);

    // Expecting the very snapshot that is published asks for the same capture, yet the key
    // differs: it covers the expectation as given as well as the snapshot ID.
    CheckedCapture with_expectation = *checked;
    with_expectation.arguments.expected_snapshot = snapshot.snapshot_id;
    EXPECT_NE(capture_key(with_expectation, snapshot.snapshot_id), key);
    EXPECT_NE(capture_key(*checked, Uuid::random_v4()), key);

    // The table already holds one key, so 64 more, "key 0" to "key 63", bring it to 65. The
    // assertion also ends the loop if a key is refused early; otherwise the size would stop
    // growing and the loop would not end.
    for (int i = 0; table.size() < 65; ++i)
        ASSERT_TRUE(admit_capture_key(table, "key " + std::to_string(i), jobs));
    auto full = admit_capture_key(table, "one more", jobs);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().message, "Capture admission is full. Wait before retrying.");
    EXPECT_TRUE(admit_capture_key(table, key, jobs)) << "a pending key is still joined";
}

}  // namespace
}  // namespace kelvanor::application

namespace kelvanor::application {
namespace {

// The target and the expected snapshot may be left out of the keyed form only: the positional
// form carries all four positions.
TEST(CaptureRequest, ItsRecordNeedsEveryPositionOfTheArrayForm) {
    const std::string window = main_window.to_string();
    struct Case {
        Json arguments;
        std::string message;  // empty: it reads
    };
    // Positions two and four are the optional ones and must be present as null. Too few elements
    // are reported against the four expected, while a fifth gets a message of its own.
    const Case cases[] = {
        {Json{{"window", window}, {"destination", "/tmp/a.zip"}}, ""},
        {Json::array({window, nullptr, "/tmp/a.zip", nullptr}), ""},
        {Json::array({window, nullptr, "/tmp/a.zip"}),
         "invalid length 3, expected struct Capture with 4 elements"},
        {Json::array({window}), "invalid length 1, expected struct Capture with 4 elements"},
        {Json::array({window, nullptr, "/tmp/a.zip", nullptr, 1}),
         "invalid length 5, expected fewer elements in array"},
    };
    for (const Case& c : cases) {
        auto read = read_value<Record<Capture>>(Json(c.arguments));
        EXPECT_EQ(read.has_value(), c.message.empty()) << c.arguments.dump();
        if (!read) {
            EXPECT_EQ(read.error(), c.message) << c.arguments.dump();
        }
    }
}

// Destinations are compared by their components: spellings of one path share a key, but a ".."
// is a component of its own, since the folder it leaves may be a symbolic link.
TEST(CaptureRequest, DestinationsShareAKeyOnlyWhenTheirComponentsAgree) {
    const PublishedSnapshot snapshot = published();
    // Uses EXPECT because ASSERT returns without a value and so cannot stand in a lambda that
    // returns a string.
    const auto key_of = [&](std::string destination) {
        auto checked = check_capture_request(request(main_window, std::nullopt, destination),
                                             snapshot, main_window, published_revision);
        EXPECT_TRUE(checked) << destination;
        return checked ? capture_key(*checked, snapshot.snapshot_id) : std::string();
    };
    const std::string key = key_of("/tmp/out/view.zip");
    struct Case {
        const char* destination;
        bool same;
    };
    // Doubled slashes and "." do not affect the key, but "x/.." does, although by text alone it
    // leads back to the same folder. The letter case of the name counts here, unlike that of the
    // extension in the check.
    for (const Case& c : {Case{"/tmp//out/view.zip", true}, Case{"/tmp/./out/view.zip", true},
                          Case{"/tmp/out/x/../view.zip", false}, Case{"/tmp/out/View.zip", false}})
        EXPECT_EQ(key_of(c.destination) == key, c.same) << c.destination;
}

}  // namespace
}  // namespace kelvanor::application
