/*
 * Building blocks shared by the add dialogs: rows that pair a label with a control, the channel
 * picker, and the fields that bind a scripted channel's inputs. A channel choice is treated as a
 * value: the pickers report a change through a callback, and with_input_bound builds a new choice
 * instead of altering the old one. channel_passes_check and chosen_widget_name then judge what the
 * user has entered.
 */
#include "kelvanor-desk/page/add_dialog_form.hpp"

#include "kelvanor-desk/components/channel_select/script_channel_inputs.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/styled/section_box.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;
using telemetry::scripting::Channel;
using telemetry::scripting::MathChannel;

constexpr float row_gap_px = 8;
constexpr float label_gap_px = 12;
constexpr float control_box_px = 280;
constexpr float control_box_min_px = 120;
// A control box never takes more of its row than this, so the label keeps some room.
constexpr float control_box_max_share = 0.72F;

// Sizes are written in pixels at 14 to the rem, so they follow the window's rem size: 280 becomes
// 20 rem.
constexpr float rem_of(float px) {
    return px / 14;
}

kui::Div label_text(std::string label) {
    auto text = kui::div();
    // The label keeps its one line; the control box gives way down to its least width.
    text.flex_none()
        .whitespace_nowrap()
        .text_color(design::design_color("support"))
        .child(kui::text(kui::SharedString(label)));
    return text;
}

kui::Div row_of(std::string label, kui::Div box) {
    auto row = kui::div();
    row.flex()
        .flex_row()
        .items_center()
        .justify_between()
        .gap(kui::rems(rem_of(label_gap_px)))
        .w_full()
        .child(label_text(std::move(label)))
        .child(std::move(box));
    return row;
}

// Null covers three cases alike: nothing chosen, a channel without math, and a math channel
// without a script. Callers need only this one test before they treat a channel as scripted.
const telemetry::scripting::ScriptedMathChannel* scripted_of(const ChannelChoice& channel) {
    if (!channel || channel->math() == nullptr)
        return nullptr;
    return channel->math()->scripted_channel();
}

}  // namespace

kui::Div form_column() {
    auto column = kui::div();
    column.flex().flex_col().w_full().gap(kui::rems(rem_of(row_gap_px)));
    return column;
}

// The box starts at 20 rem and may shrink, but is capped at 0.72 of its row. With 14 px to the
// rem, a 400 px row caps it at 288 px, so it keeps its 280; a 300 px row caps it at 216.
kui::Div labelled_row(std::string label, kui::AnyElement control) {
    auto box = kui::div();
    box.flex()
        .flex_col()
        .w(kui::rems(rem_of(control_box_px)))
        .min_w(kui::rems(rem_of(control_box_min_px)))
        .max_w(kui::relative(control_box_max_share))
        .flex_shrink(1)
        .child(std::move(control));
    return row_of(std::move(label), std::move(box));
}

// Unlike labelled_row, neither the box nor the label gives way here, so box_width_px must suit the
// narrowest row it is used in.
kui::Div labelled_row_fixed(std::string label, kui::AnyElement control, float box_width_px) {
    auto box = kui::div();
    box.flex()
        .flex_col()
        .w(kui::rems(rem_of(box_width_px)))
        .flex_grow(0)
        .flex_shrink(0)
        .child(std::move(control));
    return row_of(std::move(label), std::move(box));
}

kui::AnyElement name_row(const kui::Entity<orsolt::ui::InputState>& input, kui::Window& window,
                         kui::App& app) {
    return kui::into_any(
        labelled_row("Name", kui::into_any(orsolt::ui::Input(input).render(window, app))));
}

kui::Div arguments_section(std::string title, kui::Div fields, const kui::App& app,
                           std::optional<std::string> detail) {
    auto section = orsolt::ui::section_box(app);
    section.gap(kui::rems(rem_of(row_gap_px)));
    auto heading = kui::div();
    // A flex item does not shrink below its content by default. The zero minimum here and on the
    // detail lets a long detail end in an ellipsis instead of widening the section; the title
    // keeps its full width.
    heading.flex().flex_row().items_center().min_w(kui::px(0)).gap(kui::rems(rem_of(6)));
    heading.child(orsolt::ui::section_title(kui::SharedString(std::move(title))).flex_none());
    if (detail) {
        auto name = kui::div();
        design::apply_type_spec(std::move(name), design::TypeRole::T2)
            .text_color(design::design_color("muted"))
            .flex_1()
            .min_w(kui::px(0))
            .overflow_hidden()
            .whitespace_nowrap()
            .text_ellipsis()
            .child(kui::text(kui::SharedString(std::move(*detail))));
        heading.child(std::move(name));
    }
    section.child(std::move(heading)).child(std::move(fields));
    return section;
}

// Empty when the channel has no picker item; plot_from_dialog then gives its axis an empty name.
std::string channel_label(const Channel& channel, const kui::App& app) {
    if (auto item = channel_picker_item(channel, app))
        return channel_picker_title(*item);
    return {};
}

// The element id is built from prefix, so "value" gives "value-channel"; pickers shown together
// need different prefixes to keep their ids apart.
kui::AnyElement channel_picker(const std::string& prefix, const ChannelChoice& current,
                               ChannelChange on_change, kui::Window& window, kui::App& app) {
    return ChannelChoiceSelect{
        .value = current,
        .id = kui::ElementId(kui::SharedString(prefix + "-channel")),
        .placeholder = std::nullopt,
        .on_change = std::move(on_change),
    }
        .render(window, app);
}

// Returns a changed copy and leaves channel as it was. A channel without a script comes back
// unchanged, and an empty binding is passed on as the input's new state.
ChannelChoice with_input_bound(const ChannelChoice& channel, const std::string& input,
                               std::optional<telemetry::scripting::ScriptArgBinding> binding) {
    const auto* scripted = scripted_of(channel);
    if (scripted == nullptr)
        return channel;
    return MathChannel::scripted(scripted->with_argument(input, std::move(binding)));
}

// Gives nothing, rather than an empty column, when the channel has no script or its script has no
// inputs, so the caller can leave the whole section out.
std::optional<kui::Div> channel_argument_fields(const std::string& prefix,
                                                const ChannelChoice& channel, InputBinding on_bound,
                                                kui::Window& window, kui::App& app) {
    const auto* scripted = scripted_of(channel);
    if (scripted == nullptr)
        return std::nullopt;
    const std::vector<std::string> inputs = script_channel_inputs(*channel);
    if (inputs.empty())
        return std::nullopt;
    auto fields = form_column();
    fields.id(kui::SharedString(prefix + "-args"));
    // One handler serves the callbacks of all inputs, which outlive this call, so they share its
    // ownership.
    auto bound_handler = std::make_shared<const InputBinding>(std::move(on_bound));
    for (const std::string& input : inputs) {
        const auto binding = scripted->argument(input);
        // Stays empty when the input has no binding or is bound to something other than a channel;
        // the picker then shows its placeholder.
        ChannelChoice bound;
        if (binding && binding->channel())
            bound = *binding->channel();
        // The callback copies input because the list of names ends with this function. With prefix
        // "plot" and input "speed" the id is "plot-args-speed".
        auto select =
            ChannelChoiceSelect{
                .value = std::move(bound),
                .id = kui::ElementId(kui::SharedString(prefix + "-args-" + input)),
                .placeholder = kui::SharedString("Not bound"),
                .on_change =
                    [input, bound_handler](ChannelChoice chosen, kui::App& a) {
                        // Left empty when the picker is cleared, which tells the handler to take
                        // the binding away.
                        std::optional<telemetry::scripting::ScriptArgBinding> arg;
                        if (chosen)
                            arg = telemetry::scripting::ScriptArgBinding{std::move(*chosen)};
                        (*bound_handler)(input, std::move(arg), a);
                    },
                .unit_kind = script_channel_input_unit(*channel, input),
            }
                .render(window, app);
        fields.child(labelled_row(input, std::move(select)));
    }
    return fields;
}

// No choice fails, while a channel without a script passes at once, as it has no inputs to bind.
bool channel_passes_check(const ChannelChoice& channel) {
    if (!channel)
        return false;
    const auto* scripted = scripted_of(channel);
    if (scripted == nullptr)
        return true;
    // An empty optional passes just like an empty list; only a list with at least one unbound
    // input fails.
    const auto problems = scripted->unbound_required_inputs();
    return !problems || problems->empty();
}

DialogNameField new_name_field(kui::Window& window, kui::App& app) {
    return DialogNameField{.suggested_name = {},
                           .input = app.new_entity<orsolt::ui::InputState>(
                               [&](kui::Context<orsolt::ui::InputState>& cx) {
                                   return orsolt::ui::InputState::make(window, cx);
                               })};
}

// Blank text, such as two spaces, gives the suggested name. Anything else is returned exactly as
// typed, so " Speed " keeps its outer spaces.
std::string chosen_widget_name(const orsolt::ui::InputState& input, std::string_view suggested) {
    const std::string& typed = input.text();
    if (typed.find_first_not_of(" \t\r\n\f\v") == std::string::npos)
        return std::string(suggested);
    return typed;
}

}  // namespace kelvanor::desk
