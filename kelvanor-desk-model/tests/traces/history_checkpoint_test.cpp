#include "kelvanor-desk-model/traces/history_checkpoint.hpp"

#include "support/test_app.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk::traces {
namespace {

struct CountingHistory final : WorkspaceHistoryCheckpoints {
    int commits = 0;
    void commit_pending_checkpoint() override { ++commits; }
};

TEST(HistoryCheckpoint, TheCheckpointIsCommittedLaterAndOnlyWhileTheHistoryExists) {
    kui::TestApp app;
    defer_history_checkpoint(app.app());  // no history yet
    app.run_until_parked();

    auto history = std::make_shared<CountingHistory>();
    set_workspace_history(app.app(), history);
    defer_history_checkpoint(app.app());
    app.run_until_parked();
    EXPECT_EQ(history->commits, 1);

    std::weak_ptr<CountingHistory> gone = history;
    history.reset();
    EXPECT_TRUE(gone.expired()) << "the hook keeps no history alive";
    defer_history_checkpoint(app.app());  // the history is gone: nothing to commit
    app.run_until_parked();
}

}  // namespace
}  // namespace kelvanor::desk::traces
