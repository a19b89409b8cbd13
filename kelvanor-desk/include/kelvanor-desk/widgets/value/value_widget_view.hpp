#pragma once
// The value widget drawn in a widget row: one number per selected lap for its channel (the
// channel's aggregate over the lap, its value at the shared cursor for "current", or what a
// library aggregation script makes of the lap's samples). The
// highlighted lap's value is shown large; the other laps' values sit below it as small chips in
// their lap colours.
//
// A view entity of the UI thread. It keeps no built-in values: every frame recomputes them from
// the trace's loaded data, the selection and the cursor, so any change shows at the next frame.
// A script's answers come from the shared script aggregate cache and are kept from one frame to
// the next.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "kelvanor-desk/page/app_trace_environment.hpp"
#include "kelvanor-desk/widgets/widget_data_snapshot.hpp"
#include "telemetry-lib/aggregation/timed_sample.hpp"
#include "telemetry-lib/scripting/aggregation/scripted_aggregation.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/color.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/subscription.hpp"

namespace kelvanor::desk::widgets {

using application::records::widgets::PersistedValueWidget;

// The text of a lap whose built-in aggregation has no value (no data yet, channel missing).
inline constexpr std::string_view no_value_text = "-";
// The text of a lap whose script aggregation has not answered yet (a failed run shows "error").
inline constexpr std::string_view pending_value_text = "\u2026";

// One lap's entry: its shown text and lap colour, and the number behind the text when there is
// one.
struct ValueLapEntry {
    traces::TraceLap lap{};
    std::string text;
    kui::Hsla colour{};
    std::optional<double> value;
};

// What one frame shows: the entries in lap order (the reference lap first, then the other
// selected laps in selection order) and the position of the highlighted lap among them (0 when
// no lap is highlighted or the highlighted lap is not listed).
struct ValueDisplay {
    std::vector<ValueLapEntry> entries;
    std::size_t primary = 0;
    // Some lap's value is still loading.
    bool pending = false;
    // The large text and its colour: the primary entry's, or "-" in `fallback` without one.
    std::string primary_text() const;
    kui::Hsla primary_colour(kui::Hsla fallback) const;
};

// The cursor position the "current" aggregation reads, as a widget data read reports it.
struct ValueCursor {
    CursorAxis axis = CursorAxis::track_distance;
    double value = 0.0;
};

class ValueWidgetView {
  public:
    static kui::Entity<ValueWidgetView> create(kui::App& app, const PersistedValueWidget& saved);

    // The saved form the view draws; kept in step by the widget that owns the view. A changed
    // channel builds the trace again.
    void set_saved(const PersistedValueWidget& saved);
    const PersistedValueWidget& saved() const { return saved_; }
    // Told of a saved form the view changed itself: a library script it uses was edited.
    void set_on_saved_change(std::function<void(const PersistedValueWidget&, kui::App&)> f) {
        on_saved_change_ = std::move(f);
    }
    const std::optional<traces::ChannelTrace>& trace() const { return trace_; }
    // The identity of the channel the view draws: its trace's, or, while it has none (no
    // channel, or a new one not drawn yet), the saved channel's, which the trace built from it
    // takes.
    const std::array<std::uint8_t, 16>& trace_identity() const;
    // What the view's trace reads; a trace prepared with it can be installed here.
    const std::shared_ptr<traces::AppTraceEnvironment>& trace_environment() const {
        return environment_;
    }
    // The assistant's change of the widget's channel: `saved` is the widget with the new channel
    // and `prepared` the trace built for it with this view's environment, which becomes the
    // view's trace; gives back the trace it replaced (its work cancelled). A trace prepared
    // elsewhere, or a saved form without a channel, comes back itself, and the view builds its
    // trace from `saved` at its next frame.
    traces::ChannelTrace install_channel_trace(const PersistedValueWidget& saved,
                                               traces::ChannelTrace prepared,
                                               kui::Context<ValueWidgetView>& cx);
    // The widget's one trace (index 0), as the script reload lane and the page gate reach it:
    // false for any other index or without a trace. A trace the visit leaves drawing another
    // generation (a reloaded script) keeps its channel in the saved form, and the laps' script
    // values are computed afresh.
    bool visit_listed_trace(std::size_t index,
                            const std::function<void(traces::ChannelTrace&)>& visit,
                            kui::Context<ValueWidgetView>& cx);
    // Finds the page that shows the widget: its script aggregation reads that page's script
    // settings (the global ones without a page).
    void set_page_of(std::function<std::optional<kui::EntityId>(const kui::App&)> f) {
        page_of_ = std::move(f);
    }

    // The entries as the next frame shows them; every lap's is "-" while the widget has no
    // channel, or while the channel's library script no longer loads, which the frame then says
    // over them.
    ValueDisplay display(const kui::App& app) const;
    // The cursor the entries were read at, for the "current" aggregation only.
    std::optional<ValueCursor> cursor(const kui::App& app) const;
    // Exactly what the next frame shows, for the widget data read: the name, channel, unit,
    // aggregation, one entry per lap in lap order (with its offset on the cursor's axis for
    // "current"), the cursor, and whether some lap still loads. Revisions and time are the
    // reader's to stamp.
    WidgetDataSnapshot data_snapshot(const kui::App& app) const;

    // Asks for the script aggregation's result of every drawn lap, when the widget has one, and
    // keeps what each lap shows for `display`. A result not ready yet is asked for again at the
    // next call; the view is notified when it arrives.
    void refresh_script_values(kui::App& app);

    kui::AnyElement render(kui::Window& window, kui::Context<ValueWidgetView>& cx);
    // Told the size the values (the large value and the laps' chips) had at the last paint;
    // true when it changed, and the value must be drawn again to fit it.
    bool note_values_size(float width_px, float height_px);
    // Told the height the widget's body gave the values at the last paint; true when it
    // changed.
    bool note_body_height(float height_px);

    // What the large value's type was fitted to at the last paint.
    struct ValueRoom {
        std::optional<float> width_px;   // the values' width
        std::optional<float> height_px;  // the values' height, chips included
        std::optional<float> body_px;    // the height the body has for the values
        float drawn_scale = 1.0F;        // the share of the large type drawn
    };

  private:
    ValueWidgetView() = default;
    void rebuild_trace(kui::App& app);

    // The room the large value last had, from the widget's last paint: the value's type shrinks
    // to it, so that no digit is ever cut and no line runs off the widget's foot. Unknown before
    // the first paint.
    ValueRoom room_;

    // A lap's answer of the script aggregation: its text, its number when it has one, and
    // whether the answer is still being computed.
    struct ScriptLapValue {
        std::string text;
        std::optional<double> value;
        bool pending = false;
    };
    struct ScriptRun {
        application::records::script_settings::SavedAggregation saved;
        std::shared_ptr<const telemetry::scripting::ScriptedAggregation> runnable;
        // The script settings it runs with; none without the store (the saved values then).
        std::shared_ptr<const telemetry::scripting::ScriptSettings> settings;
    };
    struct LapSamples {
        std::uint64_t change_count = 0;
        std::shared_ptr<const std::vector<telemetry::TimedSample>> samples;
        // The lap cache's version at the latest change counts seen, newest last: a growing lap
        // then hands a script aggregate only what it appended since the one it was given.
        std::vector<std::pair<std::uint64_t, traces::ChannelCacheVersion>> versions;
    };
    ScriptLapValue script_lap_value(const traces::TraceLap& lap, kui::App& app);
    // Takes the library's current version of the script aggregation; whether it changed.
    bool refresh_library_script(kui::App& app);

    kui::EntityId self_ = 0;
    PersistedValueWidget saved_;
    std::shared_ptr<traces::AppTraceEnvironment> environment_;
    std::optional<traces::ChannelTrace> trace_;
    std::optional<ScriptRun> script_;
    std::unordered_map<std::uint64_t, LapSamples> lap_samples_;        // by lap identity
    std::unordered_map<std::uint64_t, ScriptLapValue> script_values_;  // by lap identity
    std::function<void(const PersistedValueWidget&, kui::App&)> on_saved_change_;
    std::function<std::optional<kui::EntityId>(const kui::App&)> page_of_;
    std::vector<kui::Subscription> subscriptions_;
};

}  // namespace kelvanor::desk::widgets
