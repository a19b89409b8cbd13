#pragma once
// The UI-thread side of script aggregates: the one app-wide cache a widget asks, while it
// draws, for a library aggregation script's value on a lap. The answer comes at once: ready
// (the value for the lap's current data), pending (with the previous value to show meanwhile),
// or failed (the script's text). A missing or outdated answer queues a request; one deferred
// dispatch per update cycle sends the queue to the aggregation workers, one message per worker,
// and when the results are in exactly the views that asked are told to redraw, each once.
//
// A lap that still grows is asked again at most every 100 ms when only its new samples need to
// be sent (its worker keeps the state), else every second. Entries are keyed by window, lap,
// script (its evaluator key, so an edited script is a new entry), channel slot and context.
// Each dispatch first sweeps idle entries (see `idle_aggregate_after`).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "kelvanor-desk-model/math_channels/script_aggregation_worker.hpp"
#include "kelvanor-desk-model/traces/lap_focus_snapshot.hpp"
#include "ui-framework/clock.hpp"
#include "ui-framework/entity.hpp"

namespace kui {
class App;
}

namespace kelvanor::desk {

namespace traces {
class ChannelTrace;
}

inline constexpr std::chrono::milliseconds continuation_throttle{100};
inline constexpr std::chrono::milliseconds full_request_throttle{1000};
inline constexpr const char* aggregation_stopped_text = "aggregation worker stopped";
// An entry not asked for this long, with no request out, gives its worker state back at the
// next dispatch, and is removed while the cache holds more entries than the bound.
inline constexpr std::chrono::seconds idle_aggregate_after{30};
inline constexpr std::size_t most_kept_aggregate_entries = 16384;

struct AggregateReady {
    std::optional<double> value;
};
struct AggregatePending {
    std::optional<double> value;
};
struct AggregateCellFailed {
    std::shared_ptr<const std::string> text;
};
using AggregateCell = std::variant<AggregateReady, AggregatePending, AggregateCellFailed>;

// What the widget's channel trace knows of the lap's series.
struct AggregateLapSeries {
    enum class State : std::uint8_t { unavailable, loading, ready };
    State state = State::ready;
    AggregateSnapshot snapshot{};
    std::shared_ptr<const std::vector<telemetry::TimedSample>> samples{};
    // The samples added since a snapshot, when the trace can tell them.
    std::function<std::shared_ptr<const std::vector<telemetry::TimedSample>>(
        const AggregateSnapshot&)>
        samples_since{};
    bool growing = false;
};

// The page gate a script with channel inputs reads its second lap through: the gate's lap and
// its mode. Two lookups through different gates are different entries.
struct AggregateGateContext {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::uint8_t mode = 0;
    friend bool operator==(const AggregateGateContext&, const AggregateGateContext&) = default;
};

// The gate of a trace's lap focus (`ChannelTrace::page_gate_snapshot`): the focused lap and the
// trace's mode; none without a focus.
std::optional<AggregateGateContext> aggregate_gate_of(const traces::LapFocusSnapshot& focus);

struct ScriptAggregateLookup {
    std::shared_ptr<const telemetry::scripting::ScriptedAggregation> script;
    std::uint32_t lap_first = 0;
    std::uint32_t lap_second = 0;
    std::uint64_t channel_slot = 0;
    std::optional<std::pair<double, double>> window{};
    AggregateLapSeries series{};
    std::optional<AggregateGateContext> gate{};
    // The trace the lap's series comes from: a script with channel inputs reads them from the
    // lap's recording and the trace's focused lap, which the trace's lap data gives. Without it
    // those channels read as absent.
    const traces::ChannelTrace* trace = nullptr;
    // The unit the lap's samples are shown in (the trace's `lap_display_unit`): the script runs on
    // canonical values and its result is converted back for display. None for samples that are
    // canonical already.
    std::optional<telemetry::ConcreteUnit> channel_unit{};
    // For a lookup without a trace: the lap's recording, which a script's channel inputs are
    // read from on the time axis; there is no second lap then.
    std::shared_ptr<const telemetry::LapView> lap_source{};
};

// The value of the lookup for view `asking`, from the app's cache.
AggregateCell script_aggregate_value(const ScriptAggregateLookup& lookup, kui::EntityId asking,
                                     kui::App& app);

}  // namespace kelvanor::desk
