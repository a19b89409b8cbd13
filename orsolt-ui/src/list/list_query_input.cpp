/*
 * Holds the text of a list's query box and builds the element that shows and edits it. The
 * element's key handler turns a keystroke into `backspace` or `insert`, and both end in
 * `set_text`, which stores the text, asks for a redraw and emits `QueryTextChanged`. Placeholder
 * and loading changes only ask for a redraw, since the query stays the same.
 */
#include "orsolt-ui/list/list_query_input.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace orsolt::ui {

void ListQueryInput::set_placeholder(kui::SharedString text, kui::Context<ListQueryInput>& cx) {
    placeholder_ = std::move(text);
    cx.notify();
}

void ListQueryInput::set_loading(bool loading, kui::Context<ListQueryInput>& cx) {
    loading_ = loading;
    cx.notify();
}

// Emits without comparing old and new text, so setting an equal text also counts as a query
// change.
void ListQueryInput::set_text(std::string text, kui::Context<ListQueryInput>& cx) {
    text_ = std::move(text);
    cx.notify();
    cx.emit(QueryTextChanged{});
}

// Typed text goes to the end; this box keeps no caret position.
void ListQueryInput::insert(std::string_view typed, kui::Context<ListQueryInput>& cx) {
    set_text(text_ + std::string(typed), cx);
}

void ListQueryInput::backspace(kui::Context<ListQueryInput>& cx) {
    // Without this return `size() - 1` would wrap around on an empty text. It also means no change
    // event is sent.
    if (text_.empty())
        return;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so that a whole code point goes. For
    // "aé", bytes 61 C3 A9, `end` starts at 2, moves to 1 because A9 is a continuation byte, and
    // "a" remains.
    std::size_t end = text_.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80)
        --end;
    set_text(text_.substr(0, end), cx);
}

namespace {

float control_height_rems(ComponentSize size) {
    switch (size.kind) {
        case ComponentSize::Kind::pixels:
            return size.pixels / design::design_px_per_rem;
        case ComponentSize::Kind::extra_small:
        case ComponentSize::Kind::small:
            return design::design_geometry("compact_tile");
        default:
            return design::design_geometry("control");
    }
}

// The text a key types into the box, if any: its character, or the key itself for a printable
// key reported without one.
std::optional<std::string> typed_text(const kui::Keystroke& k) {
    // Shift is left out of this test, so capitals and shifted symbols still type.
    if (k.modifiers.control || k.modifiers.alt || k.modifiers.platform)
        return std::nullopt;
    // A longer key name without a character, such as "enter", falls through to the empty string
    // and types nothing.
    std::string text = k.key_char          ? *k.key_char
                       : k.key == "space"  ? std::string(" ")
                       : k.key.size() == 1 ? k.key
                                           : std::string();
    // The cast matters where `char` is signed: the lead byte of "é" would be negative and be
    // dropped as a control character.
    if (text.empty() || static_cast<unsigned char>(text[0]) < 0x20)
        return std::nullopt;
    return text;
}

}  // namespace

kui::AnyElement query_input_element(const kui::Entity<ListQueryInput>& input, ComponentSize size,
                                    kui::Window&, kui::App& app) {
    const ListQueryInput& state = app.read(input);
    bool empty = state.value().empty();
    // The handler holds a weak handle, so the element does not keep the input alive.
    auto weak = input.downgrade();
    auto line = kui::div();
    line.id("query-input")
        .track_focus(state.focus_handle())
        .flex()
        .flex_row()
        .items_center()
        .gap(kui::rems(4.f / 14))
        .w_full()
        .h(kui::rems(control_height_rems(size)))
        .text_color(design::design_color(empty ? "muted" : "foreground"));
    line.on_key_down([weak](const kui::KeyDownEvent& e, kui::Window& w, kui::App& a) {
        bool handled = false;
        (void)a.update(weak, [&](ListQueryInput& self, kui::Context<ListQueryInput>& cx) {
            if (e.keystroke.key == "backspace" && !e.keystroke.modifiers.any()) {
                self.backspace(cx);
                // Set even when the text was already empty, so a plain backspace goes no further
                // than this box.
                handled = true;
            } else if (auto text = typed_text(e.keystroke)) {
                self.insert(*text, cx);
                handled = true;
            }
        });
        // Keys the box did not use, such as arrows, enter and escape, travel on to other handlers.
        if (handled)
            w.stop_propagation();
    });
    line.child(kui::div().flex_grow(1).child(
        kui::text(empty ? state.placeholder() : kui::SharedString(state.value()))));
    // The trailing mark: a spinner dot while loading, else a clear mark over text or a search
    // mark over an empty box.
    kui::Hsla mark = design::design_color(state.loading() ? "primary" : "muted");
    line.child(kui::div()
                   .w(kui::rems(design::design_geometry("compact_glyph") / 2))
                   .h(kui::rems(design::design_geometry("compact_glyph") / 2))
                   .rounded(kui::rems(design::design_geometry("compact_glyph") / 4))
                   .bg(mark));
    return kui::into_any(std::move(line));
}

}  // namespace orsolt::ui
