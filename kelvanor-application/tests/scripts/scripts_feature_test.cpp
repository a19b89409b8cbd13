/*
 * Tests the assistant's script operations from end to end against a temporary library folder:
 * create, read, edit, delete, reload, validate, list and the delete prompt. Requests go through
 * run_background, whose jobs need assistant access, a permit from the library gate and, for
 * changes, a turn in the mutation lane before the history writes the file. The concurrency tests
 * occupy one of these on purpose, check that the job waits, then release or close it and check the
 * outcome. Refresh and redraw counters show which requests really changed the library.
 */
#include "kelvanor-application/scripts/scripts_feature.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <condition_variable>
#include <functional>
#include <thread>

#include "../support/run_task.hpp"
#include "kelvanor-application/features/library_script_writer.hpp"
#include "library_fixture.hpp"

namespace kelvanor::application {
namespace {

using testing::LibraryFolder;

// Owns all that a ScriptsFeature works with. The feature is declared last because make_context
// reads the members above it, and members are initialized in the order of declaration. The
// callbacks capture this, so a fixture must stay where it was built.
struct FeatureFixture {
    // Takes the writer as a parameter so that a test can put its own in front of the real one and
    // stop a write halfway.
    explicit FeatureFixture(ScriptWriter writer = library_script_writer())
        : tracker(Responsiveness::create()),
          history(std::make_shared<RecoveryHistory>(std::move(writer))),
          feature(make_context()) {
        // Without this, requests are refused with ErrorCode::disabled, as the last test of this
        // suite shows.
        tracker->set_assistant_access(true);
    }

    // Each call builds a new context around the same tracker, history, lane and gate. A test can
    // therefore change one field and create a second feature that still shares its state and
    // counters with the first.
    ScriptsFeatureContext make_context() {
        return {.library_root = library.root,
                .tracker = tracker,
                .request_library_refresh = [this] { ++refreshes; },
                .request_redraw = [this] { ++redraws; },
                .analysis = std::nullopt,
                .history = history,
                .lane = lane,
                .library_gate = gate};
    }

    // Drives one operation to its end on the fixture's context and returns its outcome, so tests
    // can call operations as if they were synchronous.
    Outcome run(std::string operation, Json arguments) {
        return testing::run_task(io,
                                 feature.run_background(std::move(operation), std::move(arguments),
                                                        Uuid::random_v4(), nullptr));
    }

    asio::io_context io;
    LibraryFolder library;
    std::shared_ptr<Responsiveness> tracker;
    int refreshes = 0;
    int redraws = 0;
    std::shared_ptr<RecoveryHistory> history;
    std::shared_ptr<MutationLane> lane = std::make_shared<MutationLane>();
    std::shared_ptr<LibraryJobGate> gate = std::make_shared<LibraryJobGate>();
    ScriptsFeature feature;
};

// Runs the context until `done` holds, at most five seconds.
void run_until(asio::io_context& io, const std::function<bool()>& done) {
    // On a timeout the function simply returns, so callers check their condition again afterwards.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < give_up) {
        // An io_context that ran out of work stays stopped, and run_for would then return at once.
        // Restarting it before each slice lets work that arrives later from another thread still
        // be handled.
        io.restart();
        io.run_for(std::chrono::milliseconds(10));
    }
}

TEST(ScriptsFeature, ScriptsAreCreatedReadAndChangedByRevision) {
    FeatureFixture f;
    auto created = f.run("create", {{"path", "lib/a.luau"}, {"source", "local x = 1\nreturn x\n"}});
    ASSERT_TRUE(created) << created.error().message;
    EXPECT_EQ((*created)["deleted"], false);
    EXPECT_EQ((*created)["library_refresh"], "pending");
    auto read = f.run("read", {{"path", "lib/a.luau"}});
    ASSERT_TRUE(read);
    EXPECT_EQ((*read)["source"], "local x = 1\nreturn x\n");
    const std::string revision = (*read)["revision"];
    // The revision from a create equals the one a read reports, so a caller can go on to edit
    // without reading the file first.
    EXPECT_EQ((*created)["revision"], revision);

    auto patched =
        f.run("edit", {{"path", "lib/a.luau"},
                       {"expected_revision", revision},
                       {"edits", Json::array({{{"old_text", "x = 1"}, {"new_text", "x = 2"}}})}});
    ASSERT_TRUE(patched) << patched.error().message;
    EXPECT_EQ((*patched)["previous_revision"], revision);
    EXPECT_EQ((*patched)["replacements"], Json::array({1}));
    EXPECT_EQ(f.library.read("lib/a.luau"), "local x = 2\nreturn x\n");

    const std::string current = (*patched)["revision"];
    // The edit matches but leaves the text as it was. That is a success marked "unchanged", and it
    // adds nothing to the refresh and redraw counts below.
    auto same =
        f.run("edit", {{"path", "lib/a.luau"},
                       {"expected_revision", current},
                       {"edits", Json::array({{{"old_text", "x = 2"}, {"new_text", "x = 2"}}})}});
    ASSERT_TRUE(same);
    EXPECT_EQ((*same)["unchanged"], true);

    // The text "x" does occur in the file, so it is the old revision that gets this edit refused.
    auto stale = f.run("edit", {{"path", "lib/a.luau"},
                                {"expected_revision", revision},
                                {"edits", Json::array({{{"old_text", "x"}, {"new_text", "y"}}})}});
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().message,
              "The script changed on disk. Read it again and patch the current revision.");
    // A whole new source with an old revision is refused as well, but with the message about
    // reloading, since there is no patch to redo.
    auto stale_source = f.run(
        "edit", {{"path", "lib/a.luau"}, {"expected_revision", revision}, {"source", "return 0"}});
    ASSERT_FALSE(stale_source);
    EXPECT_EQ(stale_source.error().message,
              "The script changed on disk. Reload it before saving, deleting, or restoring it.");
    // The revision is current here. The request is refused because it gives both a whole source
    // and a list of edits.
    auto both = f.run("edit", {{"path", "lib/a.luau"},
                               {"expected_revision", current},
                               {"source", "return 0"},
                               {"edits", Json::array()}});
    ASSERT_FALSE(both);

    auto deleted = f.run("delete", {{"path", "lib/a.luau"}, {"expected_revision", current}});
    ASSERT_TRUE(deleted) << deleted.error().message;
    // A deleted file has no content to identify, so its revision is null.
    EXPECT_EQ((*deleted)["revision"], nullptr);
    EXPECT_EQ((*deleted)["deleted"], true);
    // The three are the create, the first edit and the delete. The unchanged edit and the three
    // refused ones add none, and the reload below makes the fourth.
    EXPECT_EQ(f.refreshes, 3);
    EXPECT_EQ(f.redraws, 3) << "every written change redraws the windows; refusals do not";
    EXPECT_EQ(*f.run("reload", Json::object()), (Json{{"state", "queued"}}));
    EXPECT_EQ(f.refreshes, 4);
}

// A script file that is not UTF-8 text is refused, not answered with altered text beside the
// revision of its real bytes, and edits are never applied to it.
TEST(ScriptsFeature, AScriptThatIsNotUtf8TextIsRefusedByReadAndEdit) {
    FeatureFixture f;
    // In UTF-8 the byte 0xE9 starts a three-byte sequence, but a quote follows it, so the text is
    // invalid.
    const std::string latin1 = "return 'caf\xe9'\n";
    f.library.write("latin1.luau", latin1);
    // The expected revision is the hash of the file's real bytes. The edit is therefore not stale,
    // and the refusal can only come from the encoding.
    const Json edit{{"path", "latin1.luau"},
                    {"expected_revision", sha256_hex(testing::bytes(latin1))},
                    {"edits", Json::array({{{"old_text", "return"}, {"new_text", "return 1,"}}})}};
    for (const auto& [operation, arguments] :
         {std::pair<std::string, Json>{"read", {{"path", "latin1.luau"}}}, {"edit", edit}}) {
        auto refused = f.run(operation, arguments);
        ASSERT_FALSE(refused) << operation;
        EXPECT_EQ(refused.error().code, ErrorCode::unavailable) << operation;
        EXPECT_EQ(refused.error().message, "stream did not contain valid UTF-8") << operation;
    }
    EXPECT_EQ(f.library.read("latin1.luau"), latin1);
    EXPECT_EQ(f.refreshes, 0);
    // A refused edit must not leave an entry either, or a later undo would try to revert a change
    // that never happened.
    EXPECT_TRUE(f.history->inspect()["entries"].empty());
}

// The assistant's creates, edits and deletes are its history: each is undone and redone in the
// library, newest first.
TEST(ScriptsFeature, CreatesEditsAndDeletesAreUndoneAndRedone) {
    FeatureFixture f;
    auto created = f.run("create", {{"path", "a.luau"}, {"source", "return 1\n"}});
    ASSERT_TRUE(created) << created.error().message;
    // Each change names the revision that the change before it returned, so the three form one
    // chain on the same file.
    auto edited = f.run("edit", {{"path", "a.luau"},
                                 {"expected_revision", (*created)["revision"]},
                                 {"source", "return 2\n"}});
    ASSERT_TRUE(edited) << edited.error().message;
    auto deleted =
        f.run("delete", {{"path", "a.luau"}, {"expected_revision", (*edited)["revision"]}});
    ASSERT_TRUE(deleted) << deleted.error().message;
    ASSERT_EQ(f.history->inspect()["entries"].size(), 3U);

    // The argument false undoes and true redoes. An error is folded into an empty optional, so a
    // failed recovery shows up as a mismatch in the comparisons below.
    const auto undo = [&] { return f.history->recover_script(false).value_or(std::nullopt); };
    // Undoing the delete brings back the edited text and undoing the edit brings back the created
    // one. Undoing the create removes the file.
    EXPECT_EQ(undo(), std::optional<std::string>("delete a.luau"));
    EXPECT_EQ(f.library.read("a.luau"), "return 2\n");
    EXPECT_EQ(undo(), std::optional<std::string>("edit a.luau"));
    EXPECT_EQ(f.library.read("a.luau"), "return 1\n");
    EXPECT_EQ(undo(), std::optional<std::string>("create a.luau"));
    EXPECT_FALSE(std::filesystem::exists(f.library.root / "a.luau"));

    // Redo starts with the change that was undone last, which is the create, so the file returns
    // with its first text.
    EXPECT_EQ(f.history->recover_script(true).value_or(std::nullopt),
              std::optional<std::string>("create a.luau"));
    EXPECT_EQ(f.library.read("a.luau"), "return 1\n");
}

// A create, edit or delete waits while an earlier assistant change holds the lane, and holds
// the lane itself until its write is done; a read waits for no change.
TEST(ScriptsFeature, ChangesTakeTheirTurnAmongTheAssistantsChanges) {
    FeatureFixture f;
    f.library.write("b.luau", "return 2\n");
    // Entered before the create starts, so this ticket stands ahead of it in the lane.
    const std::uint64_t earlier = f.lane->enter();
    std::optional<Outcome> created;
    // Outside the coroutine: GCC 12 mishandles temporaries inside co_await.
    Task<Outcome> create = f.feature.run_background(
        "create", Json{{"path", "a.luau"}, {"source", "return 1\n"}}, Uuid::random_v4(), nullptr);
    asio::co_spawn(
        f.io, [&]() -> Task<void> { created = co_await std::move(create); }, asio::detached);
    // Time enough for the create to write its file if it did not wait its turn.
    f.io.run_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(created.has_value());
    EXPECT_FALSE(std::filesystem::exists(f.library.root / "a.luau"));

    // The read finishes while the create is still queued on the same context, which shows that
    // reads don't enter the lane.
    auto read = f.run("read", {{"path", "b.luau"}});
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ((*read)["source"], "return 2\n");
    EXPECT_FALSE(created.has_value());

    f.lane->leave(earlier);
    run_until(f.io, [&] { return created.has_value(); });
    ASSERT_TRUE(created.has_value());
    ASSERT_TRUE(*created) << created->error().message;
    EXPECT_EQ(f.library.read("a.luau"), "return 1\n");
    // A new ticket is granted only after the create has left the lane. The grant may come a little
    // after the result, hence the polling.
    const std::uint64_t later = f.lane->enter();
    run_until(f.io, [&] { return f.lane->granted(later); });
    EXPECT_TRUE(f.lane->granted(later));
}

// A library writer that holds the history's lock while it writes `held.luau`, until released:
// another writer (the user saving in the editor) in the middle of its write.
struct HeldWrite {
    // The returned writer captures this, so the HeldWrite must outlive the history that keeps the
    // writer. Paths other than held.luau go straight to the real writer.
    ScriptWriter writer() {
        return [this, real = library_script_writer()](
                   const std::filesystem::path& root, const std::string& path,
                   const std::optional<std::string>& expected,
                   const std::shared_ptr<const std::string>& source) {
            if (path == "held.luau") {
                // This mutex guards only the two flags. The wait gives it up while blocked, which
                // lets release() take it and set its flag.
                std::unique_lock lock(mutex);
                entered = true;
                moved.notify_all();
                moved.wait(lock, [&] { return released; });
            }
            return real(root, path, expected, source);
        };
    }
    // The flag is tested as well as the signal, so it doesn't matter whether the writer arrives
    // before or after this call.
    void wait_until_entered() {
        std::unique_lock lock(mutex);
        moved.wait(lock, [&] { return entered; });
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        moved.notify_all();
    }

    std::mutex mutex;
    std::condition_variable moved;
    bool entered = false;
    bool released = false;
};

// A change that is switched off, or whose caller stops waiting, while it waits for the history's
// lock writes nothing once it gets the lock: the access and the cancellation are checked again
// under that lock.
TEST(ScriptsFeature, AChangeStoppedWhileItWaitsForTheHistoryWritesNothing) {
    enum class Stop { AccessSwitchedOff, CallerStopsWaiting };
    for (const Stop stop : {Stop::AccessSwitchedOff, Stop::CallerStopsWaiting}) {
        const bool switched_off = stop == Stop::AccessSwitchedOff;
        // Declared before the fixture, so it is destroyed after the history whose writer points to
        // it.
        HeldWrite held;
        FeatureFixture f(held.writer());
        // The save blocks inside the writer until release() is called, so it needs its own thread
        // while the test goes on.
        std::thread saving([&] {
            auto saved = f.history->write_script(f.library.root, "held.luau", std::nullopt,
                                                 std::make_shared<const std::string>("return 0\n"),
                                                 true, "save", recovery_origin_human);
            EXPECT_TRUE(saved) << saved.error().message;
        });
        // The save must be inside its write before the create starts. Otherwise the create could
        // get the history's lock first and finish normally.
        held.wait_until_entered();

        // Declared before the context, because the coroutine running there holds a reference to
        // it.
        std::optional<Outcome> created;
        // The caller gets a context of its own that can be destroyed to drop the waiting
        // coroutine, while the fixture's context stays usable for polling the lane.
        auto io = std::make_unique<asio::io_context>();
        // Outside the coroutine: GCC 12 mishandles temporaries inside co_await.
        Task<Outcome> create =
            f.feature.run_background("create", Json{{"path", "a.luau"}, {"source", "return 1\n"}},
                                     Uuid::random_v4(), nullptr);
        asio::co_spawn(
            *io, [&]() -> Task<void> { created = co_await std::move(create); }, asio::detached);
        // Time for the job to pass its first checks and wait for the history's lock.
        io->run_for(std::chrono::milliseconds(200));
        ASSERT_FALSE(created.has_value()) << "the history's lock is held";
        // The stop has to be in place before the held write is released. In the other order the
        // create could get the lock and write its file before it was stopped.
        if (switched_off) {
            f.tracker->set_assistant_access(false);
        } else {
            io.reset();  // the caller's task is dropped, which cancels the job
        }
        held.release();
        saving.join();

        if (switched_off) {
            // The caller is still waiting in this case, so its context is run until the refusal
            // arrives.
            run_until(*io, [&] { return created.has_value(); });
            ASSERT_TRUE(created.has_value());
            ASSERT_FALSE(*created);
            EXPECT_EQ(created->error().code, ErrorCode::disabled);
            EXPECT_EQ(created->error().message, "Assistant access was disabled.");
        } else {
            // The job keeps its turn among the changes until its thread is done.
            const std::uint64_t later = f.lane->enter();
            // The dropped caller never gets a result, so the lane is the sign that the job is
            // over. Only then does the absence of a.luau prove anything.
            run_until(f.io, [&] { return f.lane->granted(later); });
            EXPECT_TRUE(f.lane->granted(later));
            f.lane->leave(later);
        }
        EXPECT_FALSE(std::filesystem::exists(f.library.root / "a.luau"))
            << (switched_off ? "switched off" : "dropped");
        EXPECT_EQ(f.library.read("held.luau"), "return 0\n");
        // The save went to the history directly and not through the feature, so it asked for no
        // refresh. A count above zero would come from the stopped create.
        EXPECT_EQ(f.refreshes, 0);
        EXPECT_EQ(f.history->inspect()["entries"].size(), 1U) << "only the save is recorded";
    }
}

// A job waits while another holds the library's permit; once the library closes, the waiting
// job and every later one are refused.
TEST(ScriptsFeature, AClosingLibraryRefusesTheWaitingJobAndLaterOnes) {
    FeatureFixture f;
    f.library.write("b.luau", "return 2\n");
    // The test takes a permit itself, so the read has to wait although no other job is running.
    auto held = LibraryJobGate::acquire(f.gate);
    ASSERT_TRUE(held);
    std::optional<Outcome> waiting;
    // Outside the coroutine: GCC 12 mishandles temporaries inside co_await.
    Task<Outcome> read =
        f.feature.run_background("read", Json{{"path", "b.luau"}}, Uuid::random_v4(), nullptr);
    asio::co_spawn(
        f.io, [&]() -> Task<void> { waiting = co_await std::move(read); }, asio::detached);
    f.io.run_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(waiting.has_value()) << "the permit is held";

    // The permit is still held at this point, so what ends the waiting is the closing and not a
    // free permit.
    f.gate->close();
    run_until(f.io, [&] { return waiting.has_value(); });
    ASSERT_TRUE(waiting.has_value());
    ASSERT_FALSE(*waiting);
    EXPECT_EQ(waiting->error().code, ErrorCode::unavailable);
    EXPECT_EQ(waiting->error().message, "Script library is closing.");
    // Giving the permit back does not reopen the library: the jobs below find it free and are
    // refused all the same.
    held.reset();
    for (const char* operation : {"read", "create"}) {
        // c.luau does not exist, yet the read reports the closing library and not a missing file.
        auto later = f.run(operation, {{"path", "c.luau"}, {"source", "return 3\n"}});
        ASSERT_FALSE(later) << operation;
        EXPECT_EQ(later.error().message, "Script library is closing.") << operation;
    }
    EXPECT_FALSE(std::filesystem::exists(f.library.root / "c.luau"));
}

// The worker never reads the library: a validation with a path carries the modules the script
// requires from there, so the real worker resolves its require calls.
TEST(ScriptsFeature, ValidationCarriesTheLibraryModulesTheScriptRequires) {
    FeatureFixture f;
    f.library.write("lib/gain.luau", "return { factor = 2 }\n");
    // Starts from the fixture's context and adds a real worker process. The feature built from it
    // still uses the fixture's library, lane and gate.
    ScriptsFeatureContext context = f.make_context();
    context.analysis =
        AnalysisService::start(f.io.get_executor(), KELVANOR_ANALYSIS_PROGRAM, f.tracker);
    const ScriptsFeature feature(context);
    // "@lib/gain" stands for lib/gain.luau under the library root. The script reads gain.factor
    // only when a sample arrives, but the require call runs as soon as the script is loaded.
    const std::string source =
        "local gain = require(\"@lib/gain\")\n"
        "return { name = \"doubled\", unit = \"m\",\n"
        "  on_sample = function(state, sample, emit)\n"
        "    emit({ timestamp = sample.time, value = gain.factor }) end }\n";
    // A validate request only queues a job and returns its id, so the helper then waits up to ten
    // seconds for the result. Errors from either step come back as JSON too, and the checks can
    // look at "code" in the same way as at "ok".
    const auto validated = [&](Json arguments) -> Json {
        auto queued = testing::run_task(
            f.io,
            feature.run_background("validate", std::move(arguments), Uuid::random_v4(), nullptr));
        if (!queued) {
            return to_json(queued.error());
        }
        const Uuid job = *parse_uuid((*queued)["id"].get<std::string>());
        auto view = testing::run_task(
            f.io, context.analysis->wait_for(job, std::chrono::seconds(10), true));
        return view ? (*view)["result"]["value"] : to_json(view.error());
    };
    const Json with_path = validated({{"source", source}, {"path", "doubled.luau"}});
    EXPECT_EQ(with_path["ok"], true) << with_path.dump();
    EXPECT_EQ(with_path["errors"], Json::array());
    // Without a path nothing is resolved, and the require fails in the worker.
    const Json without_path = validated({{"source", source}});
    EXPECT_EQ(without_path["ok"], false) << without_path.dump();
    // A path that climbs out of the library is an invalid argument, so the answer carries an error
    // code in place of a validation result.
    const Json outside = validated({{"source", source}, {"path", "../doubled.luau"}});
    EXPECT_EQ(outside["code"], "invalid_arguments") << outside.dump();
}

TEST(ScriptsFeature, ListWaitsForPublicationAndValidateNeedsTheWorker) {
    FeatureFixture f;
    // The first null means that no list has been published. Once there is one, it is returned
    // unchanged.
    auto early = f.feature.read_published("list", nullptr, nullptr, Json::object());
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error().message, "Script metadata has not been published yet. Retry shortly.");
    const Json published = {{"scripts", Json::array()}};
    EXPECT_EQ(*f.feature.read_published("list", published, nullptr, Json::object()), published);
    EXPECT_EQ(f.feature.descriptor().operations.size(), 7u);
    // The fixture's context has no analysis service, so a validation is refused at once instead of
    // being queued.
    auto validate = f.run("validate", {{"source", "return 1"}});
    ASSERT_FALSE(validate);
    EXPECT_EQ(validate.error().message, "Analysis worker is unavailable.");
    // An edit has no confirmation text, so asking for one is an error and not an empty prompt.
    auto prompt = f.feature.confirmation_prompt("edit", Json::object());
    ASSERT_FALSE(prompt);
    EXPECT_EQ(prompt.error().message, "Unsupported confirmation.");

    // With the workspace's usage index the delete prompt says where the script is used.
    auto usages = std::make_shared<ScriptUsageCell>();
    ScriptsFeatureContext context = f.make_context();
    context.usages = usages;
    const ScriptsFeature with_usages(context);
    const Json remove = {{"path", "a.luau"}, {"expected_revision", "abc"}};
    // With an empty usage cell the prompt is refused. Nobody is asked to confirm a delete before
    // its usages are known.
    auto preparing = with_usages.confirmation_prompt("delete", remove);
    ASSERT_FALSE(preparing);
    EXPECT_EQ(preparing.error().message, "Script usage metadata is being prepared.");
    auto index = std::make_shared<ScriptUsageIndex>();
    index->workspace_revision = 4;
    usages->publish(index);
    // The request names no workspace revision; the 4 in the text is that of the published index.
    EXPECT_EQ(with_usages.confirmation_prompt("delete", remove).value_or(""),
              "Delete a.luau?\nFile revision: abc\nOpen-workspace revision: 4\n"
              "No usages in the open workspace.\nPlots, widgets and detector configurations are "
              "retained. Saved layouts outside this workspace are not inspected. Session undo can "
              "restore the file.");
    // Comes last because it switches access off for the whole fixture. The file does not exist
    // either, but the answer is about the access.
    f.tracker->set_assistant_access(false);
    auto refused = f.run("read", {{"path", "a.luau"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::disabled);
}

}  // namespace
}  // namespace kelvanor::application
