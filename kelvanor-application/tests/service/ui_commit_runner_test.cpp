/*
 * Drives UiCommitRunner through a change from both ends. The runner works on the test's own
 * thread, and a second thread takes the request from the context's ui_commits queue and answers
 * through the request's reply. The tests compare what run returns, either the answer built from a
 * receipt or the error that stopped the change.
 */
#include "kelvanor-application/service/ui_commit_runner.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "support/run_task.hpp"

namespace kelvanor::application {
namespace {

// A feature whose changes stage their arguments, or refuse when told to.
class StagingFeature final : public FeatureHandler {
  public:
    FeatureDescriptor descriptor() const override {
        FeatureDescriptor feature;
        feature.id = "settings";
        return feature;
    }
    // Using the arguments as the summary lets a test see on the UI side that they arrived. The
    // refusal is a revision conflict, whose text the refusal table expects.
    ChangeOutcome prepare_commit(const PublishedSnapshot&, MutationRequest request) const override {
        if (request.arguments.value("refuse", false))
            return std::unexpected(ApplicationError::revision_conflict(1, 2));
        return StagedChange{.summary = request.arguments, .attached = {}};
    }
};

// Holds everything one change needs. Assistant access is switched on here because a change is
// refused without it, as the case that switches it off shows.
struct RunnerFixture {
    asio::io_context io;
    std::shared_ptr<ApplicationServiceContext> context = ApplicationServiceContext::create(
        Responsiveness::create(), std::make_shared<OperationRegistry>(), Publication::create(),
        std::make_shared<CommandJobRegistry>());
    UiCommitRunner runner;
    OperationDescriptor operation;

    RunnerFixture() {
        operation.name = "set";
        context->tracker->set_assistant_access(true);
    }

    // Runs one change while `ui` plays the UI thread on a thread of its own.
    Outcome change(Json arguments, std::function<void(UiCommitRequest)> ui) {
        std::thread answering([&] {
            // Polls 200 times with 5 ms pauses, about one second, then gives up. Without that
            // limit the join would hang in the cases where a refusal means no request arrives. At
            // most one request is handed to ui.
            for (int i = 0; i < 200; ++i) {
                if (auto request = context->ui_commits.try_pop())
                    return ui(std::move(*request));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        // This blocks until the runner has its outcome, which is why the UI side needs another
        // thread.
        auto outcome = testing::run_task(
            io, runner.run(*context, Request{}, std::make_shared<StagingFeature>(), operation,
                           "settings", std::move(arguments), 0,
                           context->publication->load_current()->current));
        // The thread uses ui and the fixture by reference, so it must end before this call
        // returns.
        answering.join();
        return outcome;
    }
};

TEST(UiCommitRunner, AStagedChangeIsCommittedByTheUiSideAndAnswered) {
    RunnerFixture f;
    auto outcome = f.change(Json{{"font", "Large"}}, [](UiCommitRequest request) {
        EXPECT_EQ(request.feature, "settings");
        ASSERT_TRUE(request.prepared.has_value());
        EXPECT_EQ(request.prepared->summary["font"], "Large");
        UiCommitResult committed = UiCommitReceipt{.revision = 9, .changed = true};
        request.reply->try_push(committed);
    });
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
    // The receipt sets no target, yet the answer still carries the key, as null.
    EXPECT_EQ(*outcome, (Json{{"revision", 9}, {"changed", true}, {"target", nullptr}}));
}

TEST(UiCommitRunner, RefusalsComeBackAsTheirErrors) {
    struct Case {
        const char* name;
        Json arguments;
        std::function<void(RunnerFixture&)> arrange;
        std::function<void(UiCommitRequest)> ui;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"the handler refuses", Json{{"refuse", true}}, [](RunnerFixture&) {},
         [](UiCommitRequest) {}, "The object changed; inspect it before retrying."},
        {"access is off", Json::object(),
         [](RunnerFixture& f) { f.context->tracker->set_assistant_access(false); },
         [](UiCommitRequest) {}, "Assistant access was disabled."},
        {"the program closes first", Json::object(), [](RunnerFixture&) {},
         [](UiCommitRequest request) { request.reply->close(); },
         "The application closed before commit."},
        {"the UI side refuses", Json::object(), [](RunnerFixture&) {},
         [](UiCommitRequest request) {
             // A refusal travels as an error inside the pushed result, unlike the closing case
             // above, where no result is pushed and the runner supplies its own text.
             UiCommitResult refused = std::unexpected(
                 ApplicationError::make(ErrorCode::cancelled, "Cancelled before commit."));
             request.reply->try_push(refused);
         },
         "Cancelled before commit."},
        {"the queue is full", Json::object(),
         [](RunnerFixture& f) {
             for (std::size_t i = 0; i < ui_commit_queue_capacity; ++i) {
                 UiCommitRequest filler;
                 f.context->ui_commits.try_push(filler);
             }
         },
         [](UiCommitRequest) {}, "The native command queue is full."},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps a switched-off access or a used queue from reaching
        // the next one.
        RunnerFixture f;
        c.arrange(f);
        auto outcome = f.change(c.arguments, c.ui);
        // Ends the test on an unexpected success, because the next line may read error() only when
        // there is one.
        ASSERT_FALSE(outcome.has_value()) << c.name;
        EXPECT_EQ(outcome.error().message, c.message) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::application
