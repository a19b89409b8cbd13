// Recording a chord for a shortcut: refusals, conflicts with the shortcuts active beside it, and
// the chord that is stored.

#include "kelvanor-desk/shortcuts/chord_rules.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk/page/page_actions.hpp"
#include "orsolt-ui/actions/kit_actions.hpp"

namespace kelvanor::desk {
namespace {

using P = ShortcutPlatform;
using I = ShortcutId;

// Flattens the outcome to one string so that a table can state it: "assigned", the refusal's own
// message, or "conflict " and the name of the shortcut that holds the chord. The last std::get
// throws if the outcome is none of the three.
std::string outcome_text(const AssignOutcome& outcome) {
    if (std::holds_alternative<ChordAssigned>(outcome))
        return "assigned";
    if (const auto* refused = std::get_if<ChordRefused>(&outcome))
        return refused->message;
    return "conflict " + std::string(shortcut_id_name(std::get<ChordConflict>(outcome).with));
}

// Every case starts without overrides, so the conflicts come from default chords. The same chord
// can end differently by platform or by shortcut: ctrl-left is reserved on the Mac but a conflict
// elsewhere, and f5 is free for ViewsAddPlot but taken for PagesAdd.
TEST(ChordRules, RefuseOrAcceptTypedChords) {
    struct Case {
        I id;
        std::string_view typed;
        P platform;
        std::string_view expected;
    };
    const std::vector<Case> cases = {
        {I::PagesAdd, "shift", P::other, not_a_key_combination},
        {I::PagesAdd, "ctrl-", P::other, not_a_key_combination},
        {I::PagesAdd, "shift-tab", P::other, moves_keyboard_focus},
        {I::PagesAdd, "ctrl-tab", P::other, "assigned"},
        {I::PagesAdd, "alt-f4", P::other, reserved_by_system},
        {I::PagesAdd, "win-k", P::other, reserved_by_system},
        {I::PagesAdd, "ctrl-left", P::mac, reserved_by_system},
        {I::PagesAdd, "ctrl-left", P::other, "conflict laps.shift_left"},
        {I::PagesAdd, "f", P::other, text_fields_use_key},
        {I::PagesAdd, "shift-f", P::other, text_fields_use_key},
        {I::PagesAdd, "space", P::other, text_fields_use_key},
        {I::GeneralUndo, "\u00e4", P::other, text_fields_use_key},  // one letter, two bytes
        {I::PagesAdd, "shift-\u00e9", P::other, text_fields_use_key},
        {I::PagesAdd, "ctrl-\u00e4", P::other, "assigned"},
        {I::ViewsExpand, "f", P::other, text_fields_use_key},  // its own chord, refused first
        {I::ViewsAddPlot, "f5", P::other, "assigned"},
        {I::PagesAdd, "f5", P::other, "conflict math_editor.run_preview"},
        {I::PagesAdd, "ctrl-t", P::other, "assigned"},
        {I::ViewsAddPlot, "ctrl-o", P::other, "conflict general.load_data"},
        {I::PagesAdd, "ctrl-a", P::other, text_fields_use_key},  // the text field's Select All
        {I::MathEditorSave, "alt-up", P::other, "assigned"},     // never beside the root's laps
        {I::PagesAdd, "cmd-q", P::mac, "conflict application.quit"},
    };
    // Bindings that are not shortcuts are passed in by the caller; the chord of this one is tried
    // in the ctrl-a case.
    const std::vector<kui::KeyBinding> text_field = {
        kui::key_binding("ctrl-a", orsolt::ui::input::SelectAll{}, "Input")};
    for (const Case& c : cases) {
        ShortcutOverrides overrides;
        const auto outcome =
            assign_shortcut_chord(overrides, c.platform, c.id, c.typed, false, text_field);
        EXPECT_EQ(outcome_text(outcome), c.expected) << c.typed;
        // Replacing was not asked for (the false argument), so a refusal or a conflict must leave
        // the overrides as they were.
        if (!std::holds_alternative<ChordAssigned>(outcome)) {
            EXPECT_EQ(overrides, ShortcutOverrides{}) << c.typed << " changed nothing";
        }
    }
}

// With the replace argument true, a conflict is settled by taking the chord away from its holder.
TEST(ChordRules, ReplacingTakesTheChordFromTheOtherShortcut) {
    ShortcutOverrides overrides;
    EXPECT_EQ(outcome_text(
                  assign_shortcut_chord(overrides, P::other, I::ViewsAddPlot, "ctrl-o", true, {})),
              "assigned");
    const auto& load = shortcut_definition(I::GeneralLoadData);
    // The default ctrl-o is gone from the load shortcut, which is left with no chord at all.
    EXPECT_EQ(effective_chords(overrides, load, P::other), std::vector<std::string>{});
    EXPECT_EQ(effective_chords(overrides, shortcut_definition(I::ViewsAddPlot), P::other),
              std::vector<std::string>{"ctrl-o"});

    // Redo has two default chords, ctrl-shift-z and ctrl-y. Losing ctrl-y means that the remaining
    // one has to be written out, because without an override both defaults would apply again.
    ShortcutOverrides redo_taken;
    EXPECT_EQ(
        outcome_text(assign_shortcut_chord(redo_taken, P::other, I::PagesAdd, "ctrl-y", true, {})),
        "assigned");
    EXPECT_EQ(redo_taken.other.at("general.redo"), "ctrl-shift-z")
        << "redo keeps its primary chord, stored as its override";

    // Replacing has a limit: here the same argument still ends in a conflict.
    ShortcutOverrides quit;
    EXPECT_EQ(outcome_text(assign_shortcut_chord(quit, P::mac, I::PagesAdd, "cmd-q", true, {})),
              "conflict application.quit")
        << "an application shortcut keeps its chord";
}

TEST(ChordRules, StoreTheCanonicalTextAndKeepAnUnchangedChordAsItIs) {
    ShortcutOverrides overrides;
    // Modifiers are stored in a fixed order whatever order was typed, and super becomes cmd on the
    // Mac: shift-ctrl-k is kept as ctrl-shift-k, super-alt-k as alt-cmd-k. Each platform has its
    // own map, so the two assignments do not touch each other.
    ASSERT_EQ(outcome_text(assign_shortcut_chord(overrides, P::other, I::PagesAdd, "shift-ctrl-k",
                                                 false, {})),
              "assigned");
    EXPECT_EQ(overrides.other.at("pages.add"), "ctrl-shift-k");
    ASSERT_EQ(outcome_text(
                  assign_shortcut_chord(overrides, P::mac, I::PagesAdd, "super-alt-k", false, {})),
              "assigned");
    EXPECT_EQ(overrides.mac.at("pages.add"), "alt-cmd-k");
    // Typing the chord a shortcut already has is no conflict with itself, and it must leave both
    // maps equal to this copy.
    const ShortcutOverrides before = overrides;
    EXPECT_EQ(outcome_text(assign_shortcut_chord(overrides, P::other, I::PagesAdd, "ctrl-shift-k",
                                                 false, {})),
              "assigned");
    EXPECT_EQ(overrides, before);
}

TEST(ChordRules, ContextsOverlapOnlyWhereAStackHoldsBoth) {
    const auto stacks = representative_context_stacks();
    // Asserted before the stacks are indexed below.
    ASSERT_EQ(stacks.size(), 12U);
    // Two shortcuts can meet only if a single stack satisfies both contexts; each holding in a
    // different stack is not enough.
    auto overlap = [&](I a, I b) {
        for (const ContextStack& stack : stacks)
            if (context_holds(shortcut_definition(a).context, stack) &&
                context_holds(shortcut_definition(b).context, stack))
                return true;
        return false;
    };
    EXPECT_TRUE(overlap(I::ViewsRestore, I::PagesCancelRename));
    EXPECT_TRUE(overlap(I::ViewsAddPlot, I::GeneralLoadData));
    EXPECT_FALSE(overlap(I::MathEditorSave, I::LapsHighlightNext));
    EXPECT_TRUE(context_holds(std::string("kelvanor-root && !Input"), stacks[4]));
    // An expression that breaks off after its operator holds nowhere; the call answers false.
    EXPECT_FALSE(context_holds(std::string("kelvanor-root &&"), stacks[0]));
    EXPECT_TRUE(is_text_field_binding("Input"));
    EXPECT_FALSE(is_text_field_binding("kelvanor-root"));
    // Each shortcut must hold in at least one stack that contains a text field. A new shortcut or
    // a changed stack that breaks this is named in the failure.
    for (const ShortcutDefinition& definition : shortcut_table()) {
        bool in_text_field = false;
        for (const ContextStack& stack : stacks)
            for (const auto& context : stack)
                in_text_field |=
                    context.view() == "Input" && context_holds(definition.context, stack);
        EXPECT_TRUE(in_text_field) << shortcut_id_name(definition.id);
    }
}

}  // namespace
}  // namespace kelvanor::desk
