/*
 * Decides whether a typed chord may become the key of a shortcut, and records it in the caller's
 * override table when it may. assign_shortcut_chord parses and normalizes the text, then runs its
 * checks in a fixed order, and a refusal or an unresolved conflict returns before the table is
 * changed. Questions about where a shortcut is active are answered by trying its context on a
 * fixed list of sample context stacks, not by analysing the predicate text. The process-wide table
 * and the keymap are not touched here, so the caller has to store the result.
 */
#include "kelvanor-desk/shortcuts/chord_rules.hpp"

#include "kelvanor-desk-model/util/ascii_lower.hpp"

#include <algorithm>
#include <array>

#include "orsolt-ui/input/utf_text.hpp"
#include "ui-framework/key_context_predicate.hpp"

namespace kelvanor::desk {
namespace {

// Lower case, because normalize_chord lowers the key before it looks here.
constexpr std::array<std::string_view, 11> modifier_words = {
    "fn",    "alt",     "cmd",      "win",      "ctrl",    "shift",
    "super", "control", "platform", "function", "capslock"};
constexpr std::array<std::string_view, 14> mac_reserved = {
    "cmd-tab",        "shift-cmd-tab", "cmd-space",   "ctrl-space",  "cmd-`",
    "alt-cmd-escape", "shift-cmd-3",   "shift-cmd-4", "shift-cmd-5", "ctrl-cmd-q",
    "ctrl-left",      "ctrl-right",    "ctrl-up",     "ctrl-down"};
constexpr std::array<std::string_view, 7> other_reserved = {
    "alt-tab",     "alt-shift-tab",     "alt-f4",         "alt-space",
    "ctrl-escape", "ctrl-shift-escape", "ctrl-alt-delete"};
constexpr std::string_view input_context = "Input";

// Shift is left out on purpose of this test: shift with a letter still types a character, so it
// must count as plain typing.
bool command_modifier(const kui::Modifiers& m) {
    return m.control || m.alt || m.platform;
}

// A key that types one character: counted in characters, so that a letter such as "ä", two bytes
// long, is one as much as "a" is.
bool is_one_character(std::string_view key) {
    return orsolt::ui::decode_utf8(key).size() == 1;
}

// On `other` a chord with the platform modifier is refused before the list is read, which is why
// that list holds no such chords. On mac the same modifier is cmd, and only the listed chords are
// refused.
bool is_reserved(const kui::Keystroke& keystroke, ShortcutPlatform platform) {
    if (platform == ShortcutPlatform::other && keystroke.modifiers.platform)
        return true;
    auto equals = [&](std::string_view chord) {
        return chord_equals(std::string(chord), keystroke);
    };
    return platform == ShortcutPlatform::mac
               ? std::any_of(mac_reserved.begin(), mac_reserved.end(), equals)
               : std::any_of(other_reserved.begin(), other_reserved.end(), equals);
}

bool contains_input(const ContextStack& stack) {
    return std::any_of(stack.begin(), stack.end(),
                       [](const kui::SharedString& c) { return c.view() == input_context; });
}

// A shortcut without a context holds on every stack, so it counts as able to fire in a text field.
bool can_fire_in_text_field(const ShortcutDefinition& definition) {
    for (const ContextStack& stack : representative_context_stacks())
        if (contains_input(stack) && context_holds(definition.context, stack))
            return true;
    return false;
}

// A binding of another action that a text field answers with the same keys and modifiers.
bool text_field_takes(const kui::Keystroke& keystroke, const ShortcutDefinition& definition,
                      const std::vector<kui::KeyBinding>& other_bindings) {
    return std::any_of(other_bindings.begin(), other_bindings.end(), [&](const auto& binding) {
        // A binding of the same action is no obstacle: the key would do the same thing in the text
        // field.
        if (!binding.keystroke.matches(keystroke) || binding.action->equals(*definition.action))
            return false;
        // The predicate decides when there is one, and the plain context is read only without it.
        // A binding with neither is not counted as a text field's.
        if (binding.predicate)
            return is_text_field_binding(binding.predicate->text());
        return binding.context && is_text_field_binding(binding.context->str());
    });
}

std::optional<ChordRefused> text_field_refusal(const kui::Keystroke& keystroke,
                                               const ShortcutDefinition& definition,
                                               const std::vector<kui::KeyBinding>& others) {
    if (!can_fire_in_text_field(definition))
        return std::nullopt;
    // "space" is tested by name because the key is spelled as a word, which is five characters
    // long. So "shift-a" and "space" are refused for a shortcut that can fire in a text field,
    // while "ctrl-a" is refused only if another binding takes it there.
    const bool plain_character = !command_modifier(keystroke.modifiers) &&
                                 (is_one_character(keystroke.key) || keystroke.key == "space");
    if (plain_character || text_field_takes(keystroke, definition, others))
        return ChordRefused{std::string(text_fields_use_key)};
    return std::nullopt;
}

// Two shortcuts may share a chord if no sample stack satisfies both contexts, as with "page-name"
// and "math-channel-editor".
bool overlap(const ShortcutDefinition& a, const ShortcutDefinition& b) {
    for (const ContextStack& stack : representative_context_stacks())
        if (context_holds(a.context, stack) && context_holds(b.context, stack))
            return true;
    return false;
}

// The first other shortcut active beside `definition` that already has the chord.
const ShortcutDefinition* conflicting(const ShortcutOverrides& overrides,
                                      const ShortcutDefinition& definition,
                                      const kui::Keystroke& keystroke, ShortcutPlatform platform) {
    for (const ShortcutDefinition& other : shortcut_table()) {
        if (other.id == definition.id || !overlap(definition, other))
            continue;
        // All effective chords are compared, not just the primary one: on `other`, "ctrl-y"
        // conflicts with Redo although Redo's first default is "ctrl-shift-z".
        for (const std::string& chord : effective_chords(overrides, other, platform))
            if (chord_equals(chord, keystroke))
                return &other;
    }
    return nullptr;
}

// Takes the chord from the other shortcut: it keeps its primary chord, or loses its only one.
void take_chord_from(ShortcutOverrides& overrides, const ShortcutDefinition& other,
                     const kui::Keystroke& keystroke, ShortcutPlatform platform) {
    auto primary = effective_primary_chord(overrides, other, platform);
    // When the chord taken is a secondary default, the primary is written as an override, because
    // an entry in the map replaces the whole default list. Taking "ctrl-y" from Redo stores
    // "ctrl-shift-z". The map is written directly since set_shortcut_override would erase an entry
    // equal to the first default, and "ctrl-y" would be effective again.
    if (chord_equals(primary, keystroke))
        set_shortcut_override(overrides, platform, other, std::nullopt);
    else
        overrides.of(platform)[std::string(shortcut_id_name(other.id))] = std::move(primary);
}

}  // namespace

// Writes the modifiers in one fixed order, so equal chords get equal text: control, shift and the
// key "K" give "ctrl-shift-k". A modifier pressed alone arrives as the key itself and yields
// nothing.
std::optional<std::string> normalize_chord(const kui::Keystroke& keystroke,
                                           ShortcutPlatform platform) {
    const std::string key = ascii_lower(keystroke.key);
    if (std::find(modifier_words.begin(), modifier_words.end(), key) != modifier_words.end())
        return std::nullopt;
    const kui::Modifiers& m = keystroke.modifiers;
    std::string text;
    if (m.control)
        text += "ctrl-";
    if (m.alt)
        text += "alt-";
    if (m.shift)
        text += "shift-";
    if (m.platform)
        text += platform == ShortcutPlatform::mac ? "cmd-" : "win-";
    text += key;
    // Returned text is known to parse; assign_shortcut_chord dereferences a second parse of it
    // without a check.
    if (!kui::Keystroke::parse(text))
        return std::nullopt;
    return text;
}

// A missing or unparsable chord equals nothing. The key_char has to agree as well, so pass a
// keystroke parsed from canonical text, as the callers here do.
bool chord_equals(const std::optional<std::string>& chord, const kui::Keystroke& keystroke) {
    if (!chord)
        return false;
    auto parsed = kui::Keystroke::parse(*chord);
    return parsed && parsed->matches(keystroke) && parsed->key_char == keystroke.key_char;
}

// The overlap and text field rules know only these stacks. A shortcut confined to a context that
// appears in none of them would seem to overlap with nothing and never to reach a text field.
std::vector<ContextStack> representative_context_stacks() {
    return {
        {"kelvanor-root"},
        {"kelvanor-root", "telemetry-page"},
        {"kelvanor-root", "page-name"},
        {"kelvanor-root", "page-name", "Input"},
        {"kelvanor-root", "Input"},
        {"kelvanor-root", "telemetry-page", "Input"},
        {"kelvanor-root", "Dialog"},
        {"kelvanor-root", "Dialog", "Input"},
        {"kelvanor-root", "PopupMenu"},
        {"kelvanor-root", "Sheet"},
        {"math-channel-editor"},
        {"math-channel-editor", "Input"},
    };
}

// No predicate means active everywhere, whereas one that cannot be parsed holds nowhere.
bool context_holds(const std::optional<std::string>& predicate, const ContextStack& stack) {
    if (!predicate)
        return true;
    auto parsed = kui::KeyContextPredicate::parse(*predicate);
    return parsed && parsed->holds_on(stack);
}

// A predicate belongs to text fields if it stops holding once "Input" is taken out of a stack.
// "Input" holds on kelvanor-root, Input but not on kelvanor-root alone, so it qualifies;
// "kelvanor-root" holds on both and does not.
bool is_text_field_binding(const std::string& predicate) {
    for (const ContextStack& stack : representative_context_stacks()) {
        ContextStack reduced;
        std::copy_if(stack.begin(), stack.end(), std::back_inserter(reduced),
                     [](const kui::SharedString& c) { return c.view() != input_context; });
        if (reduced.size() < stack.size() && context_holds(predicate, stack) &&
            !context_holds(predicate, reduced))
            return true;
    }
    return false;
}

AssignOutcome assign_shortcut_chord(ShortcutOverrides& overrides, ShortcutPlatform platform,
                                    ShortcutId id, std::string_view typed_text, bool replace,
                                    const std::vector<kui::KeyBinding>& other_bindings) {
    const ShortcutDefinition& definition = shortcut_definition(id);
    auto typed = kui::Keystroke::parse(typed_text);
    const auto canonical = typed ? normalize_chord(*typed, platform) : std::nullopt;
    if (!canonical)
        return ChordRefused{std::string(not_a_key_combination)};
    const kui::Keystroke keystroke = *kui::Keystroke::parse(*canonical);
    // Covers tab and shift-tab; with ctrl, alt or the platform modifier, tab goes on to the next
    // checks.
    if (keystroke.key == "tab" && !command_modifier(keystroke.modifiers))
        return ChordRefused{std::string(moves_keyboard_focus)};
    if (is_reserved(keystroke, platform))
        return ChordRefused{std::string(reserved_by_system)};
    if (auto refusal = text_field_refusal(keystroke, definition, other_bindings))
        return *refusal;
    // A chord that is already the primary one succeeds at once, with no conflict search and no
    // write.
    if (chord_equals(effective_primary_chord(overrides, definition, platform), keystroke))
        return ChordAssigned{};
    if (const ShortcutDefinition* other = conflicting(overrides, definition, keystroke, platform)) {
        // Application shortcuts keep their chords even when `replace` is set.
        if (!replace || other->group == ShortcutGroup::Application)
            return ChordConflict{other->id};
        take_chord_from(overrides, *other, keystroke, platform);
    }
    set_shortcut_override(overrides, platform, definition, *canonical);
    return ChordAssigned{};
}

}  // namespace kelvanor::desk
