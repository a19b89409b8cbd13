#pragma once
// The state behind one plotted channel: which channel and style, which laps it draws, and one
// versioned cache per drawn lap computed on the background executor. Views refresh it whenever
// something may have changed; laps whose inputs did not change cost a few hash lookups.
//
// Lives on the UI thread. Background computations share only the version counter, the cancel
// flag and the set of laps in flight with it, never the trace itself.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "kelvanor-desk-model/traces/lap_cache.hpp"
#include "kelvanor-desk-model/traces/lap_focus_snapshot.hpp"
#include "kelvanor-desk-model/traces/readiness_gate.hpp"
#include "kelvanor-desk-model/traces/settings_sync.hpp"
#include "kelvanor-desk-model/traces/trace_environment.hpp"
#include "kelvanor-desk-model/traces/trace_owner_link.hpp"
#include "kelvanor-desk-model/traces/trace_style.hpp"
#include "kelvanor-desk-model/traces/ui_timing_ring.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/task.hpp"

namespace kelvanor::desk::traces {

// The saved form of a trace.
struct PersistedTelemetryPlotChannel {
    std::array<std::uint8_t, 16> id{};
    std::optional<telemetry::scripting::Channel> channel;
    std::optional<ConcreteUnit> display_unit_override;
    double fill_opacity = 0.0;
    double smoothness = 0.0;
    LineStyle line_style = LineStyle::Solid;
    float point_radius = 1.5f;
    bool show_value = true;
};

// The saved radius clamped to 0.5..8; NaN or infinite gives 1.5.
float clamp_point_radius(float radius);

// One lap's cache: the running computation and, once done, its result.
struct LapCacheState {
    std::optional<VersionedChannelCache> result;
    bool running = true;
    bool stale = false;
    kui::Task<void> task;  // dropped with the state, which cancels the computation's hand-over
};
using LapCacheHandle = std::shared_ptr<LapCacheState>;

// A lap cache whose computation has delivered nothing yet.
struct LapCacheLoading {
    friend bool operator==(LapCacheLoading, LapCacheLoading) = default;
};
// What a lap's cache was computed for: its result's version, loading while its computation runs
// without a result, or nothing (no cache, or a computation that gave no result).
using LapCacheVersion = std::variant<std::monostate, LapCacheLoading, ChannelCacheVersion>;

// The cells shared with background work.
struct TraceSharedCells {
    std::atomic<std::uint64_t> version{0};
    std::atomic<bool> cancelled{false};
    std::atomic<std::uint64_t> computations_started{0};
    // A held-back refresh has a redraw of the owning view waiting for the end of its second.
    std::atomic<bool> retry_scheduled{false};
    std::mutex in_flight_mutex;
    std::unordered_set<std::uint64_t> in_flight;

    bool is_in_flight(std::uint64_t identity);
};

// A lap's cache handed from a staged trace's refresh to the step that installs it.
struct LapCacheSlot {
    TraceLap lap;
    LapCacheHandle cache;
};

// The mark a trace holds of its page: released while the page is shown; otherwise the trace
// refreshes only until the deadline (on the clock of the trace environment's now_ms), after which
// its refreshes and staged work wait until the page is shown or held open again.
struct RefreshDeadline {
    std::atomic<std::uint64_t> deadline_ms{0};
    std::atomic<bool> released{false};

    bool lapsed(std::uint64_t now_ms) const {
        return !released.load() && deadline_ms.load() <= now_ms;
    }
};

// The lap data a staged change prepared ahead, by lap identity: a lap found here is read from
// it rather than from the live lap data. Shared and never changed once built.
using PreparedLaps = std::unordered_map<std::uint64_t, LapData>;
using PreparedChannelContext = std::shared_ptr<const PreparedLaps>;

// What a staged rebuild remembers of a live trace, to find out later whether it was edited.
struct TraceSnapshot {
    std::uint64_t generation = 0;
    std::shared_ptr<TraceSharedCells> cells;  // compared by identity
    PersistedTelemetryPlotChannel record;
};

// Whether a trace's channel can give values in the laps it draws: unavailable without a channel,
// when every drawn lap has loaded without holding it, or when it needs a track none of them has.
enum class TraceChannelState : std::uint8_t { available = 0, unavailable = 7 };

// A trace drawing all laps in a plot draws at most this many besides the selected ones.
inline constexpr std::size_t plot_extra_lap_limit = 128;

class ChannelTrace {
  public:
    ChannelTrace(const PersistedTelemetryPlotChannel& record, bool load_now, kui::App& app,
                 TraceEnvironment& environment);
    ChannelTrace(ChannelTrace&&) = default;
    ChannelTrace& operator=(ChannelTrace&&) = default;

    // The laps drawn now: the fixed list alone when set; otherwise the reference lap first
    // when it is selected, then the other selected laps, then extra laps not yet listed.
    std::vector<TraceLap> drawn_laps() const;

    // Brings the lap caches up to date for these laps; with `prune`, caches of other laps go.
    // A staged trace starts at most one computation and parks its cache in the slot instead.
    // Laps found in `prepared` are read from it.
    void refresh_series(std::vector<TraceLap> laps, bool prune,
                        const PreparedChannelContext& prepared = nullptr);
    // Makes the trace a staged one: built before it is shown, its lap caches are produced one
    // lap at a time by advance_staged_refresh, within the frames the deadline leaves.
    void stage(std::shared_ptr<RefreshDeadline> deadline);
    bool staged() const { return staged_; }
    // Lets a trace built without loading compute its laps while it is still hidden, so that it
    // shows their series from the moment it is swapped in. Dropped before that, its results
    // are discarded.
    void compute_ahead() { readiness_.open(); }
    // One step of loading a staged trace's lap: true when the lap needs nothing more from this
    // call (its cache was installed, it needed no new computation, or the frame's time is up);
    // false when its computation was queued and the caller must call again on a later frame.
    bool advance_staged_refresh(TraceLap lap, const PreparedChannelContext& prepared = nullptr);
    // One step through the trace's drawn laps in order, `lap_cursor` being the next one to load:
    // false once every lap is in.
    bool advance_staged_laps(std::size_t& lap_cursor);
    bool has_pending_cache() const { return pending_cache_.has_value(); }
    // The parked lap's computation has not handed its result over yet.
    bool pending_cache_running() const { return pending_cache_ && pending_cache_->cache->running; }
    // Stops the computations of a trace that will not be shown: the parked one and every running
    // one only this trace holds end now, and those waiting to be shown never start. Caches shared
    // with another trace go on for it.
    void cancel_background_work();
    // Some lap of the trace is still being computed.
    bool computing() const;
    // Re-reads the x-axis, unit system and reference lap and starts every cache over.
    void resync_selection();
    // The one-time synchronisation `which`: the first time it is asked for, it is marked done
    // and the trace resyncs as above; true then. None, or one already taken, does nothing.
    bool sync_settings(SettingsSync which);
    bool settings_synced(SettingsSync which) const;
    // Extends a live lap's cached series in place by the change; false (nothing changed) when
    // the change cannot be applied here and the lap needs a new computation.
    bool extend_lap_series(const LapChange& change);
    // Reacts to a live lap's change: not at all (false) when it does not concern the trace or
    // the trace is suspended; else by extending the lap's series in place or refreshing (true).
    // A scripted math channel refreshes at most once a second: a change within the second
    // marks a retry, which the view's next frame after the second runs (false then).
    bool handle_lap_change(const LapChange& change);
    // The net change of a lap's series since a version the caller knows.
    std::optional<LapChanges> lap_changes_since(const TraceLap& lap,
                                                const ChannelCacheVersion& known) const;
    // The statistic samples a growing lap appended since a version the caller knows; nothing
    // when none were, or only a new computation of the lap leads from there.
    std::optional<AppendedStatistics> appended_statistics_since(
        const TraceLap& lap, const ChannelCacheVersion& known) const;
    // The same for the drawn points.
    std::optional<AppendedPoints> appended_points_since(const TraceLap& lap,
                                                        const ChannelCacheVersion& known) const;
    // Whether the drawn lap the change names took it in place: the newest append (a change of
    // kind 0) or splice (kinds 1 and 3) of its series brought it to the change's revision.
    bool latest_update_matches(const LapChange& change) const;

    // The lap's computed series; nothing before its computation is done. Runs a due retry.
    const LapSeries* lap_series(const TraceLap& lap);
    ReadoutsSnapshot lap_statistic_samples(const TraceLap& lap);
    // One step of releasing a dropped trace; true once nothing is left.
    bool retire_step();
    // Stops the trace's loads when its page goes: results of computations under way are
    // discarded when they arrive, the parked computation is dropped, and the trace refreshes no
    // more. What it has loaded stays until it is retired or dropped.
    void stop_loads();

    // What recomputing the trace with `channel` in place of its own needs: one request per
    // drawn lap that has data, each versioned for the generation adopting it will start. Pure
    // inputs, so the laps can be computed away from the UI thread.
    std::vector<std::pair<TraceLap, LapCacheRequest>> reload_requests(
        const telemetry::scripting::Channel& channel) const;
    // Takes `channel` with a new generation and replaces the laps it held by those computed for
    // it, raising the data version; the trace keeps its view and look. A lap whose data or
    // reference moved on since is left out and computed again by the next refresh. Returns how
    // many laps were installed.
    std::size_t adopt_reloaded_channel(
        telemetry::scripting::Channel channel,
        std::vector<std::pair<TraceLap, VersionedChannelCache>> computed);

    // Reads of one lap for widgets; nothing while the lap has no computed series.
    std::optional<double> lap_aggregate(const TraceLap& lap, Aggregation kind) const;
    // The drawn value at an x of the plot: shifted back by the lap's offset on that axis. At the
    // x of the cursor standing in this lap, the lap's own value at the cursor's sample position.
    std::optional<double> lap_value_at(const TraceLap& lap, double x,
                                       telemetry::LapAxis axis) const;
    // The same at an x already shifted back by the lap's offset (x minus the lap's alignment on
    // the axis), the lap's series searched from `hint` (see LapSeries::value_at), for a reader of
    // many traces at one lap's position.
    std::optional<double> lap_value_at_shifted(const TraceLap& lap, double x_in_lap,
                                               std::uint64_t& hint) const;
    // The whole lap's value range; on a logarithmic axis its positive part.
    std::optional<std::pair<double, double>> lap_y_range(const TraceLap& lap,
                                                         bool logarithmic) const;
    PointsSnapshot lap_points(const TraceLap& lap);
    // The channel's kind of quantity in the first drawn lap that knows it.
    std::optional<CanonicalUnit> source_quantity() const;
    // The unit text shown beside the trace's values; empty when no drawn lap knows the channel.
    std::string display_unit_label() const;
    // The unit one lap's values are shown in: laps of different recordings may hold the channel
    // as different quantities, and each lap's series is converted by its own. None without a
    // channel, without the lap's data, or where the lap cannot tell the channel's quantity; a
    // channel of no quantity has the unit of none, whose symbol is empty.
    std::optional<ConcreteUnit> lap_display_unit(const TraceLap& lap) const;
    // The text of that unit beside one lap's value (a script's own unit text for a script that
    // declares one); empty where the lap has no display unit.
    std::string lap_unit_label(const TraceLap& lap) const;
    // What a view runs each frame: a resync when the x-axis or unit system changed, a new
    // generation when the reference lap changed, else a plain refresh of the drawn laps, which
    // is skipped while the last one found every lap's cache finished and kept and the
    // environment's reads mark says nothing it read has changed since.
    void refresh_unless_gated();
    // Whether what the trace draws may be out of date: no frame has refreshed it yet, the x-axis,
    // the unit system or (for a channel that reads it) the reference lap moved, or its last
    // refresh did not settle or no longer holds (see refresh_unless_gated). Over an environment
    // that cannot tell whether its reads changed (no reads mark) the trace is always stale.
    bool stale() const;
    // The refresh a widget's frame starts: refresh_unless_gated while the trace is stale, at
    // most once per whole second on the app's clock. A stale trace within the second of its last
    // frame refresh stays stale, and its view is asked to draw again once that second is over. A
    // suspended trace is never refreshed. True when it refreshed.
    bool refresh_stale_at_most_once_a_second();
    // The saved form of the trace as it stands.
    PersistedTelemetryPlotChannel style_snapshot() const;
    // Nothing for a suspended trace.
    std::optional<TraceSnapshot> snapshot() const;
    // Not suspended, the same id, generation and shared cells, and the same fill opacity, line
    // style, point radius and value flag. Channel, unit and smoothness are not compared.
    bool unchanged_since(const TraceSnapshot& snapshot) const;
    // A new trace from the saved record that does not load yet, keeping this one's page gate,
    // lap choices and fixed laps, one generation on; nothing when this trace is suspended or no
    // longer unchanged since the snapshot.
    std::optional<ChannelTrace> recreate_if_unchanged(const TraceSnapshot& snapshot) const;
    // The trace of `record` over `environment` when its saved form is produced again (its plot
    // rebuilt for another lap choice or colouring), keeping what `old` has loaded instead of
    // loading it again: when `old` is not suspended and the record names the same trace,
    // channel, display unit and smoothing with the same look (fill opacity, line style, point
    // radius, value flag; NaN is never equal), the new trace takes over old's lap caches and
    // the cells their computations report to (shared, not copied) with the context they were
    // computed in, and its data version rises by one; `old` is suspended. Nothing otherwise.
    static std::optional<ChannelTrace> carry_over_trace(ChannelTrace& old,
                                                        const PersistedTelemetryPlotChannel& record,
                                                        TraceEnvironment& environment);
    // The carry-over above for the view `owner` rebuilding its trace: the carried trace belongs
    // to `owner`, never to old's view. Nothing when the carry-over refuses; the link is dropped.
    static std::optional<ChannelTrace> carry_over_trace_for_owner(
        ChannelTrace& old, const PersistedTelemetryPlotChannel& record,
        std::optional<TraceOwnerLink> owner, TraceEnvironment& environment);
    // A hidden trace that computes `laps` ahead for this one, as this one would compute them
    // (same generation, reference lap, axis and units, sharing its cells), to be handed over by
    // adopt_lap_caches; nothing when this trace is suspended or no longer unchanged since the
    // snapshot. It is staged: advance_staged_refresh loads one lap per step. Dropped, it cancels
    // nothing of this trace.
    std::optional<ChannelTrace> ahead_for_laps(const TraceSnapshot& snapshot,
                                               std::vector<TraceLap> laps) const;
    // Takes the caches `ahead` holds for laps this trace has none of; true when it took any.
    bool adopt_lap_caches(ChannelTrace& ahead);
    // Installs `replacement` as this trace: it takes this trace's look, stops being suspended
    // or staged, and becomes the live state. The old state comes back suspended and cancelled.
    ChannelTrace replace_state(ChannelTrace replacement);
    // The same for a trace that replaces none (one built for a view not made yet): it stops
    // being suspended or staged in place, with its own look, and draws what it loaded.
    void go_live();
    // Settings of a replacement before it is installed; none of them refreshes.
    void set_unit_system(UnitSet units) {
        unit_system_ = units;
        settled_.reset();
    }
    void set_x_axis(telemetry::LapAxis axis) {
        x_axis_ = axis;
        settled_.reset();
    }
    void set_reference_lap(std::optional<TraceLap> lap) {
        reference_lap_ = lap;
        settled_.reset();
    }
    const std::optional<TraceLap>& reference_lap() const { return reference_lap_; }
    // The channel is read against the reference lap and some drawn lap now sits elsewhere against
    // it, along the trace's x-axis, than when the lap's series was computed.
    bool reference_offsets_changed() const;
    // See TraceChannelState; a trace still loading its laps counts as available.
    TraceChannelState channel_state() const;
    // The lap focus that applies to this trace: its own copy while its channel is available and
    // reads the reference lap (what its series were computed against), else the selection's
    // focus as it is now. The mode is always the trace's (its x-axis).
    LapFocusSnapshot page_gate_snapshot() const;
    const std::optional<std::vector<TraceLap>>& fixed_laps() const { return fixed_laps_; }
    bool suspended() const { return suspended_; }
    // The view the trace belongs to; none until a view takes it.
    const std::optional<TraceOwnerLink>& owner() const { return owner_; }
    void set_owner(std::optional<TraceOwnerLink> owner) { owner_ = std::move(owner); }
    // Takes a new page-gate mark. When the old mark held refreshes back and the new one does
    // not, the refresh it held back runs now; the same mark again changes nothing.
    void set_page_gate(std::shared_ptr<RefreshDeadline> gate);
    const std::shared_ptr<RefreshDeadline>& page_gate() const { return page_gate_; }

    std::uint64_t version() const { return shared_->version.load(); }
    std::uint64_t generation() const { return generation_; }
    // Computations started so far (for views that show loading, and for tests).
    std::uint64_t computations_started() const { return shared_->computations_started.load(); }
    bool loading() const;
    // A lap was skipped (its computation was in flight) and waits for its retry.
    bool retry_pending() const { return retry_pending_; }
    const std::optional<telemetry::scripting::Channel>& channel() const { return channel_; }
    const std::array<std::uint8_t, 16>& id() const { return id_; }
    // A new look; the caller has validated it (validate_trace_style). Nothing is recomputed:
    // the look is read when the trace is drawn.
    void set_style(double fill_opacity, float point_radius, LineStyle line_style, bool show_value);
    LineStyle line_style() const { return line_style_; }
    float point_radius() const { return point_radius_; }
    double fill_opacity() const { return fill_opacity_; }
    bool show_value() const { return show_value_; }
    telemetry::LapAxis x_axis() const { return x_axis_; }
    UnitSet unit_system() const { return unit_system_; }

    // A new fixed lap list (none: the trace follows the selection again). The same laps in the
    // same order change nothing; otherwise every lap is computed again (a new generation) and,
    // unless suspended, the trace refreshes.
    void set_fixed_laps(std::optional<std::vector<TraceLap>> laps);
    // Stores the list and starts a new generation, without a refresh.
    void replace_fixed_laps(std::optional<std::vector<TraceLap>> laps);
    // Whether any drawn lap still computes (or any lap update is in flight); false without a
    // channel or while suspended.
    bool any_lap_loading();
    void set_extra_laps(std::vector<TraceLap> laps) {
        extra_laps_ = std::move(laps);
        settled_.reset();
    }
    const std::vector<TraceLap>& extra_laps() const { return extra_laps_; }
    DrawnLaps laps() const { return laps_; }
    void set_laps(DrawnLaps laps) {
        laps_ = laps;
        settled_.reset();
    }
    // Keeps the extra laps in line with the enabled outings while the trace draws all laps (at
    // most the extra-lap limit of them), and empties them while it draws the selected laps. True
    // when the list was replaced (the drawn laps are then refreshed); false while suspended or
    // unchanged.
    bool sync_extra_laps();
    // A plot draws at most 128 laps besides the selected ones; a table's traces give values to
    // every lap of their scope (none: no limit).
    void set_extra_lap_limit(std::optional<std::size_t> most) { most_extra_laps_ = most; }
    void set_smoothness(double smoothness) {
        smoothness_ = smoothness;
        settled_.reset();
    }
    void set_collect_statistics(bool on) {
        collect_statistics_ = on;
        settled_.reset();
    }
    void set_collect_readouts(bool on) {
        collect_readouts_ = on;
        settled_.reset();
    }
    // The lap's cache, for the live update of its series.
    LapCacheHandle lap_cache(const TraceLap& lap) const;
    // The version last requested for the lap, which a running computation may not have yet.
    std::optional<ChannelCacheVersion> cache_version(const TraceLap& lap) const;
    LapCacheVersion lap_cache_version(const TraceLap& lap) const;
    void record_cache_version(const TraceLap& lap, const ChannelCacheVersion& version);
    std::shared_ptr<TraceSharedCells> shared_cells() const { return shared_; }
    std::optional<telemetry::scripting::Channel> effective_channel() const;
    std::optional<ConcreteUnit> display_unit_override() const { return display_unit_override_; }
    bool collect_readouts() const { return collect_readouts_; }
    bool collect_statistics() const { return collect_statistics_; }
    TraceEnvironment& environment() const { return *environment_; }

  private:
    const VersionedChannelCache* finished_cache(const TraceLap& lap) const;
    // The unit text of a script channel that declares its own unit; none for any other channel.
    const std::string* script_unit_label() const;
    // The series' value at a position among the lap's own samples.
    std::optional<double> value_at_own_position(const LapSeries& series, const TraceLap& lap,
                                                double position) const;
    // The channel as drawn: smoothed by the trace's smoothness.
    telemetry::scripting::Channel drawn_channel(telemetry::scripting::Channel channel) const;
    std::optional<LapData> read_lap(const TraceLap& lap,
                                    const PreparedChannelContext& prepared) const;
    std::optional<LapCacheUpdate> live_update(const TraceLap& lap, const LapChange& change) const;
    bool commit_live_update(const TraceLap& lap, const LapChange& change, LapCacheUpdate update);
    void clear_caches();
    void run_due_retry();
    // The reference lap the environment gives is another than the one the series read.
    bool reference_moved() const;
    // Asks the owning view to draw again after `wait`, once per held-back frame refresh.
    void schedule_frame_refresh_redraw(kui::Duration wait);
    ChannelCacheVersion version_for(
        const TraceLap& lap, const std::optional<LapData>& data,
        const telemetry::scripting::Channel& channel,
        std::optional<std::uint64_t> reference_revision,
        std::optional<LapAlignment> reference_alignment = std::nullopt) const;
    // The lap's cache when it stays as it is (see refresh_series); none when it must change.
    struct KeptCache {
        const LapCacheState* cache = nullptr;
        // Kept only because its computation still runs, not as valid for these inputs.
        bool only_while_running = false;
    };
    KeptCache kept_cache(const TraceLap& lap, const ChannelCacheVersion& version) const;
    // Whether the last refresh of the drawn laps settled (see SettledRefresh) and still holds.
    bool still_settled() const;
    bool extends_in_place(const TraceLap& lap, const ChannelCacheVersion& version);
    // A live lap of a scripted channel whose cache only lags its data: the script's new output
    // is merged into the cache in the background. False when the lap needs a full computation.
    bool updates_script_in_place(const TraceLap& lap, const ChannelCacheVersion& version,
                                 const std::optional<LapData>& data,
                                 const telemetry::scripting::Channel& channel,
                                 const std::optional<LapData>& reference);
    void start_computation(const TraceLap& lap, const ChannelCacheVersion& version,
                           std::optional<LapData> data,
                           const telemetry::scripting::Channel& channel,
                           const std::optional<LapData>& reference, UiStepTimer& timer);
    void install_lap_cache(const TraceLap& lap, LapCacheHandle cache);
    void set_aside(const TraceLap& lap);
    void restore_set_aside(const TraceLap& lap, const ChannelCacheVersion& version);

    kui::App* app_;
    TraceEnvironment* environment_;
    std::optional<TraceOwnerLink> owner_;
    std::array<std::uint8_t, 16> id_{};
    std::optional<telemetry::scripting::Channel> channel_;
    double fill_opacity_ = 0.0;
    double smoothness_ = 0.0;
    float point_radius_ = 1.5f;
    LineStyle line_style_ = LineStyle::Solid;
    bool show_value_ = true;
    std::optional<ConcreteUnit> display_unit_override_;
    DrawnLaps laps_ = DrawnLaps::Selected;
    ColorBy color_by_ = ColorBy::Lap;
    std::optional<TraceLap> reference_lap_;
    // The selection's focus when the reference lap above was taken.
    LapFocusSnapshot lap_focus_;
    std::optional<std::vector<TraceLap>> fixed_laps_;
    std::vector<TraceLap> extra_laps_;
    std::optional<std::size_t> most_extra_laps_ = plot_extra_lap_limit;
    telemetry::LapAxis x_axis_ = telemetry::LapAxis::Time;
    UnitSet unit_system_ = UnitSet::Metric;
    std::unordered_map<TraceLap, LapCacheHandle, TraceLapHash> lap_caches_;
    std::unordered_map<TraceLap, ChannelCacheVersion, TraceLapHash> cache_versions_;
    // Finished caches of laps that left the drawn laps, oldest first.
    struct SetAsideCache {
        TraceLap lap;
        LapCacheHandle cache;
        ChannelCacheVersion version;
    };
    static constexpr std::size_t kMostSetAsideLaps = 2;
    std::vector<SetAsideCache> set_aside_;
    std::shared_ptr<TraceSharedCells> shared_ = std::make_shared<TraceSharedCells>();
    std::uint64_t generation_ = 0;
    bool retry_pending_ = false;
    std::optional<std::uint64_t> last_retry_ms_;
    // When a frame last refreshed the trace (see refresh_stale_at_most_once_a_second).
    std::optional<kui::Instant> last_frame_refresh_;
    // A frame refresh held back within its second: whether a redraw of the owning view waits for
    // the second's end. Owned by the trace alone, so a redraw due after the trace went does
    // nothing.
    struct HeldBackFrameRefresh {
        bool redraw_waiting = false;
    };
    std::shared_ptr<HeldBackFrameRefresh> held_back_ = std::make_shared<HeldBackFrameRefresh>();
    bool collect_readouts_ = false;
    bool collect_statistics_ = false;
    bool suspended_ = false;
    bool staged_ = false;
    // The one-time synchronisations taken, first and second.
    std::array<bool, 2> settings_synced_{};
    std::optional<LapCacheSlot> pending_cache_;
    std::shared_ptr<RefreshDeadline> page_gate_;
    // Present on a trace built without loading: its computations wait until it is swapped in.
    ReadinessHandle readiness_;
    // A refresh of the drawn laps that found every lap's cache finished and kept, with what it
    // read: the environment's reads mark and the trace's caches as they stood. While the mark
    // and the caches stay, a refresh would find the same again and is skipped. Every change of
    // the trace's own inputs forgets it.
    struct SettledRefresh {
        std::uint64_t reads_mark = 0;
        std::uint64_t version = 0;
        std::uint64_t generation = 0;
        const TraceSharedCells* cells = nullptr;
    };
    std::optional<SettledRefresh> settled_;
};

}  // namespace kelvanor::desk::traces
