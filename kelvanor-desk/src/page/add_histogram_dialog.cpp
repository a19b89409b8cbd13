/*
 * Builds the form that picks a channel, mode, weight and bucket count for a new histogram, and
 * decides when those entries are complete enough to add. The state entity holds the chosen values,
 * and a render builds the controls from them anew. The controls keep only a weak handle to the
 * state, so a change comes back as an update of the entity. The bucket count stays text in its own
 * input entity, and both the readiness test and the warning line parse that text when they run.
 */
#include "kelvanor-desk/page/add_histogram_dialog.hpp"

#include "kelvanor-desk-model/state/select_item_titles.hpp"
#include "kelvanor-desk/page/widget_titles.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {
namespace {

using State = AddHistogramDialogState;
using application::records::widgets::HistogramMode;
using application::records::widgets::HistogramWeight;

constexpr const char* prefix = "add-histogram";
constexpr float buckets_box_px = 120;

// Pairs each value with its title and keeps the order of the list, which is the order in which the
// select receives its options. The titles are copied into strings, so the options own their text.
template <class T>
std::vector<std::pair<T, std::string>> titled(std::initializer_list<T> values) {
    std::vector<std::pair<T, std::string>> out;
    for (T value : values)
        out.emplace_back(value, std::string(select_title(value)));
    return out;
}

// A histogram counts a channel's own samples, so a script channel that asks for inputs is not
// added from here, however its inputs are bound: the argument fields show what the script asks
// for, while "Add" stays disabled. A script whose declaration has not been read yet is taken as
// it stands.
bool script_declares_inputs(const ChannelChoice& channel) {
    // Each step down can end in null: no channel chosen, no math channel, or a math channel
    // without a script. All three lead to false, so such a channel is not held back here.
    const auto* math = channel ? channel->math() : nullptr;
    const auto* scripted = math ? math->scripted_channel() : nullptr;
    if (scripted == nullptr)
        return false;
    const auto declaration =
        telemetry::scripting::cached_script_meta(*scripted->source, scripted->modules);
    return declaration && !declaration->inputs.empty();
}

}  // namespace

std::string bucket_count_message() {
    // The upper limit comes from the constant, but the 1 is written out, so a change of the lower
    // limit has to be made in this text by hand.
    return "Buckets must be between 1 and " + std::to_string(max_histogram_buckets);
}

kui::Entity<State> State::make(kui::Window& window, kui::App& app) {
    // The input becomes an entity before the state is built, because the state keeps a handle to
    // it. It starts with the default text, so the field is already filled in when the form opens.
    auto buckets =
        app.new_entity<orsolt::ui::InputState>([&](kui::Context<orsolt::ui::InputState>& cx) {
            return orsolt::ui::InputState::make(window, cx)
                .default_value(default_histogram_buckets_text);
        });
    return app.new_entity_with(
        State{.buckets = std::move(buckets), .channel = {}, .name = new_name_field(window, app)});
}

std::string State::default_name(const kui::App& app) const {
    return channel ? default_histogram_title(channel_label(*channel, app)) : std::string();
}

bool State::is_ready(const kui::App& app) const {
    // The text is parsed on each call, so no stored number can drift from what the field shows.
    return channel && !script_declares_inputs(channel) &&
           valid_bucket_count(buckets.read(app).text()).has_value();
}

kui::AnyElement State::render(kui::Window& window, kui::Context<State>& cx) {
    kui::App& app = cx.app();
    const kui::WeakEntity<State> dialog = cx.weak_entity();
    // Runs before the name row is built, so a newly chosen channel reaches the suggested name in
    // the same render. Without a channel the suggestion is empty.
    name.sync_suggested_name(kui::SharedString(default_name(app)), app);
    auto mode_select =
        OptionSelect<HistogramMode>{
            .id = "add-histogram-mode",
            .options = titled({HistogramMode::multiple, HistogramMode::interleaved}),
            .selected = mode,
            .on_change = dialog_field_setter(dialog, &State::mode),
        }
            .render(window, app);
    auto weight_select =
        OptionSelect<HistogramWeight>{
            .id = "add-histogram-weight",
            .options = titled({HistogramWeight::sample_count, HistogramWeight::time_occupancy}),
            .selected = weight,
            .on_change = dialog_field_setter(dialog, &State::weight),
        }
            .render(window, app);
    // The weak handle is captured by value because the picker can call this after render has
    // returned, when a reference to the local would dangle.
    const auto store = [dialog](ChannelChoice chosen, kui::App& a) {
        edit_dialog(dialog, a, [&](State& s, kui::Context<State>& c) {
            set_dialog_field(s, &State::channel, std::move(chosen), c);
        });
    };

    auto form = form_column();
    form.child(name_row(name.input, window, app));
    form.child(labelled_row("Channel", channel_picker(prefix, channel, store, window, app)));
    if (auto args = channel_argument_fields(
            prefix, channel, channel_input_binder(dialog, &State::channel), window, app))
        form.child(std::move(*args));
    form.child(labelled_row("Mode", std::move(mode_select)));
    form.child(labelled_row("Weight", std::move(weight_select)));
    form.child(labelled_row_fixed(
        "Buckets", kui::into_any(orsolt::ui::Input(buckets).render(window, app)), buckets_box_px));
    // This is the bucket test of is_ready, so the warning appears whenever the text alone would
    // hold the dialog back, with or without a channel.
    if (!valid_bucket_count(buckets.read(app).text())) {
        auto message = kui::div();
        message.text_color(orsolt::ui::design::design_color("muted"))
            .child(kui::text(kui::SharedString(bucket_count_message())));
        form.child(std::move(message));
    }
    return kui::into_any(std::move(form));
}

}  // namespace kelvanor::desk
