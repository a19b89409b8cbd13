/*
 * Checks that a page configuration can be read from a published snapshot, in full or as a summary,
 * and that requests it cannot answer are refused with a definite error code. ReadWindow holds one
 * snapshot for a whole test and sends requests through the feature, while the bound and memory
 * tests call the read function directly on a workspace and record made by hand. The full form is
 * limited by the size of its written JSON, so those tests build their pages around or far over
 * that limit.
 */
#include "kelvanor-desk/root/page_configuration_read.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <new>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "script_library_fixture.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::desk {
namespace {

using application::ErrorCode;
using application::Json;
using testing::DeskBridgeWindow;

// Gives the keys in iteration order, which lets the tests pin the order of members and not just
// their presence.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

struct ReadWindow : DeskBridgeWindow {
    root::LayoutConfigurationFeature feature;
    // Taken once, when the window is ready, so repeated reads answer from the same snapshot and
    // can be compared byte for byte.
    std::shared_ptr<const application::PublishedSnapshot> snapshot =
        std::make_shared<const application::PublishedSnapshot>(published());

    std::string page_id() { return page(0).read(app).id.to_string(); }
    application::Outcome read(Json arguments) {
        return feature.read_published("read_page", snapshot->document("workspace"), snapshot,
                                      std::move(arguments));
    }
};

// The full form is the page exactly as published, hashed over its compact bytes; the summary
// keeps the envelope's order and hash and says it cannot be loaded.
TEST(PageConfigurationRead, AnswersThePublishedPageInFullAndAsSummary) {
    ReadWindow w;
    const Json& workspace = w.snapshot->document("workspace");
    const auto full = w.read({{"page", w.page_id()}});
    ASSERT_TRUE(full) << full.error().message;
    EXPECT_EQ(keys_of(*full),
              (std::vector<std::string>{"page", "revision", "snapshot_id", "snapshot_revision",
                                        "published_at_unix_ms", "format", "status",
                                        "configuration_sha256", "configuration"}));
    EXPECT_EQ((*full)["format"], "kelvanor_page");
    EXPECT_EQ((*full)["revision"], workspace["revision"]);
    EXPECT_EQ((*full)["configuration"],
              application::write_value<application::Record<PersistedTelemetryPage>>(
                  w.page(0).read(w.app).to_persisted(w.app)));
    // The hash and the byte count below are both checked against this one text, so a change in how
    // JSON is written would change both.
    const std::string bytes = telemetry::json::write_json((*full)["configuration"]);
    EXPECT_EQ((*full)["configuration_sha256"], testing::source_revision(bytes));
    // The same snapshot answers the same bytes, with or without a matching revision.
    const auto again = w.read(
        {{"page", w.page_id()}, {"expected_revision", workspace["revision"]}, {"detail", "full"}});
    ASSERT_TRUE(again);
    EXPECT_EQ(telemetry::json::write_json(*again), telemetry::json::write_json(*full));
    // A null revision counts as none given, so it raises no conflict.
    EXPECT_TRUE(w.read({{"page", w.page_id()}, {"expected_revision", nullptr}}));

    const auto summary = w.read({{"page", w.page_id()}, {"detail", "summary"}});
    ASSERT_TRUE(summary) << summary.error().message;
    // With the envelope's five keys at 0 to 4, from page to published_at_unix_ms, format comes at
    // 5.
    EXPECT_EQ(keys_of(*summary)[5], "format");
    EXPECT_EQ((*summary)["format"], "kelvanor_page_summary");
    EXPECT_EQ((*summary)["loadable"], false);
    EXPECT_EQ((*summary)["full_configuration_bytes"], bytes.size());
    EXPECT_EQ((*summary)["configuration_sha256"], (*full)["configuration_sha256"]);
    EXPECT_EQ((*summary)["library_available"], false);
    EXPECT_EQ(keys_of(*summary).back(), "configuration");
}

TEST(PageConfigurationRead, Refusals) {
    ReadWindow w;
    const std::uint64_t revision = w.snapshot->document("workspace")["revision"];
    struct Case {
        const char* name;
        Json arguments;
        ErrorCode code;
        std::string message;  // empty: only the code is checked
    };
    // The stale revision is one too high and the unknown UUID is freshly made, so both requests
    // are well formed and fail on what the snapshot holds. Argument faults are pinned by code, and
    // their wording stays free.
    const std::vector<Case> cases = {
        {"no page", Json::object(), ErrorCode::invalid_arguments, ""},
        {"page not a UUID", {{"page", "first"}}, ErrorCode::invalid_arguments, ""},
        {"detail in another case",
         {{"page", w.page_id()}, {"detail", "Summary"}},
         ErrorCode::invalid_arguments,
         ""},
        {"unknown member",
         {{"page", w.page_id()}, {"full", true}},
         ErrorCode::invalid_arguments,
         ""},
        {"stale revision",
         {{"page", w.page_id()}, {"expected_revision", revision + 1}},
         ErrorCode::conflict,
         "The object changed; inspect it before retrying."},
        {"unknown page",
         {{"page", application::Uuid::random_v4().to_string()}},
         ErrorCode::not_found,
         "The page no longer exists."},
    };
    for (const auto& c : cases) {
        const auto answer = w.read(c.arguments);
        ASSERT_FALSE(answer) << c.name;
        EXPECT_EQ(answer.error().code, c.code) << c.name << ": " << answer.error().message;
        if (!c.message.empty()) {
            EXPECT_EQ(answer.error().message, c.message) << c.name;
        }
    }
    const auto stale = w.read({{"page", w.page_id()}, {"expected_revision", revision + 1}});
    EXPECT_EQ(stale.error().details.at("actual_revision"), revision);

    // With nothing published the answer is unavailable, not not_found: the page may exist, but
    // there is nothing to look it up in.
    const application::PublishedSnapshot nothing;
    const auto unpublished = root::read_page_configuration({{"page", w.page_id()}},
                                                           nothing.document("workspace"), nothing);
    ASSERT_FALSE(unpublished);
    EXPECT_EQ(unpublished.error().code, ErrorCode::unavailable);
    EXPECT_EQ(unpublished.error().message,
              "A coherent page configuration has not been published yet.");

    // The document lists the page, but its saved record is not published beside it.
    application::PublishedSnapshot without_records = *w.snapshot;
    without_records.payloads.erase("workspace");
    const auto unrecorded = root::read_page_configuration(
        {{"page", w.page_id()}}, without_records.document("workspace"), without_records);
    ASSERT_FALSE(unrecorded);
    EXPECT_EQ(unrecorded.error().code, ErrorCode::unavailable);
    EXPECT_EQ(unrecorded.error().message,
              "A coherent page configuration has not been published yet.");
}

// A page of exactly 512 KiB is answered in full, one byte more only as a summary, whose
// scripts shrink to their revisions.
TEST(PageConfigurationRead, FullFormIsBoundedAtHalfAMebibyte) {
    const std::string page = application::Uuid::random_v4().to_string();
    const Json workspace = {{"revision", 3}, {"pages", {{{"id", page}}}}};
    // A page of one embedded script whose source fills the page to exactly the limit.
    auto configuration_at_limit = [&](std::size_t source_bytes) {
        Json script = {{"name", "Big"}, {"args", Json::object()}};
        script["source"] = std::string(source_bytes, 'x');
        Json configuration = {{"script", script}};
        // Everything but the source text has a fixed length, and an x is written as one byte
        // without escaping. Written compactly, the page with 16 x's takes 63 bytes, so the
        // overhead is 47 and the source gets 524288 - 47 = 524241.
        const std::size_t overhead =
            telemetry::json::write_json(configuration).size() - source_bytes;
        configuration["script"]["source"] =
            std::string(root::full_configuration_limit - overhead, 'x');
        return configuration;
    };
    // The 16 is a probe length. It cancels out in the overhead, so another length would give the
    // same page.
    Json configuration = configuration_at_limit(16);
    ASSERT_EQ(telemetry::json::write_json(configuration).size(), root::full_configuration_limit);
    EXPECT_TRUE(root::read_page_configuration({{"page", page}}, workspace,
                                              testing::with_saved_record({}, page, configuration)));

    // One more x is one more byte, which makes the page 524289 bytes.
    configuration["script"]["source"].get_ref<std::string&>() += "x";
    const auto snapshot = testing::with_saved_record({}, page, configuration);
    const auto full = root::read_page_configuration({{"page", page}}, workspace, snapshot);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().code, ErrorCode::limit_exceeded);
    EXPECT_EQ(full.error().message,
              "The page configuration exceeds 512 KiB, mostly embedded script source. Read it "
              "with detail=\"summary\".");
    const auto summary =
        root::read_page_configuration({{"page", page}, {"detail", "summary"}}, workspace, snapshot);
    ASSERT_TRUE(summary) << summary.error().message;
    EXPECT_EQ((*summary)["full_configuration_bytes"], root::full_configuration_limit + 1);
    EXPECT_EQ((*summary)["scripts"][0]["status"], "embedded_only");
}

// The first number in statm is the process's whole virtual size in pages, so it is multiplied by
// the page size to get bytes. This is the quantity RLIMIT_AS bounds.
std::size_t address_space_in_use() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// In a child process of its own (it limits its address space): a page of 64 MiB is refused in
// the full form while the process has room for little more than the bound, so the page is never
// written out whole. Answers 0 when it is refused with the full form's message.
int refuse_a_huge_page_within_little_memory() {
    const std::string page = application::Uuid::random_v4().to_string();
    Json script = {{"name", "Huge"}, {"args", Json::object()}};
    // Built before the limit is lowered, so the source text held here and in the snapshot counts
    // as memory already in use.
    script["source"] = std::string(std::size_t{64} << 20, 'x');
    const Json workspace = {{"revision", 3}, {"pages", {{{"id", page}}}}};
    const auto snapshot = testing::with_saved_record({}, page, Json{{"script", std::move(script)}});
    rlimit limit{};
    // Each failure has its own number, so the child's exit status tells the parent which step went
    // wrong: 2 and 3 for the limit calls, 4 for an answer of another kind, 5 for another message.
    if (::getrlimit(RLIMIT_AS, &limit) != 0)
        return 2;
    // Leaves 16 MiB of room: 32 times the 512 KiB bound, but a quarter of what writing the page
    // whole would take. An allocation beyond it fails and surfaces as std::bad_alloc. The soft
    // limit alone is changed.
    limit.rlim_cur = address_space_in_use() + (std::size_t{16} << 20);
    if (::setrlimit(RLIMIT_AS, &limit) != 0)
        return 3;
    const auto full = root::read_page_configuration({{"page", page}}, workspace, snapshot);
    if (full || full.error().code != ErrorCode::limit_exceeded)
        return 4;
    return full.error().message.starts_with("The page configuration exceeds 512 KiB") ? 0 : 5;
}

TEST(PageConfigurationRead, APageFarOverTheBoundIsRefusedWithoutWritingItWhole) {
    // The address space limit holds for the whole process, so it is set in a child and the other
    // tests keep theirs.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it does not go on into the remaining tests or run exit
    // handlers copied from the parent. Running out of memory leaves the answer at 6.
    if (child == 0) {
        int answer = 6;  // out of memory: the page was written out whole
        try {
            answer = refuse_a_huge_page_within_little_memory();
        } catch (const std::bad_alloc&) {
        }
        ::_exit(answer);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(PageConfigurationRead, FeatureHasOneReadOperation) {
    const auto feature = root::describe_layout_configuration_feature();
    EXPECT_EQ(feature.id, "layout_configuration");
    EXPECT_EQ(feature.version, 2U);
    EXPECT_TRUE(feature.settings.empty());
    ASSERT_EQ(feature.operations.size(), 1U);
    const auto& read = feature.operations[0];
    EXPECT_EQ(read.name, "read_page");
    EXPECT_EQ(read.execution, application::ExecutionClass::published_read);
    EXPECT_TRUE(read.read_only);
    EXPECT_NE(read.description.find("Use detail=\"summary\" to check"), std::string::npos);
    // The page is the one required member; the revision and the detail may be left out, as the
    // first read in this suite does.
    EXPECT_EQ(read.input_schema["required"], Json::array({"page"}));
}

}  // namespace
}  // namespace kelvanor::desk
