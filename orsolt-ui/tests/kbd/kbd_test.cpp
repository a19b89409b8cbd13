// The keystroke label: its text in both modes, and the binding it finds for an action.

#include "orsolt-ui/kbd/kbd.hpp"
#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/init.hpp"

#include "support/test_app.hpp"
#include "ui-framework/key_binding.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

namespace orsolt::ui {
namespace {

// `key_char` stays empty, so the expected labels below follow from the key name and the modifiers
// alone.
kui::Keystroke stroke(std::string key, kui::Modifiers m = {}) {
    return kui::Keystroke{.modifiers = m, .key = std::move(key), .key_char = std::nullopt};
}

TEST(Kbd, KeystrokesAreWrittenAsWordsOrSymbols) {
    struct Case {
        kui::Keystroke keystroke;
        const char* words;
        const char* symbols;
    };
    // Words are joined with a plus, symbols stand side by side. The rows also fix the edge cases:
    // only "escape" has a symbol, while "esc" stays a word in both modes; a platform modifier with
    // the key "cmd" is written twice; the function modifier leaves no trace; an empty key still
    // leaves the plus after "Ctrl".
    const Case cases[] = {
        {stroke("p", {.control = true, .shift = true}), "Ctrl+Shift+P", "\u2303\u21E7P"},
        {stroke("pageup", {.alt = true}), "Alt+Page Up", "\u2325Page Up"},
        {stroke("tab"), "Tab", "\u21E5"},
        {stroke("left"), "Left", "\u2190"},
        {stroke("escape"), "Esc", "\u238B"},
        {stroke("esc"), "Esc", "Esc"},
        {stroke("cmd", {.platform = true}), "Win+Win", "\u2318\u2318"},
        {stroke("f1", {.function = true}), "F1", "F1"},
        {stroke("", {.control = true}), "Ctrl+", "\u2303"},
        {stroke("\u00DF"), "SS", "SS"},
        {stroke("\u00E9a"), "\u00C9a", "\u00C9a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Kbd::format_keystroke(c.keystroke, true), c.words) << c.words;
        EXPECT_EQ(Kbd::format_keystroke(c.keystroke, false), c.symbols) << c.words;
    }
}

// Keys of any script take their full capital form, which may be several characters; a longer
// key changes only its first character.
TEST(Kbd, KeysOfEveryScriptAreWrittenInCapitals) {
    struct Case {
        const char* what;
        const char* key;
        const char* written;
    };
    const Case cases[] = {
        {"final sigma", "\u03C2", "\u03A3"},
        {"Greek with an accent", "\u03AC", "\u0386"},
        {"a Latin digraph", "\u01C6", "\u01C4"},
        {"its title-case form", "\u01C5", "\u01C4"},
        {"Latin Extended-B", "\u01CE", "\u01CD"},
        {"Latin Extended Additional", "\u1EBD", "\u1EBC"},
        {"Armenian", "\u0561", "\u0531"},
        {"Georgian Mkhedruli", "\u10D0", "\u1C90"},
        {"Deseret, beyond the first plane", "\U00010428", "\U00010400"},
        {"n preceded by an apostrophe", "\u0149", "\u02BCN"},
        {"j with caron", "\u01F0", "J\u030C"},
        {"iota with diaeresis and accent", "\u0390", "\u0399\u0308\u0301"},
        {"alpha with an iota subscript", "\u1FB3", "\u0391\u0399"},
        {"alpha with breathing and iota subscript", "\u1F80", "\u1F08\u0399"},
        {"its capital with the iota adscript", "\u1F88", "\u1F08\u0399"},
        {"omega with breathings and iota subscript", "\u1FAF", "\u1F6F\u0399"},
        {"the ligature fi", "\uFB01", "FI"},
        {"the ligature ffl", "\uFB04", "FFL"},
        {"an Armenian ligature", "\uFB13", "\u0544\u0546"},
        {"a digit", "7", "7"},
        {"a longer key starting with a ligature", "\uFB01x", "FIx"},
        {"a longer Greek key", "\u03C2\u03C2", "\u03A3\u03C2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Kbd::format_keystroke(stroke(c.key), true), c.written) << c.what;
        // The same key with Control in symbol mode must give the same capital form after the
        // Control sign, so the casing depends neither on the mode nor on a modifier.
        EXPECT_EQ(Kbd::format_keystroke(stroke(c.key, {.control = true}), false),
                  std::string("\u2303") + c.written)
            << c.what;
    }
}

// Nests the context "Input" inside "Outer", so that bindings for either have a place in the drawn
// tree.
struct Host {
    kui::AnyElement render(kui::Window&, kui::Context<Host>&) {
        return kui::into_any(
            kui::div().key_context("Outer").child(kui::div().key_context("Input")));
    }
};

TEST(Kbd, TheBindingIsTheOneTheKeymapPrefersInTheContext) {
    kui::TestApp t;
    kui::App& app = t.app();
    // `init` has to run first: the test itself binds Copy only in "Outer", so the Ctrl+C expected
    // in "Input" comes from the bindings `init` makes.
    init(app);
    app.bind_keys({kui::key_binding("ctrl-k", input::Copy{}, "Outer"),
                   kui::key_binding("ctrl-j", input::Copy{}, "Outer")});
    kui::WindowHandle h =
        t.open_window<Host>({100, 100}, [](kui::Window&, kui::Context<Host>&) { return Host{}; });
    // `render` is what declares the two key contexts, so the window is drawn before any binding is
    // looked up.
    t.draw(h);
    kui::Window& w = t.window(h);
    // Naming "Input" yields its own binding, although ctrl-k and ctrl-j were bound to the same
    // action later, for "Outer".
    auto in_input = Kbd::binding_for_action("input::Copy", "Input", w, app);
    ASSERT_TRUE(in_input);
    EXPECT_EQ(Kbd::format_keystroke(in_input->keystroke(), true), "Ctrl+C");
    auto in_outer = Kbd::binding_for_action("input::Copy", "Outer", w, app);
    ASSERT_TRUE(in_outer);
    // Both keys are bound to Copy in "Outer", ctrl-k first and ctrl-j second, so the order within
    // the list decides.
    EXPECT_EQ(in_outer->keystroke().key, "j") << "the later of two equals";
    // A context that is no key context name falls back to the focus path.
    auto fallback = Kbd::binding_for_action("input::Copy", "not a context!", w, app);
    auto focus_path = Kbd::binding_for_action("input::Copy", std::nullopt, w, app);
    // The test does not demand that the focus path finds a binding, only that both lookups agree.
    // Stopping here on a mismatch keeps the comparison below from reading an empty optional.
    ASSERT_EQ(fallback.has_value(), focus_path.has_value());
    if (fallback) {
        EXPECT_EQ(fallback->keystroke().unparse(), focus_path->keystroke().unparse());
    }
    // An action name that is not known gives an empty result, not a failure.
    EXPECT_FALSE(Kbd::binding_for_action("input::NoSuchAction", std::nullopt, w, app));
}

}  // namespace
}  // namespace orsolt::ui
