/*
 * Drives changes and their undo and redo from call to answer, with one thread running the
 * service's io_context and a second playing the UI. A change goes through the runner to a feature
 * handler that stages it, then over the `ui_commits` queue to the fake UI, which publishes the new
 * state and pushes a receipt that becomes the answer. Undo and redo of a feature's entry come back
 * through the handler's `recover` and the same queue, while script entries are written to disk.
 * Service tasks move on just while a test runs the io_context, so a result left in the background
 * needs another run before it can be seen.
 */
#include "kelvanor-application/service/mutation_pipeline.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "kelvanor-application/features/history_feature.hpp"
#include "kelvanor-application/registry/record_reader.hpp"
#include "kelvanor-application/service/ui_commit_runner.hpp"
#include "support/run_task.hpp"
#include "support/temporary_folder.hpp"

namespace kelvanor::application {
namespace {

using namespace std::chrono_literals;

// A feature "notes" whose published state is {"revision", "text"}: `set` stages
// the new text with the old one as its inverse; recovery stages a recorded text.
class NotesFeature final : public FeatureHandler {
  public:
    FeatureDescriptor descriptor() const override {
        FeatureDescriptor feature;
        feature.id = "notes";
        return feature;
    }
    ChangeOutcome prepare_commit(const PublishedSnapshot& snapshot,
                                 MutationRequest request) const override {
        // Noted before the refusal below, so a refused request also leaves its client here.
        clients.push_back(request.client);
        if (request.arguments.value("refuse", false))
            return std::unexpected(ApplicationError::revision_conflict(1, 2));
        // Until something is published the state is no object, and the old text counts as empty: a
        // first change to "one" gets the inverse "".
        const Json& state = snapshot.document("notes");
        const std::string old_text = state.is_object() ? state.value("text", "") : "";
        // `forward` is what the UI side applies, and `inverse` is what a later undo hands back to
        // `recover`. `recovery_bytes` is a claimed size that the call can set at will, so the
        // budget can be tested without large texts.
        StagedChange staged{
            .summary = {{"forward", {{"text", request.arguments.value("text", "")}}},
                        {"inverse", {{"text", old_text}}},
                        {"recovery_bytes", request.arguments.value("bytes", 16)}},
            .attached = {}};
        // What the change names as its own ("affected_item", "scope_page"), given by the call.
        const auto names = request.arguments.find("names");
        // Copied last, so a name given by the call replaces a summary field of the same key.
        if (names != request.arguments.end())
            for (const auto& [key, value] : names->items())
                staged.summary[key] = value;
        return staged;
    }
    ChangeOutcome recover(const PublishedSnapshot&, RecoveryRecord record) const override {
        // The recorded value becomes the new `forward`, so the UI side applies a recovery just
        // like an ordinary change. No inverse is staged with it.
        recovered.push_back(record.recorded);
        clients.push_back(record.client);
        return StagedChange{.summary = {{"forward", record.recorded}}, .attached = {}};
    }
    // Mutable because the handler's methods are const, yet the tests need to see what they were
    // given.
    mutable std::vector<Json> recovered;
    // The client of every staged change and recovery, in order.
    mutable std::vector<Uuid> clients;
};

// A feature that keeps the default recovery adapter.
class PlainFeature final : public FeatureHandler {
  public:
    FeatureDescriptor descriptor() const override {
        FeatureDescriptor feature;
        feature.id = "plain";
        return feature;
    }
    ChangeOutcome prepare_commit(const PublishedSnapshot&, MutationRequest) const override {
        // The values are bare numbers rather than objects, so the fake UI takes the dumped text
        // and shows "1" after the change.
        return StagedChange{.summary = {{"forward", 1}, {"inverse", 0}}, .attached = {}};
    }
};

// Plays the UI thread: claims each command's gate, applies the staged text,
// publishes the new state and answers; `answer` may replace that behaviour.
class FakeUi {
  public:
    using Answer = std::function<void(UiCommitRequest&)>;

    FakeUi(ApplicationServiceContext& context) : context_(context) {
        thread_ = std::thread([this] { loop(); });
    }
    // The loop looks at the flag between requests, so the join waits for a running answer to
    // return. Requests still in the queue then get no reply.
    ~FakeUi() {
        stop_ = true;
        thread_.join();
    }
    // Waits while an answer is running, because the loop holds the mutex for the whole of it. For
    // the same reason an answer must not call this or `text()` itself.
    void set_answer(Answer answer) {
        std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
    }
    std::size_t commits() const { return commits_.load(); }
    std::string text() {
        std::lock_guard lock(mutex_);
        return text_;
    }

    // Expects the caller to hold `mutex_`, as the loop does, since it reads and changes the text
    // and the revision.
    void commit_normally(UiCommitRequest& request) {
        // The gate is claimed before anything is touched: once it is claimed the change goes
        // ahead, and if the claim fails the text and revision stay as they were.
        if (!try_begin_commit(*request.gate)) {
            UiCommitResult refused = std::unexpected(
                ApplicationError::make(ErrorCode::cancelled, "Cancelled before commit."));
            request.reply->try_push(refused);
            return;
        }
        const Json& forward = request.prepared->summary["forward"];
        std::string next = forward.is_object() ? forward.value("text", "") : forward.dump();
        // The revision moves just for a real change. Setting "" on a new fake UI answers `changed`
        // false with revision 0 and publishes nothing.
        const bool changed = next != text_;
        if (changed) {
            text_ = next;
            ++revision_;
            PublicationUpdate update = PublicationUpdate::publish(
                request.feature, Json{{"revision", revision_}, {"text", text_}});
            // Queued before the reply, so the new state is already on its way when the runner
            // hears of the commit. The next change takes its old text from the published state,
            // not from this class.
            context_.publication->updates().try_push(update);
        }
        UiCommitResult committed = UiCommitReceipt{.revision = revision_, .changed = changed};
        request.reply->try_push(committed);
    }

  private:
    void loop() {
        while (!stop_) {
            auto request = context_.ui_commits.try_pop();
            // The queue is polled, so an idle loop notices a new request or the stop flag after a
            // pause of about 2 ms.
            if (!request) {
                std::this_thread::sleep_for(2ms);
                continue;
            }
            std::lock_guard lock(mutex_);
            // Counts requests taken from the queue, whether or not they are then committed or
            // answered. A count of zero therefore shows that a call was turned away before the UI
            // side took it.
            ++commits_;
            if (answer_)
                answer_(*request);
            else
                commit_normally(*request);
        }
    }

    // Held by reference, so the context has to outlive the thread. The fixture sees to that by its
    // member order.
    ApplicationServiceContext& context_;
    std::mutex mutex_;
    Answer answer_;
    std::string text_;
    std::uint64_t revision_ = 0;
    std::atomic<std::size_t> commits_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct PipelineFixture {
    std::shared_ptr<NotesFeature> notes = std::make_shared<NotesFeature>();
    std::shared_ptr<ApplicationServiceContext> context;
    std::shared_ptr<HistoryFeature> history;
    UiCommitRunner runner;
    // Destroyed before the service, so no suspended task outlives what it uses.
    asio::io_context io;
    // Declared after `io` and `context` and so destroyed before them: the UI thread is joined
    // first, then the suspended tasks go, then the service they use.
    std::unique_ptr<FakeUi> ui;
    // The assistants that make the changes and ask for their undo and redo.
    Uuid client = Uuid::random_v4();
    // Differs from `client` so that a test can tell whether a handler was called for a change or
    // for its undo.
    Uuid history_client = Uuid::random_v4();

    PipelineFixture() {
        auto registry = std::make_shared<OperationRegistry>();
        context = ApplicationServiceContext::create(Responsiveness::create(), registry,
                                                    Publication::create(),
                                                    std::make_shared<CommandJobRegistry>());
        // The history needs the finished context, while the context already holds the registry.
        // That is why the features are registered after both exist.
        history = std::make_shared<HistoryFeature>(context);
        EXPECT_TRUE(registry->register_feature(notes).has_value());
        EXPECT_TRUE(registry->register_feature(std::make_shared<PlainFeature>()).has_value());
        EXPECT_TRUE(registry->register_feature(history).has_value());
        context->tracker->set_assistant_access(true);
        // This task runs on `io`, so updates pushed by the UI thread between two calls wait until
        // the next call runs the io_context again.
        asio::co_spawn(io, context->publication->run(), asio::detached);
        ui = std::make_unique<FakeUi>(*context);
    }

    // A coroutine that takes its arguments by value and keeps the request and the operation as
    // locals, so they live in its frame for as long as the runner is awaited. Without a handler it
    // uses `notes`.
    Task<Outcome> change_task(Json arguments, bool undoable = true,
                              std::shared_ptr<FeatureHandler> handler = nullptr) {
        OperationDescriptor operation;
        operation.name = "set";
        operation.undoable = undoable;
        handler = handler ? handler : notes;
        const std::string feature = handler->descriptor().id;
        Request request;
        request.client = client;
        co_return co_await runner.run(*context, request, handler, operation, feature,
                                      std::move(arguments), 0, nullptr);
    }
    // Runs the io_context on the calling thread until the change has answered, which may be with a
    // job that is still unfinished.
    Outcome change(Json arguments, bool undoable = true,
                   std::shared_ptr<FeatureHandler> handler = nullptr) {
        return testing::run_task(io, change_task(std::move(arguments), undoable, handler));
    }
    Outcome history_call(std::string operation, Json arguments = Json::object()) {
        return testing::run_task(
            io, history->run_background(std::move(operation), std::move(arguments), history_client,
                                        nullptr));
    }
    // Dereferences the outcome without a check, so it is meant for places where inspecting has to
    // succeed.
    Json inspect() { return *history_call("inspect"); }
};

// Gives a success a text of its own, so comparing with an expected error message fails readably
// instead of reading an error that is not there.
std::string message_of(const Outcome& outcome) {
    return outcome ? "(success)" : outcome.error().message;
}

TEST(MutationPipeline, AStagedChangeIsCommittedByTheUiSideAndAnswered) {
    PipelineFixture f;
    f.ui->set_answer([](UiCommitRequest& request) {
        EXPECT_EQ(request.feature, "notes");
        ASSERT_TRUE(request.prepared.has_value());
        EXPECT_EQ(request.prepared->summary["forward"]["text"], "Large");
        // Revision 9 is one the fake UI would not reach by itself after a single change, so
        // finding it in the answer shows that the receipt is passed on.
        UiCommitResult committed = UiCommitReceipt{.revision = 9, .changed = true};
        request.reply->try_push(committed);
    });
    auto outcome = f.change(Json{{"text", "Large"}, {"target", nullptr}});
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
    EXPECT_EQ(*outcome, (Json{{"revision", 9}, {"changed", true}, {"target", nullptr}}));
}

// The order is the called target, then `affected_item`, then `scope_page`, then null. An
// `affected_item` of 3 is not an id, so that case falls through to the page.
TEST(MutationPipeline, TheAnswerNamesTheCalledTargetElseWhatTheChangeMadeElseItsPage) {
    const std::string called = Uuid::random_v4().to_string();
    const std::string item = Uuid::random_v4().to_string();
    const std::string page = Uuid::random_v4().to_string();
    struct Case {
        const char* name;
        Json arguments;
        Json target;
    };
    const Case cases[] = {
        {"nothing named", Json::object(), nullptr},
        {"a created page", {{"names", {{"scope_page", page}}}}, page},
        {"a created plot on its page",
         {{"names", {{"scope_page", page}, {"affected_item", item}}}},
         item},
        {"an item that is no id", {{"names", {{"scope_page", page}, {"affected_item", 3}}}}, page},
        {"a called target", {{"target", called}, {"names", {{"affected_item", item}}}}, called},
    };
    for (const Case& c : cases) {
        // A new fixture for each case, because the text is "one" every time and would change
        // nothing the second time on a shared one.
        PipelineFixture f;
        Json arguments = c.arguments;
        arguments["text"] = "one";
        auto outcome = f.change(arguments);
        ASSERT_TRUE(outcome.has_value()) << c.name << ": " << outcome.error().message;
        EXPECT_EQ((*outcome)["target"], c.target) << c.name;
    }
}

TEST(MutationPipeline, RefusalsComeBackAsTheirErrors) {
    struct Case {
        const char* name;
        Json arguments;
        std::function<void(PipelineFixture&)> arrange;
        FakeUi::Answer ui;
        std::string message;
    };
    // Takes the request and never replies, so in the cases that use it the expected error has to
    // come from somewhere other than the UI's answer.
    const auto ignore = [](UiCommitRequest&) {};
    const std::vector<Case> cases = {
        {"the handler refuses", Json{{"refuse", true}}, [](PipelineFixture&) {}, ignore,
         "The object changed; inspect it before retrying."},
        {"access is off", Json::object(),
         [](PipelineFixture& f) { f.context->tracker->set_assistant_access(false); }, ignore,
         "Assistant access was disabled."},
        {"the program closes first", Json::object(), [](PipelineFixture&) {},
         [](UiCommitRequest& request) { request.reply->close(); },
         "The application closed before commit."},
        {"the UI side refuses", Json::object(), [](PipelineFixture&) {},
         [](UiCommitRequest& request) {
             UiCommitResult refused = std::unexpected(
                 ApplicationError::make(ErrorCode::cancelled, "Cancelled before commit."));
             request.reply->try_push(refused);
         },
         "Cancelled before commit."},
        {"the queue is full", Json::object(),
         [](PipelineFixture& f) {
             // Ending the UI thread first keeps the queue from being drained. After
             // `ui_commit_queue_capacity` fillers the change itself is the one request too many.
             f.ui.reset();
             for (std::size_t i = 0; i < ui_commit_queue_capacity; ++i) {
                 UiCommitRequest filler;
                 f.context->ui_commits.try_push(filler);
             }
         },
         ignore, "The native command queue is full."},
        {"a change over the recovery budget", Json{{"bytes", recovery_byte_budget + 1}},
         [](PipelineFixture&) {}, ignore, "This change exceeds the session recovery budget."},
        {"a target that is no UUID", Json{{"target", "page-1"}}, [](PipelineFixture&) {}, ignore,
         "invalid group count"},
    };
    for (const Case& c : cases) {
        PipelineFixture f;
        c.arrange(f);
        // The full-queue case has no UI left to instruct.
        if (f.ui)
            f.ui->set_answer(c.ui);
        auto outcome = f.change(c.arguments);
        ASSERT_FALSE(outcome.has_value()) << c.name;
        // Searches for the text within the message, since an error may carry more words around it.
        EXPECT_NE(outcome.error().message.find(c.message), std::string::npos)
            << c.name << ": " << outcome.error().message;
        // A refused change leaves no entry behind. Inspecting needs neither the UI side nor
        // assistant access, so it works in the cases that took those away.
        EXPECT_EQ(f.inspect()["entries"].size(), 0u) << c.name;
    }
}

// The limit is inclusive: the budget itself passes, while one byte more is refused in the table
// above. The figure reported is the one the handler claimed, not the three bytes of "big".
TEST(MutationPipeline, AChangeOfExactlyTheRecoveryBudgetIsAccepted) {
    PipelineFixture f;
    auto outcome = f.change(Json{{"text", "big"}, {"bytes", recovery_byte_budget}});
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
    EXPECT_EQ(f.inspect()["recovery_bytes"], recovery_byte_budget);
}

TEST(MutationPipeline, OnlyChangedUndoableCommitsAreRecorded) {
    struct Case {
        const char* name;
        bool undoable;
        std::string text;  // the fake UI starts with an empty text
        std::size_t entries;
    };
    const Case cases[] = {
        {"an undoable change", true, "one", 1},
        {"a change that changed nothing", true, "", 0},
        {"a change of an operation that is not undoable", false, "one", 0},
    };
    for (const Case& c : cases) {
        PipelineFixture f;
        auto outcome = f.change(Json{{"text", c.text}}, c.undoable);
        ASSERT_TRUE(outcome.has_value()) << c.name << ": " << outcome.error().message;
        // The UI starts with an empty text, so "one" counts as a change and "" does not.
        EXPECT_EQ((*outcome)["changed"], !c.text.empty()) << c.name;
        const Json view = f.inspect();
        ASSERT_EQ(view["entries"].size(), c.entries) << c.name;
        if (c.entries == 1) {
            // The label is made of the feature's id and the operation's name.
            EXPECT_EQ(view["entries"][0]["label"], "notes set");
            EXPECT_EQ(view["entries"][0]["origin"], "assistant");
            EXPECT_TRUE(view["can_undo"].get<bool>());
        }
    }
}

TEST(MutationPipeline, AHeldCommitSlotRefusesTheNextChange) {
    PipelineFixture f;
    // The reservation stays in `held` until the test ends, so both the change and the undo below
    // meet an occupied slot.
    auto held = f.context->mutations->history->reserve_assistant_change();
    ASSERT_TRUE(held.has_value());
    auto outcome = f.change(Json{{"text", "one"}});
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().code, ErrorCode::busy);
    EXPECT_EQ(outcome.error().message, "An assistant change is awaiting its commit.");
    EXPECT_EQ(f.ui->commits(), 0u);
    EXPECT_EQ(message_of(f.history_call("undo")), "An assistant change is awaiting its commit.");
}

TEST(MutationPipeline, TwoChangesRunInArrivalOrderEachAfterTheOthersPublication) {
    PipelineFixture f;
    std::vector<Outcome> outcomes;
    Notifier finished;
    // Captures nothing and gets all it needs as parameters, because these live in the coroutine's
    // frame while captures live in the lambda object. The references stay valid since `both` does
    // not return before the two tasks have finished.
    auto one = [](PipelineFixture& f, std::string text, std::vector<Outcome>& outcomes,
                  Notifier& finished) -> Task<void> {
        Json arguments = Json::object();
        arguments["text"] = std::move(text);
        Outcome outcome = co_await f.change_task(std::move(arguments));
        outcomes.push_back(std::move(outcome));
        // Comes after the outcome is stored, so the woken waiter finds the new size.
        finished.notify_all();
    };
    auto both = [&]() -> Task<bool> {
        auto executor = co_await asio::this_coro::executor;
        asio::co_spawn(executor, one(f, "first", outcomes, finished), asio::detached);
        asio::co_spawn(executor, one(f, "second", outcomes, finished), asio::detached);
        // The size is tested again after every wake, because the first notification tells of one
        // outcome and two are needed.
        while (outcomes.size() < 2)
            co_await finished.wait(finished.generation(), std::chrono::steady_clock::now() + 10s);
        co_return true;
    };
    testing::run_task(f.io, both());
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ((*outcomes[0])["revision"], 1);
    EXPECT_EQ((*outcomes[1])["revision"], 2);
    EXPECT_EQ(f.ui->text(), "second");
    // The second change was prepared against the first one's published text.
    const auto& undo =
        std::get<WorkspaceRecovery>(*f.context->mutations->history->latest(false)->undo);
    EXPECT_EQ(undo.change["text"], "first");
}

// While the lane is held the command can just wait. The cancel arrives through the gate after 20
// ms and has to end that wait without the lane being freed.
TEST(MutationPipeline, ACommandCancelledWhileQueuedEndsWithoutItsTurn) {
    PipelineFixture f;
    auto gate = std::make_shared<CommitGate>(gate_open);
    auto job = std::make_shared<CommandJob>();
    job->commit_gate = gate;
    job->timing = std::make_shared<CommandJobTiming>();
    job->outcome = std::make_shared<OutcomeCell>();
    const auto holder = f.context->mutations->lane.enter();  // another change holds the lane
    std::thread cancel([gate] {
        std::this_thread::sleep_for(20ms);
        gate->store(gate_cancel_requested);
    });
    auto outcome = testing::run_task(
        f.io, run_in_mutation_lane(*f.context, job, RecoveryCommand{.redo = false, .client = {}}));
    cancel.join();
    EXPECT_EQ(message_of(outcome), "Cancelled before commit.");
    // An unset start mark shows that the command ended while waiting and not during its turn.
    EXPECT_FALSE(job->timing->started.load());
    // Given back only now, as an earlier release could have let the command in.
    f.context->mutations->lane.leave(holder);
}

TEST(MutationPipeline, ACommandStillRunningAfterTwoSecondsAnswersWithAJob) {
    PipelineFixture f;
    std::atomic<bool> release{false};
    f.ui->set_answer([&](UiCommitRequest& request) {
        // Claims the gate before stalling, so the command is already committing when the two
        // seconds run out.
        ASSERT_TRUE(try_begin_commit(*request.gate));
        while (!release)
            std::this_thread::sleep_for(5ms);
        UiCommitResult committed = UiCommitReceipt{.revision = 4, .changed = false};
        request.reply->try_push(committed);
    });
    std::thread releaser([&] {
        // Lies past the two-second limit, so the call answers with a job at about 2 s and the
        // commit follows at about 2.5 s.
        std::this_thread::sleep_for(2500ms);
        release = true;
    });
    auto outcome = f.change(Json{{"text", "slow"}});
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
    EXPECT_EQ((*outcome)["wait_tool"], "commands__wait_for_job");
    EXPECT_EQ((*outcome)["status_tool"], "commands__job_status");
    EXPECT_EQ((*outcome)["retry_after_ms"], 500);
    auto job = f.context->command_jobs->find(*read_uuid((*outcome)["job"]));
    ASSERT_TRUE(job.has_value());
    releaser.join();
    // The task goes on in the background and leaves its result with the job.
    testing::run_task(f.io, [&]() -> Task<bool> {
        // The background task needs the io_context to run, which this loop provides while it looks
        // for the result, for up to 200 waits of 10 ms.
        for (int i = 0; i < 200 && !(*job)->outcome->has_value(); ++i)
            co_await sleep_for(10ms);
        co_return true;
    }());
    // There are two layers: the outer value tells whether the job has finished, the inner one
    // whether it succeeded.
    auto finished = (*job)->outcome->get();
    ASSERT_TRUE(finished.has_value());
    EXPECT_EQ((**finished)["revision"], 4);
}

// The service stops while a command still waits for its commit: the job does not stay running
// for ever but fails, and its gate is closed so that the command can no longer commit.
TEST(MutationPipeline, ACommandWhoseServiceStopsUnderItFailsItsJob) {
    // Lives outside the inner scope and keeps copies of the requests, so it is the end of the
    // fixture that finishes the job and not the loss of an unanswered request.
    std::vector<UiCommitRequest> unanswered;
    CommandJobRef job;
    {
        PipelineFixture f;
        f.ui->set_answer([&](UiCommitRequest& request) { unanswered.push_back(request); });
        // With no reply coming, this call returns after its two seconds with a job, which is then
        // held past the fixture's end.
        auto outcome = f.change(Json{{"text", "never committed"}});
        ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
        auto found = f.context->command_jobs->find(*read_uuid((*outcome)["job"]));
        ASSERT_TRUE(found.has_value());
        job = *found;
        EXPECT_FALSE(job->outcome->has_value());
    }
    const auto finished = job->outcome->get();
    ASSERT_TRUE(finished.has_value());
    // The job has finished, but what it finished with is an error.
    ASSERT_FALSE(finished->has_value());
    EXPECT_EQ(finished->error().code, ErrorCode::internal);
    EXPECT_EQ(finished->error().message, "The command failed unexpectedly.");
    EXPECT_EQ(job->commit_gate->load(), gate_cancel_requested);
}

TEST(AssistantHistory, UndoAndRedoReplayTheNewestEntryThroughItsFeature) {
    PipelineFixture f;
    ASSERT_TRUE(f.change(Json{{"text", "one"}}).has_value());
    ASSERT_TRUE(f.change(Json{{"text", "two"}}).has_value());

    auto undone = f.history_call("undo");
    ASSERT_TRUE(undone.has_value()) << undone.error().message;
    EXPECT_EQ((*undone)["changed"], true);
    EXPECT_EQ(f.ui->text(), "one");
    Json view = f.inspect();
    // The undone entry has moved to the redo side, and just the one for "one" is left to undo.
    EXPECT_EQ(view["entries"].size(), 1u);
    EXPECT_TRUE(view["can_redo"].get<bool>());

    auto redone = f.history_call("redo");
    ASSERT_TRUE(redone.has_value()) << redone.error().message;
    EXPECT_EQ(f.ui->text(), "two");
    EXPECT_FALSE(f.inspect()["can_redo"].get<bool>());
    ASSERT_EQ(f.notes->recovered.size(), 2u);
    // Undoing "two" replays its inverse, the text "one", and redoing it replays its forward value,
    // "two".
    EXPECT_EQ(f.notes->recovered[0], (Json{{"text", "one"}}));
    EXPECT_EQ(f.notes->recovered[1], (Json{{"text", "two"}}));

    // Each feature call is told the assistant it runs for.
    EXPECT_EQ(f.notes->clients,
              (std::vector<Uuid>{f.client, f.client, f.history_client, f.history_client}));

    // A new change empties the redo side.
    ASSERT_TRUE(f.history_call("undo").has_value());
    ASSERT_TRUE(f.change(Json{{"text", "three"}}).has_value());
    // Having nothing to redo is a success that changed nothing, not an error.
    EXPECT_EQ(*f.history_call("redo"), (Json{{"changed", false}}));
}

TEST(AssistantHistory, CallsAreCheckedBeforeAnythingIsSubmitted) {
    struct Case {
        const char* name;
        std::string operation;
        Json arguments;
        std::string message;
    };
    const Case cases[] = {
        {"a key", "undo", Json{{"page", 1}}, "unknown field `page`, there are no fields"},
        {"null", "inspect", Json(nullptr), "invalid type: null, expected struct Empty"},
        {"an unknown operation", "forget", Json::object(), "Unknown history operation."},
    };
    for (const Case& c : cases) {
        PipelineFixture f;
        EXPECT_EQ(message_of(f.history_call(c.operation, c.arguments)), c.message) << c.name;
        EXPECT_EQ(f.ui->commits(), 0u) << c.name;
    }
    PipelineFixture f;
    // An empty array passes as a call without fields, whereas null is refused in the table above.
    EXPECT_EQ(*f.history_call("inspect", Json::array()), (Json{{"entries", Json::array()},
                                                               {"can_undo", false},
                                                               {"can_redo", false},
                                                               {"recovery_bytes", 0}}));
    EXPECT_EQ(*f.history_call("undo"), (Json{{"changed", false}}));
}

TEST(AssistantHistory, AnEntryWhoseFeatureCannotRecoverStaysOnTheUndoSide) {
    PipelineFixture f;
    auto plain = f.context->registry->feature_handler("plain");
    ASSERT_TRUE(plain.has_value());
    // The staged number 1 becomes the text "1", which differs from the empty start. The commit
    // therefore counts as changed and is recorded, giving the undo something to fail on.
    ASSERT_TRUE(f.change(Json::object(), true, *plain).has_value());
    auto undone = f.history_call("undo");
    ASSERT_FALSE(undone.has_value());
    EXPECT_EQ(undone.error().code, ErrorCode::unavailable);
    // The failed undo must not use up the entry, or the change would vanish from the history
    // without having been undone.
    EXPECT_TRUE(f.inspect()["can_undo"].get<bool>());
}

// The history writes the script back on a thread of its own, never the service's, and asks the
// library for a rescan once it did.
TEST(AssistantHistory, AScriptEditIsUndoneAndRedoneInTheLibrary) {
    PipelineFixture f;
    const std::filesystem::path library = testing::make_temporary_folder("kelvanor-history-");
    std::mutex seen;
    std::vector<std::thread::id> writers;
    // Replaces the history before anything is recorded. The new one notes the calling thread and
    // then passes the write to the real library writer, so files do change on disk.
    f.context->mutations->history = std::make_shared<RecoveryHistory>(
        [&, write = library_script_writer()](const std::filesystem::path& root,
                                             const std::string& path,
                                             const std::optional<std::string>& expected,
                                             const std::shared_ptr<const std::string>& source) {
            std::lock_guard lock(seen);
            writers.push_back(std::this_thread::get_id());
            return write(root, path, expected, source);
        });
    std::atomic<int> refreshes = 0;
    f.context->mutations->library_refresh = [&] { ++refreshes; };
    // Taken after the replacement above, since an earlier reference would name the previous
    // history.
    auto& history = *f.context->mutations->history;
    auto text = [&] {
        std::ifstream file(library / "speed.luau");
        return file ? std::string(std::istreambuf_iterator<char>(file), {}) : std::string("(none)");
    };
    // The last argument is the label, which the undo gives back as its `action`. No file exists
    // before this, so undoing it removes the file.
    ASSERT_TRUE(history
                    .write_script(library, "speed.luau", std::nullopt,
                                  std::make_shared<const std::string>("return 1\n"), true,
                                  "scripts create")
                    .has_value());
    EXPECT_EQ(text(), "return 1\n");

    auto undone = f.history_call("undo");
    ASSERT_TRUE(undone.has_value()) << undone.error().message;
    EXPECT_EQ(
        *undone,
        (Json{{"action", "scripts create"}, {"changed", true}, {"library_refresh", "pending"}}));
    EXPECT_EQ(text(), "(none)");
    EXPECT_TRUE(f.inspect()["can_redo"].get<bool>());
    // Just the undo is counted: the create made through `write_script` did not call
    // `library_refresh`.
    EXPECT_EQ(refreshes, 1);

    ASSERT_TRUE(f.history_call("redo").has_value());
    EXPECT_EQ(text(), "return 1\n");
    EXPECT_EQ(refreshes, 2);
    // Nothing left to redo: nothing written, no rescan.
    EXPECT_EQ(*f.history_call("redo"), (Json{{"changed", false}}));
    EXPECT_EQ(refreshes, 2);
    std::lock_guard lock(seen);
    ASSERT_EQ(writers.size(), 3u) << "the create, the undo and the redo";
    // Starts at 1 because the create was called straight from this thread and may have been
    // written on it. The undo and the redo must not be.
    for (std::size_t i = 1; i < writers.size(); ++i)
        EXPECT_NE(writers[i], std::this_thread::get_id()) << "the service runs on this thread";
    std::filesystem::remove_all(library);
}

}  // namespace
}  // namespace kelvanor::application
