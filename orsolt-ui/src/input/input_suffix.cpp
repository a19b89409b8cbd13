// The text input's trailing row: a spinner while its state is loading, else the magnifier of a
// search field or the clear button of a field that holds text, then the owner's suffix.

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/spinner.hpp"
#include "orsolt-ui/input/field_action.hpp"
#include "orsolt-ui/input/input_element.hpp"

#include "ui-framework/into_element.hpp"
#include "ui-framework/window.hpp"

namespace orsolt::ui {

namespace {

constexpr const char* search_icon_path = "icons/figma-search.svg";

kui::DefiniteLength suffix_gap(SizeStep size) {
    float sevenths = size.kind == SizeStep::Kind::small   ? 2.f
                     : size.kind == SizeStep::Kind::large ? 4.f
                                                          : 3.f;
    return kui::rems(sevenths / 7);
}

}  // namespace

bool Input::shows_clear(const InputState& state) const {
    return cleanable_ && !state.disabled && !state.loading && !state.text_empty() &&
           !state.is_multi_line();
}

std::optional<kui::Div> Input::suffix_row(const InputState& state, kui::Window& window,
                                          kui::App& app) const {
    bool clear = shows_clear(state);
    bool glyph = search_icon_ && !state.is_multi_line() && !clear && !state.loading;
    if (!suffix_ && !glyph && !clear && !state.loading)
        return std::nullopt;
    auto row = kui::div();
    row.id("suffix").flex().flex_row().items_center().gap(suffix_gap(size_));
    if (state.disabled)
        row.text_color(design::design_color("muted"));
    if (state.loading)
        row.child(Spinner{.color = design::design_color("muted")}.render(window, app));
    if (glyph)
        row.child(field_action_icon_button(Icon(kui::SharedString(search_icon_path)), size_,
                                           state.disabled, window, app));
    if (clear) {
        auto weak = state_.downgrade();
        auto button = input_clear_button(window, app);
        button.on_click([weak](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
            (void)a.update(weak, [&](InputState& s, kui::Context<InputState>& cx) {
                s.clean(w, cx);
                w.focus(s.focus_handle);
                s.blink_cursor.pause(cx);
            });
        });
        row.child(field_action_button(kui::into_any(std::move(button)), size_));
    }
    if (suffix_)
        row.child((*suffix_)(window, app));
    return row;
}

}  // namespace orsolt::ui
