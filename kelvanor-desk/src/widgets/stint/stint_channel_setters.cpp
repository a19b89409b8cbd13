// The stint widget's channels changed one at a time: the setters of the settings panel's
// channel rows and the channel slots through which the assistant's widget channel operation
// checks and replaces a channel's trace. Channels are found by their flat index, axis by axis.

#include <utility>

#include "kelvanor-desk-model/traces/display_unit.hpp"
#include "kelvanor-desk/components/channel_select/same_chosen_channel.hpp"
#include "kelvanor-desk/widgets/stint/stint_view.hpp"
#include "kelvanor-desk/widgets/widget_channels.hpp"

namespace kelvanor::desk::widgets {

namespace {

namespace ts = telemetry::scripting;
using application::ApplicationError;
using application::ErrorCode;

constexpr const char* channel_changed = "The widget channel changed.";

// The script behind a channel, or null when there is no channel, it is not a math channel, or it
// is not scripted. The pointer leads into `channel`, so it must not be used after that is
// reassigned.
const ts::ScriptedMathChannel* scripted(const std::optional<ts::Channel>& channel) {
    const auto* math = channel ? channel->math() : nullptr;
    return math ? math->scripted_channel() : nullptr;
}

}  // namespace

// Subtracts each axis's channel count until the index falls inside one. With axes of 2 and 3
// channels, flat 3 becomes axis 1, channel 1, and flat 5 is past the end. An axis without channels
// is stepped over.
std::optional<StintSeriesPair> StintView::channel_position(std::size_t flat) const {
    for (std::size_t a = 0; a < saved_.axes.size(); ++a) {
        const std::size_t count = saved_.axes[a].channels.size();
        if (flat < count)
            return StintSeriesPair{.axis = a, .channel = flat};
        flat -= count;
    }
    return std::nullopt;
}

// Rebuilds one trace from its saved record, so callers must change saved_ first. The old trace is
// retired even when the record no longer holds a channel; then no new one is made.
void StintView::reload_trace(StintSeriesPair at, kui::App& app) {
    if (at.axis >= traces_.size() || at.channel >= traces_[at.axis].size())
        return;  // the next render builds every trace from the saved form
    auto& trace = traces_[at.axis][at.channel];
    const auto& record = saved_.axes[at.axis].channels[at.channel].channel;
    retire(trace);
    ++trace_reloads_;
    if (!record.channel)
        return;
    trace.emplace(trace_record(record), true, app, *environment_);
    trace->set_collect_statistics(true);
}

// The closing steps of a channel edit: lap keys and caches are dropped, then the saved form is
// reported, then the windows redraw. saved_ must already hold the edit, as the callback is handed
// it.
void StintView::refresh_after_channel_edit(kui::App& app) {
    lap_keys_.reset();
    reset_caches(app);
    if (on_saved_change_)
        on_saved_change_(saved_, app);
    app.refresh_windows();
}

// Tries `channel` on the laps that the present traces draw and returns the first quantity it
// yields. The channel itself needs no trace yet. Empty when no lap has loaded data or none gives a
// quantity.
std::optional<telemetry::CanonicalUnit> StintView::quantity_on_laps(
    const ts::Channel& channel) const {
    for (const auto& axis : traces_) {
        for (const auto& trace : axis) {
            if (!trace)
                continue;
            for (const traces::TraceLap& lap : trace->drawn_laps()) {
                const auto data = environment_->read_lap(lap);
                if (!data || !data->view)
                    continue;
                if (auto quantity = traces::channel_quantity(channel, *data->view))
                    return quantity;
            }
        }
    }
    return std::nullopt;
}

// Keeps a display unit override just when its kind equals the channel's quantity; an unknown
// quantity drops it too. Callers run this before reload_trace, while the outgoing trace can still
// supply its laps, which matters when it is the stint's single trace.
void StintView::keep_fitting_unit(
    application::records::plot::PersistedTelemetryPlotChannel& record) const {
    if (!record.display_unit_override)
        return;
    const auto quantity = record.channel ? quantity_on_laps(*record.channel) : std::nullopt;
    if (!quantity || record.display_unit_override->kind() != *quantity)
        record.display_unit_override.reset();
}

bool StintView::set_channel(std::size_t flat, std::optional<ts::Channel> chosen, kui::App& app) {
    const auto at = channel_position(flat);
    if (!at)
        return false;
    auto& record = saved_.axes[at->axis].channels[at->channel].channel;
    // Choosing the same channel again ends here, so nothing is rebuilt and no change is reported.
    if (same_chosen_channel(record.channel, chosen))
        return false;
    record.channel = std::move(chosen);
    keep_fitting_unit(record);
    reload_trace(*at, app);
    refresh_after_channel_edit(app);
    return true;
}

// Stores the unit as given, without the fit test of keep_fitting_unit; an empty `unit` removes the
// override.
bool StintView::set_channel_display_unit(std::size_t flat,
                                         std::optional<telemetry::ConcreteUnit> unit,
                                         kui::App& app) {
    const auto at = channel_position(flat);
    if (!at)
        return false;
    saved_.axes[at->axis].channels[at->channel].channel.display_unit_override = unit;
    reload_trace(*at, app);
    refresh_after_channel_edit(app);
    return true;
}

bool StintView::set_channel_smoothness(std::size_t flat, double smoothness, kui::App& app) {
    const auto at = channel_position(flat);
    if (!at)
        return false;
    saved_.axes[at->axis].channels[at->channel].channel.smoothness = smoothness;
    reload_trace(*at, app);
    refresh_after_channel_edit(app);
    return true;
}

// Returns whether the trace was rebuilt, so false can also mean that the channel is not scripted
// or that the binding left it equal.
bool StintView::bind_channel_argument(std::size_t flat, const std::string& name,
                                      std::optional<ts::ScriptArgBinding> binding, kui::App& app) {
    const auto at = channel_position(flat);
    if (!at)
        return false;
    auto& record = saved_.axes[at->axis].channels[at->channel].channel;
    bool reloaded = false;
    if (const auto* script = scripted(record.channel)) {
        // Built as a separate channel because `script` points into record.channel; the assignment
        // below comes after its last use.
        auto changed = ts::MathChannel::scripted(script->with_argument(name, std::move(binding)));
        if (changed != *record.channel) {
            record.channel = std::move(changed);
            keep_fitting_unit(record);
            reload_trace(*at, app);
            reloaded = true;
        }
    }
    // The row hears of every argument edit of a channel it holds, also one that changed nothing.
    if (on_saved_change_)
        on_saved_change_(saved_, app);
    return reloaded;
}

// The caches are reset after both tables, so that what is drawn next is not taken from values of
// the old tables.
void StintView::clear_lookup_tables(kui::App& app) {
    lap_value_scripts_.clear();
    lap_samples_.clear();
    reset_caches(app);
}

// The slot must still hold the channel with the expected id. If channels were added, removed or
// moved so that another one sits there, the result is a conflict.
std::expected<void, ApplicationError> StintView::check_slot_channel(
    std::uint64_t slot, const application::Uuid& expected) const {
    const auto at = channel_position(slot);
    if (!at || saved_.axes[at->axis].channels[at->channel].channel.id != expected)
        return std::unexpected(ApplicationError::make(ErrorCode::conflict, channel_changed));
    return {};
}

// Takes over the new saved form and puts a trace prepared elsewhere into its slot. The caller gets
// back the trace that is no longer needed: the replaced one, or `prepared` itself when it could
// not be used.
traces::ChannelTrace StintView::install_slot_trace(const PersistedStintWidget& saved,
                                                   std::uint64_t slot,
                                                   traces::ChannelTrace prepared,
                                                   kui::Context<StintView>& cx) {
    cx.notify();
    set_saved_keeping(saved, slot);
    // Looked up after saved_ was replaced, so the position is that of the new form. The prepared
    // trace fits just when the traces are built, the slot exists among them and its environment is
    // the very object this widget uses.
    const auto at = channel_position(slot);
    if (!at || !traces_built_ || &prepared.environment() != environment_.get() ||
        at->axis >= traces_.size() || at->channel >= traces_[at->axis].size()) {
        retire_traces();  // every trace is built again from the saved form
        return prepared;
    }
    const auto& record = saved_.axes[at->axis].channels[at->channel].channel;
    auto& held = traces_[at->axis][at->channel];
    traces::ChannelTrace replaced =
        install_prepared_trace(held, std::move(prepared), record, cx.app(), *environment_);
    // The prepared trace replaces one that collected statistics, as reload_trace sets up, so this
    // is switched on here too.
    held->set_collect_statistics(true);
    // Every trace is handed the stint's laps again, and the caches start empty.
    lap_keys_.reset();
    reset_caches(cx.app());
    return replaced;
}

}  // namespace kelvanor::desk::widgets
