/*
 * Drives an EditHistory with made-up insertions and a clock that the tests advance by hand, then
 * checks what undo and redo return and what is left on the two stacks. A push stamps a change with
 * a version, and neighbouring entries of one version form the group that a single undo moves from
 * undos to redos. The fixture holds the history and its clock together, so the pauses passed to
 * type decide where groups split. Some tests write the stacks or versions directly to set up
 * states that typing alone would not give.
 */
#include "orsolt-ui/history/edit_history.hpp"

#include "support/test_app.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace orsolt::ui {
namespace {

using std::chrono::milliseconds;

// A pure insertion: the old range is empty and the new one covers the text, so typed(1, "b")
// replaces {1, 1} with {1, 2}.
EditChange typed(std::size_t at, const char* text) {
    std::string t(text);
    return {.old_text = "", .new_text = t, .old_range = {at, at}, .new_range = {at, at + t.size()}};
}

// A history as the text input makes it: grouped within one second.
struct History : ::testing::Test {
    kui::Instant now{std::chrono::hours(1)};
    EditHistory h{now};
    void SetUp() override { h.group_interval = std::chrono::seconds(1); }
    // The clock moves before the push, so the pause is the gap between the previous change and
    // this one.
    void type(std::size_t at, const char* text, milliseconds pause) {
        now += pause;
        h.push(typed(at, text), now);
    }
};

// First to last is 3600 ms, well over the interval: the gap is measured from the previous change,
// not from the start of the group.
TEST_F(History, FiveQuickKeystrokesUndoAsOneGroupNewestFirst) {
    for (std::size_t i = 0; i < 5; ++i)
        type(i, "x", milliseconds(900));
    ASSERT_EQ(h.undos.size(), 5u);
    auto group = h.undo();
    ASSERT_TRUE(group);
    ASSERT_EQ(group->size(), 5u);
    EXPECT_EQ((*group)[0].new_range.start, 4u);
    EXPECT_EQ((*group)[4].new_range.start, 0u);
    EXPECT_TRUE(h.undos.empty());
    EXPECT_EQ(h.redos.size(), 5u);
    EXPECT_FALSE(h.undo());
}

TEST_F(History, APauseLongerThanTheIntervalStartsAGroupAndExactlyTheIntervalDoesNot) {
    struct Case {
        milliseconds pause;
        bool new_group;
    };
    for (Case c : {Case{milliseconds(999), false}, Case{milliseconds(1000), false},
                   Case{milliseconds(1001), true}}) {
        EditHistory fresh(now);
        // Assigning a whole history also replaces its settings, hence the interval is set again
        // after it.
        h = fresh;
        h.group_interval = std::chrono::seconds(1);
        type(0, "a", milliseconds(5000));
        type(1, "b", c.pause);
        EXPECT_EQ(h.undos[1].version != h.undos[0].version, c.new_group) << c.pause.count();
    }
}

TEST_F(History, WithoutAnIntervalEveryChangeIsItsOwnGroup) {
    h.group_interval.reset();
    type(0, "a", milliseconds(1));
    type(1, "b", milliseconds(1));
    EXPECT_EQ(h.undo()->size(), 1u);
}

// "c" comes 900 ms after "b" but 5900 ms after "a", so it joins the group only because the forced
// "b" moved the clock.
TEST_F(History, GroupingWithPreviousNeverStartsAVersionAndStillMovesTheClock) {
    type(0, "a", milliseconds(0));
    h.group_with_previous = true;
    type(1, "b", milliseconds(5000));
    h.group_with_previous = false;
    type(2, "c", milliseconds(900));
    EXPECT_EQ(h.undo()->size(), 3u);
}

// The starts run from 0 to 1000; the 1001st push drops the entry at 0, which leaves 1 in front.
TEST_F(History, TheOldestChangeLeavesWhenTheStackIsFull) {
    for (std::size_t i = 0; i < 1001; ++i)
        type(i, "x", milliseconds(2000));
    EXPECT_EQ(h.undos.size(), 1000u);
    EXPECT_EQ(h.undos.front().new_range.start, 1u);
}

// The push of "z" leaves the redo stack alone, so redo puts "a" and "b" back above it, making
// three entries.
TEST_F(History, RedoSurvivesANewEditAndReappliesOldestFirst) {
    type(0, "a", milliseconds(0));
    type(1, "b", milliseconds(10));
    h.undo();
    type(0, "z", milliseconds(5000));
    auto group = h.redo();
    ASSERT_TRUE(group);
    ASSERT_EQ(group->size(), 2u);
    EXPECT_EQ((*group)[0].new_text, "a");
    EXPECT_EQ((*group)[1].new_text, "b");
    EXPECT_EQ(h.undos.size(), 3u);
    EXPECT_FALSE(h.redo());
}

// "a" and "c" share version 1, yet "b" between them keeps them apart.
TEST_F(History, AGroupEndsAtTheFirstEntryOfAnotherVersion) {
    h.undos = {typed(0, "a"), typed(1, "b"), typed(2, "c")};
    h.undos[0].version = 1;
    h.undos[1].version = 2;
    h.undos[2].version = 1;
    auto group = h.undo();
    ASSERT_EQ(group->size(), 1u);
    EXPECT_EQ((*group)[0].new_text, "c");
    EXPECT_EQ(h.undos.size(), 2u);
    EXPECT_EQ(h.undo()->front().new_text, "b");
    EXPECT_EQ(h.undo()->front().new_text, "a");
}

// With the unique flag a change recorded again leaves one entry, the new one on top, also when
// its earlier record waits on the redo stack or belongs to another group; without it both stay.
TEST_F(History, AUniqueHistoryKeepsOnlyTheNewestRecordOfAChange) {
    for (const bool unique : {false, true}) {
        h = EditHistory(now);
        h.group_interval = std::chrono::seconds(1);
        h.unique = unique;
        type(0, "a", milliseconds(0));
        type(1, "b", milliseconds(5000));
        // Stands for a change undone earlier.
        h.redos.push_back(typed(2, "c"));
        type(0, "a", milliseconds(5000));
        type(2, "c", milliseconds(10));
        std::vector<std::string> undone;
        for (const EditChange& c : h.undos)
            undone.push_back(c.new_text);
        EXPECT_EQ(undone, unique ? (std::vector<std::string>{"b", "a", "c"})
                                 : (std::vector<std::string>{"a", "b", "a", "c"}))
            << unique;
        EXPECT_EQ(h.redos.empty(), unique) << unique;
        EXPECT_EQ(h.undos.back().version, h.undos[h.undos.size() - 2].version)
            << "the new record is stamped with the current group";
    }
}

// The version stays at 0 too: an ignored change opens no group.
TEST_F(History, IgnoredChangesAreNotRecorded) {
    h.ignore = true;
    type(0, "a", milliseconds(0));
    EXPECT_TRUE(h.undos.empty());
    EXPECT_EQ(h.version, 0u);
}

TEST(HistoryReset, AnEmptyHistoryKeepsItsSettingsAndAFullOneStartsOverUngrouped) {
    kui::TestApp t;
    EditHistory h(t.app().clock().now());
    h.group_interval = std::chrono::seconds(1);
    h.reset(t.app());
    EXPECT_TRUE(h.group_interval);

    h.push(typed(0, "a"), t.app().clock().now());
    h.redos.push_back(typed(5, "q"));
    h.reset(t.app());
    t.run_until_parked();
    EXPECT_TRUE(h.undos.empty());
    EXPECT_TRUE(h.redos.empty());
    EXPECT_FALSE(h.group_interval);
    // Both pushes carry the same clock time, yet undo takes one, since the second reset cleared
    // the interval.
    h.push(typed(0, "a"), t.app().clock().now());
    h.push(typed(1, "b"), t.app().clock().now());
    EXPECT_EQ(h.undo()->size(), 1u);
}

}  // namespace
}  // namespace orsolt::ui
