#include "kelvanor-application/features/recovery_history.hpp"

#include <gtest/gtest.h>

#include <map>

#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::application {
namespace {

RecoveryEntry workspace_entry(std::uint64_t size, std::string label = "workspace select_page") {
    auto payload = std::make_shared<const RecoveryPayload>(WorkspaceRecovery{});
    return RecoveryEntry{.label = std::move(label),
                         .redo = payload,
                         .undo = payload,
                         .id = Uuid::random_v4(),
                         .size = size,
                         .undoable = true};
}

TEST(RecoveryHistoryTest, KeepsTheNewestTwoHundredEntriesWithinTheByteBudget) {
    RecoveryHistory history;
    std::vector<Uuid> ids;
    for (int i = 0; i < 201; ++i) {
        auto entry = workspace_entry(10);
        ids.push_back(entry.id);
        ASSERT_TRUE(history.record(entry).has_value());
    }
    EXPECT_EQ(history.undo_count(), 200u);
    EXPECT_EQ(history.charged_bytes(), 2000u);
    EXPECT_EQ(history.summary()[0]["id"], ids[1].to_string()) << "the oldest went first";

    EXPECT_TRUE(history.record(workspace_entry(recovery_byte_budget)).has_value());
    EXPECT_EQ(history.undo_count(), 1u) << "a change of the whole budget pushes out the rest";
    EXPECT_EQ(history.charged_bytes(), recovery_byte_budget);
    auto too_large = history.record(workspace_entry(recovery_byte_budget + 1));
    ASSERT_FALSE(too_large.has_value());
    EXPECT_EQ(too_large.error().message, "This change exceeds the session recovery budget.");
    EXPECT_EQ(history.undo_count(), 1u);
}

TEST(RecoveryHistoryTest, UndoAndRedoMoveTheSameEntryAndANewChangeClearsRedo) {
    RecoveryHistory history;
    const auto first = workspace_entry(7);
    ASSERT_TRUE(history.record(first).has_value());
    EXPECT_EQ(history.commit_redo(first.id).error().message,
              "History changed while redo was prepared.");
    ASSERT_TRUE(history.commit_undo(first.id).has_value());
    EXPECT_EQ(history.commit_undo(first.id).error().message,
              "History changed while undo was prepared.");
    EXPECT_EQ(history.charged_bytes(), 7u);

    auto quiet = workspace_entry(3);
    quiet.undoable = false;
    ASSERT_TRUE(history.record(quiet).has_value());
    EXPECT_EQ(history.redo_count(), 1u) << "a change that is not undoable leaves redo alone";

    ASSERT_TRUE(history.commit_redo(first.id).has_value());
    EXPECT_EQ(history.latest(false)->label, first.label);
    ASSERT_TRUE(history.commit_undo(first.id).has_value());
    ASSERT_TRUE(history.record(workspace_entry(5)).has_value());
    EXPECT_EQ(history.redo_count(), 0u);
    EXPECT_EQ(history.charged_bytes(), 5u);
}

TEST(RecoveryHistoryTest, OneAssistantChangeAtATimeWhileUserSavesProceed) {
    std::map<std::string, std::string> files;
    RecoveryHistory history([&](const std::filesystem::path&, const std::string& path,
                                const std::optional<std::string>& revision,
                                const std::shared_ptr<const std::string>& source)
                                -> std::expected<ScriptWriteResult, ApplicationError> {
        std::shared_ptr<const std::string> before;
        if (auto found = files.find(path); found != files.end()) {
            before = std::make_shared<const std::string>(found->second);
        }
        const auto actual =
            before ? std::optional(telemetry::to_hex(telemetry::sha256(*before))) : std::nullopt;
        if (actual != revision) {
            return std::unexpected(ApplicationError::make(ErrorCode::conflict, "revision"));
        }
        if (source) {
            files[path] = *source;
        } else {
            files.erase(path);
        }
        return ScriptWriteResult{path, before, source};
    });
    const auto text = std::make_shared<const std::string>("return 1");
    auto reserved = history.reserve_assistant_change();
    ASSERT_TRUE(reserved.has_value());
    EXPECT_EQ(history.reserve_assistant_change().error().retry_after_ms, 250u);
    EXPECT_EQ(
        history.write_script("/lib", "a.luau", std::nullopt, text, true, "create").error().code,
        ErrorCode::busy);
    EXPECT_TRUE(
        history.write_script("/lib", "user.luau", std::nullopt, text, false, "save").has_value());
    history.release_assistant_change(*reserved);

    ASSERT_TRUE(
        history.write_script("/lib", "a.luau", std::nullopt, text, true, "scripts.create a.luau")
            .has_value());
    EXPECT_EQ(history.charged_bytes(), text->size());
    auto undone = history.recover_script(false);
    ASSERT_TRUE(undone.has_value()) << undone.error().message;
    EXPECT_EQ(**undone, "scripts.create a.luau");
    EXPECT_FALSE(files.contains("a.luau")) << "undoing a creation deletes the file";
    auto redone = history.recover_script(true);
    ASSERT_TRUE(redone.has_value());
    EXPECT_EQ(files.at("a.luau"), *text);
    EXPECT_FALSE(history.recover_script(true)->has_value()) << "nothing left to redo";

    ASSERT_TRUE(history.record(workspace_entry(1)).has_value());
    EXPECT_EQ(history.recover_script(false).error().message,
              "This history entry requires its feature commit adapter.");
}

}  // namespace
}  // namespace kelvanor::application
