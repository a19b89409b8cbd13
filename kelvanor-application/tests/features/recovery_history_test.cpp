/*
 * Checks the session's undo and redo history: its limits, the single slot for assistant changes,
 * and the undo of script files. Workspace changes are recorded in two steps, reserving the slot
 * and then finishing with either a new entry or a replay of an old one. Script changes write
 * through a callback, replaced here by a map in memory, so a test can see both the history and the
 * resulting files. The last test uses a second thread to show that the check, the release of the
 * slot and the write cannot be interrupted by a save.
 */
#include "kelvanor-application/features/recovery_history.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <thread>

#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::application {
namespace {

// The size is simply stated and not measured from the payload, so a test can reach the byte budget
// without allocating it. Undo and redo share one payload, since these tests look only at the
// bookkeeping.
RecoveryEntry workspace_entry(std::uint64_t size, std::string label = "workspace select_page") {
    auto payload = std::make_shared<const RecoveryPayload>(WorkspaceRecovery{});
    return RecoveryEntry{.label = std::move(label),
                         .redo = payload,
                         .undo = payload,
                         .id = Uuid::random_v4(),
                         .size = size,
                         .undoable = true};
}

// A change recorded the way the pipeline records it: reserved, then finished with its entry.
std::expected<void, ApplicationError> record(RecoveryHistory& history, RecoveryEntry entry) {
    // value() throws if the slot is still taken, so a change that failed to free it would show at
    // the next call.
    const auto reservation = history.reserve_assistant_change();
    return history.finish_assistant_change(reservation.value(), std::move(entry));
}

// An undo (or redo) of the entry, committed the way the pipeline commits it.
std::expected<void, ApplicationError> replay(RecoveryHistory& history, const Uuid& id, bool redo) {
    const auto reservation = history.reserve_assistant_change();
    return history.finish_assistant_change(reservation.value(), HistoryReplay{id, redo});
}

std::size_t undo_count(const RecoveryHistory& history) {
    return history.inspect()["entries"].size();
}

std::uint64_t charged_bytes(const RecoveryHistory& history) {
    return history.inspect()["recovery_bytes"].get<std::uint64_t>();
}

// A library held in memory, with the revision check of the real one.
ScriptWriter writer_into(std::map<std::string, std::string>& files) {
    // The map is captured by reference and must outlive the history that holds the writer. The
    // tests declare it first for that reason. The folder argument is ignored.
    return [&files](const std::filesystem::path&, const std::string& path,
                    const std::optional<std::string>& revision,
                    const std::shared_ptr<const std::string>& source)
               -> std::expected<ScriptWriteResult, ApplicationError> {
        std::shared_ptr<const std::string> before;
        if (auto found = files.find(path); found != files.end()) {
            before = std::make_shared<const std::string>(found->second);
        }
        // A missing file has no revision, so passing nullopt means that the file must not exist
        // yet: creating "a.luau" twice in that way ends in a conflict.
        const auto actual =
            before ? std::optional(telemetry::to_hex(telemetry::sha256(*before))) : std::nullopt;
        if (actual != revision) {
            return std::unexpected(ApplicationError::make(ErrorCode::conflict, "revision"));
        }
        // A null source stands for deletion, which is how the undo of a creation is carried out.
        if (source) {
            files[path] = *source;
        } else {
            files.erase(path);
        }
        // Reports the text before and after, with null where there was no file, so both directions
        // of the change are described.
        return ScriptWriteResult{path, before, source};
    };
}

TEST(RecoveryHistoryTest, KeepsTheNewestTwoHundredEntriesWithinTheByteBudget) {
    RecoveryHistory history;
    std::vector<Uuid> ids;
    // One more than the limit: the first entry is dropped and 200 entries of 10 bytes remain,
    // charged at 2000.
    for (int i = 0; i < 201; ++i) {
        auto entry = workspace_entry(10);
        ids.push_back(entry.id);
        ASSERT_TRUE(record(history, entry).has_value());
    }
    EXPECT_EQ(undo_count(history), 200u);
    EXPECT_EQ(charged_bytes(history), 2000u);
    EXPECT_EQ(history.inspect()["entries"][0]["id"], ids[1].to_string()) << "the oldest went first";

    // An entry may use the budget to the last byte, at the price of every older one. One byte more
    // is refused, and the refusal leaves the existing entry in place.
    EXPECT_TRUE(record(history, workspace_entry(recovery_byte_budget)).has_value());
    EXPECT_EQ(undo_count(history), 1u) << "a change of the whole budget pushes out the rest";
    EXPECT_EQ(charged_bytes(history), recovery_byte_budget);
    auto too_large = record(history, workspace_entry(recovery_byte_budget + 1));
    ASSERT_FALSE(too_large.has_value());
    EXPECT_EQ(too_large.error().message, "This change exceeds the session recovery budget.");
    EXPECT_EQ(undo_count(history), 1u);
}

TEST(RecoveryHistoryTest, UndoAndRedoMoveTheSameEntryAndANewChangeClearsRedo) {
    RecoveryHistory history;
    const auto first = workspace_entry(7);
    ASSERT_TRUE(record(history, first).has_value());
    // The entry has not been undone, so it is not on the redo side and cannot be redone. After the
    // undo below, the reverse holds.
    EXPECT_EQ(replay(history, first.id, true).error().message,
              "History changed while redo was prepared.");
    ASSERT_TRUE(replay(history, first.id, false).has_value());
    EXPECT_EQ(replay(history, first.id, false).error().message,
              "History changed while undo was prepared.");
    // An undone entry is still charged, because its data is needed for the redo.
    EXPECT_EQ(charged_bytes(history), 7u);

    auto quiet = workspace_entry(3);
    quiet.undoable = false;
    ASSERT_TRUE(record(history, quiet).has_value());
    EXPECT_EQ(history.inspect()["can_redo"], true)
        << "a change that is not undoable leaves redo alone";

    ASSERT_TRUE(replay(history, first.id, true).has_value());
    EXPECT_EQ(history.latest(false)->label, first.label);
    ASSERT_TRUE(replay(history, first.id, false).has_value());
    // An undoable change drops the redo side. The total of 5 shows that the 7 bytes of the dropped
    // entry were given back and that the quiet change of 3 is not charged.
    ASSERT_TRUE(record(history, workspace_entry(5)).has_value());
    EXPECT_EQ(history.inspect()["can_redo"], false);
    EXPECT_EQ(charged_bytes(history), 5u);
}

TEST(RecoveryHistoryTest, OneAssistantChangeAtATimeWhileUserSavesProceed) {
    std::map<std::string, std::string> files;
    RecoveryHistory history(writer_into(files));
    const auto text = std::make_shared<const std::string>("return 1");
    auto reserved = history.reserve_assistant_change();
    ASSERT_TRUE(reserved.has_value());
    // A second reservation is not queued but refused with a delay after which to retry.
    EXPECT_EQ(history.reserve_assistant_change().error().retry_after_ms, 250u);
    EXPECT_EQ(
        history.write_script("/lib", "a.luau", std::nullopt, text, true, "create").error().code,
        ErrorCode::busy);
    EXPECT_TRUE(
        history.write_script("/lib", "user.luau", std::nullopt, text, false, "save").has_value());
    // Gives the slot back without recording a change. The write below would be refused as busy
    // without it.
    history.release_assistant_change(*reserved);

    ASSERT_TRUE(
        history.write_script("/lib", "a.luau", std::nullopt, text, true, "scripts.create a.luau")
            .has_value());
    // Only the new text counts, 8 bytes for "return 1", as no earlier file had to be kept. The
    // save of user.luau adds nothing.
    EXPECT_EQ(charged_bytes(history), text->size());
    auto undone = history.recover_script(false);
    ASSERT_TRUE(undone.has_value()) << undone.error().message;
    EXPECT_EQ(**undone, "scripts.create a.luau");
    EXPECT_FALSE(files.contains("a.luau")) << "undoing a creation deletes the file";
    auto redone = history.recover_script(true);
    ASSERT_TRUE(redone.has_value());
    EXPECT_EQ(files.at("a.luau"), *text);
    // An empty side is not an error: the call succeeds and holds no label.
    EXPECT_FALSE(history.recover_script(true)->has_value()) << "nothing left to redo";

    // Puts a workspace entry on top. recover_script handles script entries only and refuses it
    // instead of reaching past it to an older script change.
    ASSERT_TRUE(record(history, workspace_entry(1)).has_value());
    EXPECT_EQ(history.recover_script(false).error().message,
              "This history entry requires its feature commit adapter.");
}

// An assistant's undo of a script change checks that it may still write, frees its slot and
// writes under one hold of the history's lock: a person's save that arrives meanwhile is neither
// refused for the slot nor the entry undone; it waits and becomes the newest entry after it.
TEST(RecoveryHistoryTest, AnAssistantsScriptUndoChecksFreesItsSlotAndWritesUnderOneLock) {
    std::map<std::string, std::string> files;
    RecoveryHistory history(writer_into(files));
    const auto text = std::make_shared<const std::string>("return 1");
    ASSERT_TRUE(history.write_script("/lib", "a.luau", std::nullopt, text, true, "create a.luau")
                    .has_value());
    const auto reservation = history.reserve_assistant_change();
    ASSERT_TRUE(reservation.has_value());

    // The id passed in must be the one that holds the slot, and a random one does not match.
    EXPECT_EQ(history.recover_script(false, Uuid::random_v4()).error().code, ErrorCode::busy)
        << "another change holds the slot";
    // The check runs before anything is touched, so its refusal leaves the file, the entry and the
    // reservation as they were.
    auto refused = history.recover_script(false, *reservation, [] {
        return std::expected<void, ApplicationError>(std::unexpected(
            ApplicationError::make(ErrorCode::disabled, "Assistant access was disabled.")));
    });
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "Assistant access was disabled.");
    EXPECT_TRUE(files.contains("a.luau"));
    EXPECT_EQ(history.latest(false)->label, "create a.luau");
    EXPECT_EQ(history.reserve_assistant_change().error().code, ErrorCode::busy)
        << "a refused replay leaves its slot to its caller";

    std::promise<std::expected<ScriptWriteResult, ApplicationError>> saved;
    auto save_done = saved.get_future();
    // Declared outside the callback, because the thread has to be joined after recover_script has
    // returned.
    std::thread person;
    auto undone = history.recover_script(false, *reservation, [&] {
        // The save starts while the history's lock is held, so it can only wait. Joining the
        // thread in here would deadlock: the save needs the lock, and the lock is released only
        // after the callback returns.
        person = std::thread([&] {
            saved.set_value(history.write_script("/lib", "b.luau", std::nullopt, text, true,
                                                 "save b.luau", recovery_origin_human));
        });
        // Time enough for a save that need not wait for the lock to finish.
        save_done.wait_for(std::chrono::milliseconds(100));
        return std::expected<void, ApplicationError>();
    });
    person.join();
    ASSERT_TRUE(undone.has_value()) << undone.error().message;
    EXPECT_EQ(**undone, "create a.luau");
    EXPECT_FALSE(files.contains("a.luau"));
    ASSERT_TRUE(save_done.get().has_value()) << "the save waited for the undo, then went ahead";
    EXPECT_EQ(files.at("b.luau"), *text);
    // The save became the newest entry after the undo had finished. Had it come first, the undo
    // would have met "save b.luau" as the latest entry.
    EXPECT_EQ(history.latest(false)->label, "save b.luau");
    // A successful undo frees the slot by itself, so no release_assistant_change is needed.
    EXPECT_TRUE(history.reserve_assistant_change().has_value());
}

}  // namespace
}  // namespace kelvanor::application
