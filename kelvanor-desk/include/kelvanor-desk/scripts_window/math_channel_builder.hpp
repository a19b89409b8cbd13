#pragma once
// The "New Math Channel" dialog: a form that makes a math channel without writing a script. The
// user names it, picks an operation and its channels (and, for calculus, the axis and the
// accumulation) and an output unit; Create writes the generated script into the library and
// opens it in the editor.

#include <optional>
#include <vector>

#include "kelvanor-desk-model/math_channels/builder_script.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/subscription.hpp"
#include "ui-framework/window.hpp"

namespace orsolt::ui {
class SelectState;
}

namespace kelvanor::desk {

inline constexpr const char* builder_unknown_unit_text =
    "Unknown unit \u2014 values will not be convertible";
inline constexpr const char* builder_closing_note =
    "Selected channels become automatic defaults for each outing. You can override them in plot "
    "settings.";

struct BuilderState {
    kui::Entity<orsolt::ui::InputState> name_input;
    kui::Entity<orsolt::ui::InputState> file_path_input;
    kui::Entity<orsolt::ui::InputState> output_unit_input;
    // The selects of the operation, its axis and its accumulation; each choice confirmed in one
    // becomes the value below it.
    kui::Entity<orsolt::ui::SelectState> operation_select;
    kui::Entity<orsolt::ui::SelectState> axis_select;
    kui::Entity<orsolt::ui::SelectState> accumulation_select;
    BuilderOperation operation = BuilderOperation::differentiate;
    BuilderAxis axis = BuilderAxis::time;
    IntegralScope scope = IntegralScope::lap;
    // The channels chosen in the operand selects; the script declares each as the operand it
    // stands for.
    std::optional<telemetry::scripting::Channel> operand_a{};
    std::optional<telemetry::scripting::Channel> operand_b{};
    std::vector<kui::Subscription> choices_confirmed{};

    static kui::Entity<BuilderState> make(kui::Window& window, kui::App& app);
    BuilderForm form(const kui::App& app) const;
};

// The operand selects' callbacks: the chosen channel, or none when cleared, becomes the operand
// and the form redraws. A state gone meanwhile is left alone.
void set_builder_operand_a(const kui::WeakEntity<BuilderState>& state,
                           std::optional<telemetry::scripting::Channel> channel, kui::App& app);
void set_builder_operand_b(const kui::WeakEntity<BuilderState>& state,
                           std::optional<telemetry::scripting::Channel> channel, kui::App& app);

// "Recognized: {kind}", the unknown-unit text, or none for a blank field.
std::optional<std::string> builder_unit_recognition(std::string_view output_unit);

kui::AnyElement render_builder_form(const kui::Entity<BuilderState>& state, kui::Window& window,
                                    kui::App& app);
void open_new_math_channel_dialog(kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
