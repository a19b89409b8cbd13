/*
 * Checks how a settings target carries preferences from an editor to their owner, using small
 * fakes that count the calls they get. Applying compares the two sides by content; on a difference
 * the history commits its pending checkpoint and the owner takes over the editor's shared object.
 * Publishing straight to an owner is tested apart from that.
 */
#include "kelvanor-application/settings/lap_details_settings_target.hpp"

#include <gtest/gtest.h>

namespace kelvanor::application {
namespace {

// Each call makes a separate object, so two calls with equal arguments give equal content behind
// different pointers.
SharedLapDetailsPreferences preferences(std::vector<Json> metrics,
                                        std::optional<LapDetailsSort> sort) {
    return std::make_shared<const LapDetailsPreferenceData>(
        LapDetailsPreferenceData{std::move(metrics), std::move(sort)});
}

class Owner : public LapDetailsOwner {
  public:
    SharedLapDetailsPreferences preferences() const override { return value; }
    std::uint64_t entity_id() const override { return 42; }
    void set_preferences(SharedLapDetailsPreferences p) override {
        value = std::move(p);
        ++updates;
    }
    void schedule_refresh() override { ++refreshes; }
    SharedLapDetailsPreferences value;
    int updates = 0;
    int refreshes = 0;
};

// close_now counts even when the editor is already closed, so the target itself has to look at
// is_open before calling it.
class Editor : public LapDetailsEditor {
  public:
    SharedLapDetailsPreferences preferences() const override { return value; }
    bool is_open() const override { return open; }
    void close_now() override {
        open = false;
        ++closings;
    }
    SharedLapDetailsPreferences value;
    bool open = true;
    int closings = 0;
};

class History : public WorkspaceHistory {
  public:
    void commit_pending_checkpoint() override { ++commits; }
    int commits = 0;
};

TEST(LapDetailsSettingsTarget, ApplyCommitsOnlyAChange) {
    auto owner = std::make_shared<Owner>();
    auto editor = std::make_shared<Editor>();
    auto history = std::make_shared<History>();
    owner->value = preferences({Json("lap_time")}, LapDetailsSort{"lap_time", false});
    editor->value = preferences({Json("lap_time")}, LapDetailsSort{"lap_time", false});
    LapDetailsSettingsTarget target(owner, editor, history);
    EXPECT_EQ(target.title(), "Lap details");
    EXPECT_EQ(target.aspect_ratio(), 4.0f);
    EXPECT_TRUE(target.flag());
    EXPECT_EQ(target.owner_entity(), 42u);
    EXPECT_FALSE(target.identity().is_nil());

    // Both sides hold equal content in different objects, so a comparison of pointers would
    // wrongly count this as a change.
    target.apply();
    EXPECT_EQ(history->commits, 0);
    EXPECT_EQ(owner->updates, 0);

    // Only the flag of the sort differs, which is enough for a commit.
    editor->value = preferences({Json("lap_time")}, LapDetailsSort{"lap_time", true});
    target.apply();
    EXPECT_EQ(history->commits, 1);
    EXPECT_EQ(owner->updates, 1);
    EXPECT_EQ(owner->value, editor->value);  // the same shared value

    // A target may have no history: applying still updates the owner, taking updates from 1 to 2.
    LapDetailsSettingsTarget without_history(owner, editor, nullptr);
    editor->value = preferences({}, std::nullopt);
    without_history.apply();
    EXPECT_EQ(owner->updates, 2);
}

TEST(LapDetailsSettingsTarget, ClosingAClosedEditorDoesNothing) {
    auto owner = std::make_shared<Owner>();
    auto editor = std::make_shared<Editor>();
    LapDetailsSettingsTarget target(owner, editor, nullptr);
    target.close();
    target.close();
    EXPECT_EQ(editor->closings, 1);
}

TEST(LapDetailsSettingsTarget, PublishingWithoutColumnsKeepsTheSort) {
    Owner owner;
    // The sort names a column that is not in the empty list, and it is kept all the same. The
    // owner receives an object with no metrics, not a null pointer.
    publish_lap_details_preferences(owner, {}, LapDetailsSort{"best", true});
    ASSERT_TRUE(owner.value);
    EXPECT_TRUE(owner.value->metrics.empty());
    EXPECT_EQ(owner.value->sort, (LapDetailsSort{"best", true}));
    EXPECT_EQ(owner.refreshes, 1);
}

}  // namespace
}  // namespace kelvanor::application
