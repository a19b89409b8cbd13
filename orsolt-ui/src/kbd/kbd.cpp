// The keystroke label: its text, the binding it shows for an action, and its key cap.

#include "orsolt-ui/kbd/kbd.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/input/text_case.hpp"
#include "orsolt-ui/input/utf_text.hpp"
#include "window_chrome/chrome_metrics.hpp"

#include "ui-framework/key_binding.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <array>
#include <vector>

namespace orsolt::ui {

namespace {

struct KeyName {
    std::string_view key;
    std::string_view text;
    std::string_view symbol;
};

// Keys with names of their own; "" marks one that takes the general rule in text mode.
constexpr std::array<KeyName, 16> key_names{{
    {"ctrl", "Ctrl", "\u2303"},
    {"alt", "Alt", "\u2325"},
    {"shift", "Shift", "\u21E7"},
    {"cmd", "Win", "\u2318"},
    {"space", "Space", "Space"},
    {"backspace", "Backspace", "\u232B"},
    {"delete", "Delete", "\u2326"},
    {"escape", "Esc", "\u238B"},
    {"enter", "Enter", "\u23CE"},
    {"pageup", "Page Up", "Page Up"},
    {"pagedown", "Page Down", "Page Down"},
    {"tab", "", "\u21E5"},
    {"left", "", "\u2190"},
    {"right", "", "\u2192"},
    {"up", "", "\u2191"},
    {"down", "", "\u2193"},
}};

// A one-character key is upper-cased whole; a longer one only at its first character.
std::string general_key_name(std::string_view key) {
    std::vector<char32_t> chars = decode_utf8(key);
    if (chars.empty())
        return "";
    std::string first;
    append_utf8(first, chars.front());
    std::string out = upper_text(first);
    out += key.substr(first.size());
    return out;
}

std::string key_name(std::string_view key, bool text_names) {
    for (const KeyName& k : key_names) {
        if (k.key != key)
            continue;
        if (!text_names)
            return std::string(k.symbol);
        if (!k.text.empty())
            return std::string(k.text);
    }
    return general_key_name(key);
}

bool is_context_name(std::string_view name) {
    return !name.empty() && std::ranges::all_of(name, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
}

// How deep the binding's context lies on `path` (0 for a binding of no context), or -1.
int context_depth(const kui::KeyBinding& binding, const std::vector<kui::SharedString>& path) {
    if (binding.predicate) {
        const std::optional<std::size_t> deepest = binding.predicate->deepest_match(path);
        return deepest ? static_cast<int>(*deepest) : -1;
    }
    if (!binding.context)
        return 0;
    for (int d = static_cast<int>(path.size()) - 1; d >= 0; --d)
        if (path[static_cast<std::size_t>(d)] == *binding.context)
            return d + 1;
    return -1;
}

}  // namespace

std::string Kbd::format_keystroke(const kui::Keystroke& keystroke, bool text_names) {
    std::vector<std::string> parts;
    const kui::Modifiers& m = keystroke.modifiers;
    if (m.control)
        parts.emplace_back(text_names ? "Ctrl" : "\u2303");
    if (m.alt)
        parts.emplace_back(text_names ? "Alt" : "\u2325");
    if (m.shift)
        parts.emplace_back(text_names ? "Shift" : "\u21E7");
    if (m.platform)
        parts.emplace_back(text_names ? "Win" : "\u2318");
    parts.push_back(key_name(keystroke.key, text_names));
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0 && text_names)
            out += '+';
        out += parts[i];
    }
    return out;
}

namespace {

// The keymap's preferred binding of `action` for the contexts `path`: the deepest context
// wins, and the later registration among equals, as in dispatch.
std::optional<Kbd> binding_in_path(std::string_view action,
                                   const std::vector<kui::SharedString>& path, kui::App& app) {
    const kui::KeyBinding* best = nullptr;
    int best_depth = -1;
    for (const kui::KeyBinding& b : app.keymap().bindings()) {
        if (!b.action || b.action->name() != action)
            continue;
        const int depth = context_depth(b, path);
        if (depth >= 0 && depth >= best_depth) {
            best = &b;
            best_depth = depth;
        }
    }
    if (!best)
        return std::nullopt;
    return Kbd(best->keystroke);
}

}  // namespace

std::optional<Kbd> Kbd::binding_for_action(std::string_view action,
                                           std::optional<std::string_view> context,
                                           const kui::Window& window, kui::App& app) {
    std::vector<kui::SharedString> path;
    if (context && is_context_name(*context))
        path.push_back(kui::SharedString(std::string(*context)));
    else
        path = window.context_stack();
    return binding_in_path(action, path, app);
}

std::optional<Kbd> Kbd::binding_for_action_in(std::string_view action,
                                              const kui::FocusHandle& focus,
                                              const kui::Window& window, kui::App& app) {
    const std::vector<kui::SharedString> path = window.context_stack_of(focus);
    if (path.empty())
        return std::nullopt;
    return binding_in_path(action, path, app);
}

kui::AnyElement Kbd::render(kui::Window&, kui::App& app) && {
    kui::SharedString text(format_keystroke(keystroke_, true));
    if (!key_cap_)
        return kui::into_any(kui::text(std::move(text)));
    auto cap = kui::div();
    cap.text_color(design::design_color("muted")).bg(design::design_color("secondary"));
    if (bordered_)
        cap.border(kui::rems(1.f / 14))
            .border_color(design::design_color("border"))
            .bg(design::design_color("app"));
    cap.whitespace_normal()
        .pt(kui::rems(2.f / 14))
        .pb(kui::rems(2.f / 14))
        .pl(kui::rems(4.f / 14))
        .pr(kui::rems(4.f / 14))
        .min_w(kui::rems(20.f / 14))
        .text_center()
        .rounded(kui::px(theme_radius_px(app) / 2))
        .line_height(kui::relative(1.f))
        .text_size(kui::rems(0.75f))
        .flex_shrink(0)
        .refine_style(style_)
        .child(kui::text(std::move(text)));
    return kui::into_any(std::move(cap));
}

}  // namespace orsolt::ui
