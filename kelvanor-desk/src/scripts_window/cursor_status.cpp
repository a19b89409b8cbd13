/*
 * Shows an input's cursor position as a line of text that follows the input. The status entity
 * observes the input and asks to be drawn again on each change; rendering then reads the position
 * afresh, so no copy of it can go stale.
 */
#include "kelvanor-desk/scripts_window/cursor_status.hpp"

#include <fmt/format.h>

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {

namespace design = orsolt::ui::design;

std::string cursor_status_text(const orsolt::ui::InputState& input) {
    const orsolt::ui::CharPosition at = input.cursor_position();
    // Positions count from 0 and are shown from 1: row 0, column 4 reads "Ln 1, Col 5".
    return fmt::format("Ln {}, Col {}", at.row + 1, at.column + 1);
}

kui::Entity<CursorStatus> CursorStatus::follow(const kui::Entity<orsolt::ui::InputState>& input,
                                               kui::App& app) {
    return app.new_entity<CursorStatus>([&](kui::Context<CursorStatus>& cx) {
        CursorStatus status{.input = input};
        // Kept in the status, so the observation is held as long as the entity.
        status.input_changes =
            cx.observe(input, [](CursorStatus&, const kui::Entity<orsolt::ui::InputState>&,
                                 kui::Context<CursorStatus>& c) { c.notify(); });
        return status;
    });
}

kui::AnyElement CursorStatus::render(kui::Window&, kui::Context<CursorStatus>& cx) {
    auto line = kui::div();
    design::apply_type_spec(std::move(line), design::TypeRole::T2);
    line.text_color(design::design_color("support"))
        .child(kui::text(kui::SharedString(cursor_status_text(cx.app().read(input)))));
    return kui::into_any(std::move(line));
}

}  // namespace kelvanor::desk
