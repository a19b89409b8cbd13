// An assistant renames a page through feature.execute, sees the change in the
// history, undoes and redoes it, each time reading the published workspace
// back, as an outside client does over the IPC endpoint.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "kelvanor-application/features/history_feature.hpp"
#include "kelvanor-application/features/workspace_feature.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/workspace/page_edit_history.hpp"
#include "kelvanor-application/service/ui_commit_runner.hpp"
#include "support/test_service.hpp"

namespace kelvanor::application {
namespace {

using namespace std::chrono_literals;
namespace ws = records::workspace;

// These ids are fixed so that the tests can name a page as a target. Dereferencing the parse
// result requires each literal to stay a well-formed UUID.
const Uuid page_a = *parse_uuid("aaaaaaaa-0000-4000-8000-000000000001");
const Uuid page_b = *parse_uuid("bbbbbbbb-0000-4000-8000-000000000002");

// Plays the desktop program's UI thread: applies each staged page edit list to
// the workspace it holds and publishes the next revision.
class WorkspaceUi {
  public:
    // Revision 1 is built and published before the thread starts, so the constructor and the loop
    // never touch state_ at the same time. Once the thread runs, state_ belongs to it alone.
    explicit WorkspaceUi(testing::TestService& service) : service_(service) {
        state_.revision = 1;
        state_.pages.push_back(
            ws::PageState{.id = page_a, .name = "Laps", .rows = 1, .settings = {}});
        state_.pages.push_back(
            ws::PageState{.id = page_b, .name = "Brakes", .rows = 1, .settings = {}});
        state_.active_page = page_a;
        publish();
        thread_ = std::thread([this] { loop(); });
    }
    // The thread captures this, so it has to be joined before the members go away. It notices the
    // flag after finishing a commit in progress or a 2 ms sleep.
    ~WorkspaceUi() {
        stop_ = true;
        thread_.join();
    }

  private:
    // Sends the whole workspace, not a difference. Readers poll for the revision, as workspace_at
    // does, instead of expecting it at once.
    void publish() {
        PublicationUpdate update = PublicationUpdate::publish(
            "workspace", write_value<Record<ws::WorkspaceState>>(state_));
        service_.publication->updates().try_push(update);
    }
    // One thread takes the requests one at a time, so commits never overlap and each revision
    // builds on the one before it.
    void loop() {
        while (!stop_) {
            auto request = service_.context->ui_commits.try_pop();
            if (!request) {
                std::this_thread::sleep_for(2ms);
                continue;
            }
            // Refusals are sent back through the same reply as receipts, so the requester hears of
            // a failed commit too.
            UiCommitResult result = commit(*request);
            request->reply->try_push(result);
        }
    }
    UiCommitResult commit(UiCommitRequest& request) {
        // Passing the gate comes before any other work: a request cancelled by then leaves the
        // state and its revision as they were.
        if (!try_begin_commit(*request.gate)) {
            return std::unexpected(
                ApplicationError::make(ErrorCode::cancelled, "Cancelled before commit."));
        }
        auto edits = read_value<ws::PageEdits>(Json(request.prepared->summary["forward"]));
        // The outcome is held in next, and state_ is replaced only once the edits have applied, so
        // a refused list publishes nothing.
        auto next = ws::apply_page_edits(state_, *edits);
        if (!next) {
            return std::unexpected(next.error());
        }
        // An empty edit list succeeds without a new revision: the receipt carries the current one
        // with changed set to false.
        const bool changed = !edits->empty();
        if (changed) {
            state_ = std::move(*next);
            // The move replaces the whole state, its revision included, so the increment has to
            // follow it, and publishing has to follow both.
            ++state_.revision;
            publish();
        }
        return UiCommitReceipt{.revision = state_.revision, .changed = changed};
    }

    testing::TestService& service_;
    ws::WorkspaceState state_;
    // Atomic because the destructor's thread writes it while the loop reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Arguments left out here are still sent, as an empty object and not as null.
Json execute(std::string feature, std::string operation, Json arguments = Json::object()) {
    return Json{{"feature", std::move(feature)},
                {"operation", std::move(operation)},
                {"arguments", std::move(arguments)}};
}

// The published workspace once it reaches the revision.
Json workspace_at(testing::TestService& service, std::uint64_t revision) {
    // Up to 500 looks with 5 ms pauses give the publication at least 2.5 s to arrive.
    for (int i = 0; i < 500; ++i) {
        auto inspected = service.call("feature.execute", execute("workspace", "inspect"));
        // The match is exact, so a revision already passed is never found: wait for each one
        // before causing the next. A failed inspect counts as not there yet.
        if (inspected && (*inspected)["revision"] == revision) {
            return *inspected;
        }
        std::this_thread::sleep_for(5ms);
    }
    // The ASSERT macros return void and cannot be used in a function with a result, so the failure
    // is recorded and null returned.
    ADD_FAILURE() << "revision " << revision << " was not published";
    return nullptr;
}

// Revisions only go forward: 1 at the start, 2 after the rename, 3 after the undo and 4 after the
// redo, though 3 and 4 bring back earlier names.
TEST(AssistantHistoryOverIpc, ARenameIsUndoneAndRedoneInThePublishedWorkspace) {
    testing::TestService service(
        false,
        [](const auto&) {
            return std::vector<std::shared_ptr<FeatureHandler>>{
                std::make_shared<WorkspaceFeature>()};
        },
        [](const std::shared_ptr<ApplicationServiceContext>& context, OperationRegistry& registry) {
            context->commit_runner = std::make_shared<UiCommitRunner>();
            (void)registry.register_feature(std::make_shared<HistoryFeature>(context));
        });
    // Declared after the service so that it is destroyed first, which joins its thread while the
    // queues it uses still exist.
    WorkspaceUi ui(service);
    ASSERT_EQ(workspace_at(service, 1)["pages"][1]["name"], "Brakes");

    auto renamed = service.call("feature.execute", execute("workspace", "rename_page",
                                                           {{"expected_revision", 1},
                                                            {"target", page_b.to_string()},
                                                            {"name", "Brake zones"}}));
    ASSERT_TRUE(renamed.has_value()) << renamed.error().message;
    EXPECT_EQ((*renamed)["revision"], 2);
    EXPECT_EQ((*renamed)["target"], page_b.to_string());
    EXPECT_EQ(workspace_at(service, 2)["pages"][1]["name"], "Brake zones");

    auto history = service.call("feature.execute", execute("history", "inspect"));
    ASSERT_TRUE(history.has_value()) << history.error().message;
    ASSERT_EQ((*history)["entries"].size(), 1u);
    EXPECT_EQ((*history)["entries"][0]["label"], "workspace rename_page");

    auto undone = service.call("feature.execute", execute("history", "undo"));
    ASSERT_TRUE(undone.has_value()) << undone.error().message;
    EXPECT_EQ((*undone)["changed"], true);
    EXPECT_EQ((*undone)["revision"], 3);
    // The undo call passes no target, so this id has to come from the recorded edit.
    EXPECT_EQ((*undone)["target"], page_b.to_string()) << "the replay names the renamed page";
    EXPECT_EQ(workspace_at(service, 3)["pages"][1]["name"], "Brakes");

    auto redone = service.call("feature.execute", execute("history", "redo"));
    ASSERT_TRUE(redone.has_value()) << redone.error().message;
    EXPECT_EQ((*redone)["target"], page_b.to_string());
    EXPECT_EQ(workspace_at(service, 4)["pages"][1]["name"], "Brake zones");

    // A stale revision is refused without touching the workspace or the history.
    auto stale = service.call("feature.execute",
                              execute("workspace", "select_page",
                                      {{"expected_revision", 1}, {"target", page_b.to_string()}}));
    ASSERT_FALSE(stale.has_value());
    EXPECT_EQ(stale.error().code, ErrorCode::conflict);
    auto after = service.call("feature.execute", execute("history", "inspect"));
    EXPECT_EQ((*after)["entries"].size(), 1u);
    // The redo used up the one undone step, and the refused selection must not bring it back.
    EXPECT_FALSE((*after)["can_redo"].get<bool>());
}

// Arguments given as null are not arguments left out: they are refused.
TEST(AssistantHistoryOverIpc, ArgumentsGivenAsNullAreRefusedAndLeftOutAreEmpty) {
    testing::TestService service(
        false, {},
        [](const std::shared_ptr<ApplicationServiceContext>& context, OperationRegistry& registry) {
            (void)registry.register_feature(std::make_shared<HistoryFeature>(context));
        });
    auto refused = service.call("feature.execute", execute("history", "inspect", nullptr));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, ErrorCode::invalid_arguments);
    EXPECT_EQ(refused.error().message, "invalid type: null, expected struct Empty");
    // Written out by hand because execute would add the arguments key.
    auto left_out =
        service.call("feature.execute", Json{{"feature", "history"}, {"operation", "inspect"}});
    EXPECT_TRUE(left_out.has_value()) << left_out.error().message;
}

// The same refusal for a frame written by hand, as a client of another language sends it.
TEST(AssistantHistoryOverIpc, ARawFrameWithNullArgumentsIsRefused) {
    testing::TestService service(
        false, {},
        [](const std::shared_ptr<ApplicationServiceContext>& context, OperationRegistry& registry) {
            (void)registry.register_feature(std::make_shared<HistoryFeature>(context));
        });
    const std::string client = testing::TestService::default_client().to_string();
    // Both frames ask the same thing with their keys in different orders. In the second, the null
    // comes before the operation and feature it belongs to, so the refusal cannot depend on key
    // order.
    const std::string frames[] = {
        R"({"version":1,"client":")" + client +
            R"(","id":"00000000-0000-4000-8000-000000000001","method":"feature.execute",)"
            R"("arguments":{"feature":"history","operation":"inspect","arguments":null}})",
        R"({"id":"00000000-0000-4000-8000-000000000002","client":")" + client +
            R"(","version":1,"method":"feature.execute",)"
            R"("arguments":{"arguments":null,"operation":"inspect","feature":"history"}})",
    };
    for (const std::string& frame : frames) {
        // Each frame gets its own connection, since the service ends one after a single answer.
        const int fd = service.connect_raw();
        testing::send_frame(fd, frame);
        const std::string reply = testing::read_until_closed(fd);
        ::close(fd);
        EXPECT_NE(reply.find("invalid_arguments"), std::string::npos) << reply;
        EXPECT_NE(reply.find("invalid type: null, expected struct Empty"), std::string::npos)
            << reply;
    }
}

}  // namespace
}  // namespace kelvanor::application
