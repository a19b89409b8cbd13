/*
 * Draws a channel's samples as histograms, one chart per selected lap or all selected laps in one
 * chart, with means of the remaining laps alongside. Each render rebuilds the trace if a change
 * has marked it stale, then prepare picks laps, bounds and colours and gathers bucket counts into
 * a fresh HistogramData that the canvas and the hover cells share. Counting is the costly step, so
 * bucket_values keeps results in two caches, one for selected laps and one for grouped laps, and
 * updates or recounts them when the samples change. Changes from outside only mark the trace stale
 * or empty the caches; the work is done at the next render.
 */
#include "kelvanor-desk/widgets/histogram/histogram_view.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <bit>
#include <cmath>
#include <set>
#include <unordered_set>

#include <tuple>
#include <utility>
#include "kelvanor-desk-model/math_channels/library_lookups.hpp"
#include "kelvanor-desk-model/state/lap_array_mean.hpp"
#include "kelvanor-desk-model/util/desktop_helpers.hpp"
#include "kelvanor-desk/components/library_redraw.hpp"
#include "kelvanor-desk/page/shown_page_gate.hpp"
#include "kelvanor-desk/widgets/histogram/histogram_painting.hpp"
#include "kelvanor-desk/widgets/widget_channels.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/styled/hover_styles.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/window.hpp"
#include "widgets/selection_channel_owner.hpp"

namespace kelvanor::desk::widgets {

namespace {

namespace design = orsolt::ui::design;
namespace wr = application::records::widgets;

// A widget identity as one number for element ids.
std::uint64_t id_of(const application::Uuid& id) {
    // Mixes in one byte at a time by xor and a multiplication that wraps at 64 bits, so the order
    // of the bytes counts as well as their values.
    std::uint64_t h = 1469598103934665603ULL;
    for (const auto byte : id.bytes)
        h = (h ^ byte) * 1099511628211ULL;
    return h;
}
using CacheKey = std::pair<std::uint64_t, std::uint64_t>;

// Takes the address in along with the change count, so a series replaced by another object with
// the same count is still seen as different.
std::uint64_t series_version(const traces::LapSeries& series) {
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&series));
    return series.change_count() * 0x9E3779B97F4A7C15ULL ^ address;
}

// Works on the bit patterns, so bounds that differ in the last digit get different keys in
// practice. Only the lower bound is multiplied, which keeps 0 to 1 apart from 1 to 0. Two bounds
// sharing a hash would do no harm beyond a recount, because bucket_values compares the stored
// bounds too.
std::uint64_t bounds_hash(HistogramBounds bounds) {
    return std::bit_cast<std::uint64_t>(bounds.lower) * 0x100000001B3ULL ^
           std::bit_cast<std::uint64_t>(bounds.upper);
}

bool time_weighted(const PersistedHistogramWidget& saved) {
    return saved.weight == wr::HistogramWeight::time_occupancy;
}

HistogramBoundSettings bound_settings(const PersistedHistogramWidget& saved) {
    return {.value_min = saved.value_min,
            .value_max = saved.value_max,
            .value_min_auto = saved.value_min_auto,
            .value_max_auto = saved.value_max_auto};
}

// An empty range is neutral: united with another it gives the other, and two empty ones stay
// empty. The ranges 2 to 5 and 1 to 3 give 1 to 5, and separate ranges also cover the gap between
// them.
std::optional<std::pair<double, double>> unite(std::optional<std::pair<double, double>> a,
                                               std::optional<std::pair<double, double>> b) {
    if (!a)
        return b;
    if (!b)
        return a;
    return std::pair{std::min(a->first, b->first), std::max(a->second, b->second)};
}

}  // namespace

// Applied wherever a whole form is taken in, so saved_.buckets stays in range for the counting
// code: 0 becomes 1, and anything above the maximum becomes the maximum.
std::uint64_t clamp_histogram_buckets(std::uint64_t buckets) {
    return std::clamp<std::uint64_t>(buckets, 1, most_histogram_buckets);
}

kui::Entity<HistogramView> HistogramView::create(kui::App& app,
                                                 const PersistedHistogramWidget& saved) {
    auto entity = app.new_entity<HistogramView>([&](kui::Context<HistogramView>& cx) {
        HistogramView view;
        view.saved_ = saved;
        view.saved_.buckets = clamp_histogram_buckets(saved.buckets);
        view.environment_ = std::make_shared<traces::AppTraceEnvironment>(app);
        // The traces are asked for through a function because trace_ is replaced or emptied over
        // the view's life; a stored pointer would go stale.
        view.subscriptions_ = observe_lap_state(cx, [](HistogramView& v) {
            return v.trace_ ? std::vector<traces::ChannelTrace*>{&*v.trace_}
                            : std::vector<traces::ChannelTrace*>{};
        });
        // Hands both maps out and leaves empty ones behind, so the view stays usable and simply
        // counts again if it is drawn later.
        release_caches_in_background(cx, [](HistogramView& v) {
            return std::make_tuple(std::exchange(v.lap_cache_, {}),
                                   std::exchange(v.group_cache_, {}));
        });
        // The channel's library script failing, or loading again, changes what it counts.
        redraw_on_library_change(view.subscriptions_, cx);
        return view;
    });
    // The script reload lane reaches the histogram's math channel as it reaches a plot's.
    traces::register_channel_owner(app, entity, make_selection_channel_owner(entity.downgrade()));
    return entity;
}

bool HistogramView::visit_listed_trace(std::size_t index,
                                       const std::function<void(traces::ChannelTrace&)>& visit,
                                       kui::Context<HistogramView>& cx) {
    // After a visit the trace may hold another channel, which is copied into the saved form.
    // Otherwise the next set_saved would see a difference and build the trace anew. A trace
    // without a channel leaves the saved one standing, and the listener is told last, when the
    // form is up to date.
    return visit_single_trace(trace_, index, visit, [&](traces::ChannelTrace& trace) {
        if (trace.channel())
            saved_.channel.channel = trace.channel();
        clear_caches(cx.app());
        cx.notify();
        if (on_saved_change_)
            on_saved_change_(saved_, cx.app());
    });
}

void HistogramView::set_saved(const PersistedHistogramWidget& saved, kui::App& app) {
    PersistedHistogramWidget next = saved;
    next.buckets = clamp_histogram_buckets(saved.buckets);
    // These settings change the counts themselves. Mode, lap scope, colouring and the axis
    // switches are left out on purpose of this test: they change which counts are drawn and how,
    // and the counts made so far can be used again.
    if (next.weight != saved_.weight || next.buckets != saved_.buckets ||
        next.value_min != saved_.value_min || next.value_max != saved_.value_max ||
        next.value_min_auto != saved_.value_min_auto ||
        next.value_max_auto != saved_.value_max_auto)
        clear_caches(app);
    // The trace draws the channel in its display unit and smoothing: a change of any of them
    // is a new trace.
    if (next.channel.channel != saved_.channel.channel ||
        next.channel.display_unit_override != saved_.channel.display_unit_override ||
        next.channel.smoothness != saved_.channel.smoothness) {
        // Only marks the trace; the old one stays in trace_ until the next render. Code that needs
        // a current trace therefore tests both trace_built_ and trace_.
        trace_built_ = false;
        clear_caches(app);
    }
    // Comes last, since the comparisons above need the old form.
    saved_ = std::move(next);
}

void HistogramView::clear_caches(kui::App& app) {
    // With both maps empty there is nothing to free, which also makes a second call in a row
    // cheap.
    if (lap_cache_.empty() && group_cache_.empty())
        return;
    // The maps are swapped for empty ones at once and freed elsewhere, as they can hold many
    // arrays. Arrays that data_ still draws live on through their shared pointers.
    drop_in_background(
        std::make_pair(std::exchange(lap_cache_, {}), std::exchange(group_cache_, {})), app);
}

// Keeps the trace and has it take up its selection again. A trace not yet built needs no such
// call, because rebuild_trace does the same after making it.
void HistogramView::reload_channel(kui::App& app) {
    if (trace_built_ && trace_)
        trace_->resync_selection();
    clear_caches(app);
}

// Returns the trace that is left over, for the caller to dispose of: the prepared one when it
// can't be used, otherwise the one it replaced.
traces::ChannelTrace HistogramView::install_channel_trace(const PersistedHistogramWidget& saved,
                                                          traces::ChannelTrace prepared,
                                                          kui::Context<HistogramView>& cx) {
    cx.notify();
    // Read before set_saved, which clears the flag when the channel, unit or smoothing differs, as
    // it may well do here.
    const bool built = trace_built_ && trace_;
    set_saved(saved, cx.app());
    // Needed even when set_saved saw no difference, because the prepared trace brings its own
    // samples.
    clear_caches(cx.app());
    // The prepared trace is taken only in place of a built one, for a form that has a channel, and
    // if it was made with this view's own environment object, compared by address.
    if (!built || !saved_.channel.channel || &prepared.environment() != environment_.get()) {
        // The trace is built again from the saved form at the next frame.
        trace_built_ = false;
        return prepared;
    }
    // Undoes the mark set_saved may have left; without this the next render would throw the
    // installed trace away and build another.
    trace_built_ = true;
    traces::ChannelTrace replaced = widgets::install_prepared_trace(
        trace_, std::move(prepared), saved_.channel, cx.app(), *environment_);
    trace_->set_collect_statistics(true);
    return replaced;
}

// Falls back on the saved channel's id while no current trace exists. The result refers into the
// view, so it should not be kept across a change of the trace or the form.
const std::array<std::uint8_t, 16>& HistogramView::trace_identity() const {
    return trace_built_ && trace_ ? trace_->id() : saved_.channel.id.bytes;
}

void HistogramView::rebuild_trace(kui::App& app) {
    trace_.reset();
    if (saved_.channel.channel) {
        // Bucketing reads every sample with its lap time, gaps included: the laps the trace
        // started loading are loaded again with those samples.
        trace_.emplace(trace_record(saved_.channel), true, app, *environment_);
        trace_->set_collect_statistics(true);
        trace_->resync_selection();
    }
    // Set even when the form has no channel, so that render does not try again each frame; trace_
    // is then empty and prepare returns empty data.
    trace_built_ = true;
}

// Smallest and largest finite value of a lap, found by uniting each value as a range of its own.
// Samples of 3, a gap, NaN and 1 give 1 to 3; a lap with no finite value gives no range and so
// does not affect the bounds. It reads all samples on every call, and needs trace_ to be set.
std::optional<std::pair<double, double>> HistogramView::value_range(const traces::TraceLap& lap) {
    const auto samples = trace_->lap_statistic_samples(lap);
    if (!samples)
        return std::nullopt;
    std::optional<std::pair<double, double>> range;
    for (const auto& s : *samples)
        if (s.value && std::isfinite(*s.value))
            range = unite(range, std::pair{*s.value, *s.value});
    return range;
}

namespace {

// Samples without a value are passed on as they are, because the counting expects gaps to be in
// the run.
std::vector<telemetry::TimedSample> timed_samples(const std::vector<traces::ReadoutValue>& run) {
    std::vector<telemetry::TimedSample> timed;
    timed.reserve(run.size());
    for (const auto& s : run)
        timed.push_back({s.x, s.value});
    return timed;
}

}  // namespace

// Brings a cached count up to date from the samples that changed, so a lap that is still growing
// need not be counted from its start. Null means that this can't be done and the caller must count
// the whole lap. It uses the entry's own bounds, bucket count and weight, which bucket_values has
// matched to the current ones beforehand.
BucketArray HistogramView::folded_change(const CacheEntry& entry, const traces::TraceLap& lap) {
    if (!entry.trace_version || !entry.values)
        return nullptr;
    const auto changes = trace_->lap_changes_since(lap, *entry.trace_version);
    // A break in the samples is counted from the whole lap again.
    if (!changes || changes->has_discontinuity || !changes->removed_statistics ||
        !changes->appended_statistics)
        return nullptr;
    std::optional<telemetry::TimedSample> kept;
    if (changes->last_statistic_kept)
        kept = telemetry::TimedSample{changes->last_statistic_kept->first,
                                      changes->last_statistic_kept->second};
    // A new array is made and the old one left untouched, since the data of an earlier frame may
    // still share it.
    return std::make_shared<const std::vector<double>>(
        changed_bucket_values(*entry.values, timed_samples(*changes->removed_statistics),
                              timed_samples(*changes->appended_statistics), kept, entry.bounds,
                              entry.buckets, entry.time_weighted));
}

// Counts of one lap, by the cheapest way that is right: the cached array if the samples are
// unchanged, a fold of the changes if possible, else a full count. Null means the lap has no
// series. The caller chooses cache and key, and the entry under that key is replaced whenever the
// settings or bounds no longer match.
BucketArray HistogramView::bucket_values(std::map<CacheKey, CacheEntry>& cache, CacheKey key,
                                         const traces::TraceLap& lap, HistogramBounds bounds) {
    const traces::LapSeries* series = trace_->lap_series(lap);
    if (!series)
        return nullptr;
    const std::uint64_t version = series_version(*series);
    const bool by_time = time_weighted(saved_);
    const traces::LapCacheHandle lap_cache = trace_->lap_cache(lap);
    // Without a loaded result the version stays empty, and a later change then leads to a full
    // count instead of a fold.
    const std::optional<traces::ChannelCacheVersion> trace_version =
        lap_cache && lap_cache->result ? std::optional(lap_cache->result->version) : std::nullopt;
    // The bounds are compared as well as the key, because lap_cache_ uses 0 as the second half of
    // its keys and so has one entry per lap whatever its bounds.
    if (const auto found = cache.find(key);
        found != cache.end() && found->second.bounds == bounds &&
        found->second.buckets == saved_.buckets && found->second.time_weighted == by_time) {
        if (found->second.series_version == version)
            return found->second.values;
        if (auto folded = folded_change(found->second, lap)) {
            // All three are renewed together: a new array under an old trace version would have
            // the same changes folded in twice next time.
            found->second.series_version = version;
            found->second.trace_version = trace_version;
            found->second.values = std::move(folded);
            return found->second.values;
        }
    }
    const auto samples = series->statistic_samples_snapshot();
    std::vector<telemetry::TimedSample> timed;
    // A series without samples is counted as an empty run, and that result is cached like any
    // other.
    if (samples) {
        timed.reserve(samples->size());
        for (const auto& s : *samples)
            timed.push_back({s.x, s.value});
    }
    auto values = std::make_shared<const std::vector<double>>(
        lap_bucket_values(timed, std::nullopt, bounds, saved_.buckets, by_time));
    cache[key] = {.series_version = version,
                  .trace_version = trace_version,
                  .bounds = bounds,
                  .buckets = saved_.buckets,
                  .time_weighted = by_time,
                  .values = values};
    return values;
}

namespace {

// The grouping works on positions, so the outings are listed in the same order as the laps and
// each position leads back to its lap.
std::vector<std::vector<HistogramView::Lap>> lap_groups(const std::vector<HistogramView::Lap>& laps,
                                                        bool by_outing) {
    std::vector<std::uint64_t> outings;
    outings.reserve(laps.size());
    for (const auto& lap : laps)
        outings.push_back(lap.outing);
    std::vector<std::vector<HistogramView::Lap>> groups;
    for (const auto& positions : histogram_lap_groups(outings, by_outing)) {
        auto& group = groups.emplace_back();
        for (std::size_t i : positions)
            group.push_back(laps[i]);
    }
    return groups;
}

}  // namespace

std::shared_ptr<const std::vector<GroupMeanHistogram>> HistogramView::group_means(
    const std::vector<std::vector<Lap>>& groups, HistogramBounds bounds, std::set<CacheKey>& used) {
    auto means = std::make_shared<std::vector<GroupMeanHistogram>>();
    for (const std::vector<Lap>& group : groups) {
        std::vector<BucketArray> arrays;
        for (const Lap& lap : group) {
            const CacheKey key{lap.lap.identity, bounds_hash(bounds)};
            // Noted before the counting and for every lap in the groups, because prepare erases
            // each group entry whose key is not in this set.
            used.insert(key);
            if (auto values = bucket_values(group_cache_, key, lap.lap, bounds))
                arrays.push_back(std::move(values));
        }
        // A group none of whose laps has values draws no mean.
        if (!arrays.empty())
            means->push_back(
                {std::make_shared<const std::vector<double>>(*mean_of_lap_arrays(arrays)),
                 group.front().colour});
    }
    return means;
}

// Collects all that one frame draws. Steps depend on each other: the trace is refreshed first,
// then laps are sorted into selected and other ones, bounds follow from their ranges, and counts
// follow from the bounds. Unused cache entries are erased once it is known what was used.
std::shared_ptr<HistogramData> HistogramView::prepare(const kui::App& app) {
    auto data = std::make_shared<HistogramData>();
    if (!trace_)
        return data;
    // A suspended trace is not refreshed, and the frame is drawn from what it already holds.
    if (!trace_->suspended()) {
        const auto laps = saved_.laps == wr::DrawnLaps::all ? traces::DrawnLaps::All
                                                            : traces::DrawnLaps::Selected;
        if (trace_->laps() != laps)
            trace_->set_laps(laps);
        (void)trace_->sync_extra_laps();  // a replaced list is drawn from the next refresh
        trace_->refresh_unless_gated();
    }
    // The trace's copy of a library script that no longer loads would count what the file said
    // before: no lap has a histogram then, and the counts already made wait for it to load again.
    if (library_script_failure(trace_->channel(), app))
        return data;
    const SelectedLaps& selection = app.global<SelectedLapsEntity>().entity.read(app);
    const bool color_by_lap = saved_.color_by == wr::ColorBy::lap;
    std::vector<Lap> shown;
    std::vector<Lap> others;
    std::unordered_set<std::uint64_t> selected;
    for (const traces::TraceLap& lap : environment_->selected_laps()) {
        // Entered before the lookup, so a selected lap with no selection entry is not drawn as one
        // of the other laps either. The 0 given below as outing has no effect, as only the other
        // laps are grouped.
        selected.insert(lap.identity);
        if (const SelectedLapEntry* entry = selection.find(lap.identity))
            shown.push_back({lap, trace_color(selection, entry->lap, color_by_lap), 0});
    }
    if (saved_.laps == wr::DrawnLaps::all)
        for (const traces::TraceLap& lap : trace_->extra_laps())
            if (!selected.contains(lap.identity)) {
                // Laps without a known outing share the value 0 and so fall into one group when
                // colouring by outing.
                const std::uint64_t outing = environment_->outing_of(lap).value_or(0);
                others.push_back({lap, unshown_lap_color(selection, outing, color_by_lap), outing});
            }
    const std::vector<std::vector<Lap>> groups = lap_groups(others, !color_by_lap);
    // A lap that has left the selection loses its entry here; if it is still drawn as another lap,
    // it is counted in group_cache_.
    std::erase_if(lap_cache_, [&](const auto& e) { return !selected.contains(e.first.first); });

    std::optional<std::pair<double, double>> others_range;
    for (const Lap& lap : others)
        others_range = unite(others_range, value_range(lap.lap));
    const bool interleaved = saved_.mode == wr::HistogramMode::interleaved;
    std::set<CacheKey> used_groups;
    if (interleaved) {
        // One range for everything in the chart: selected laps of 0 to 10 and 5 to 20 with others
        // of -5 to 3 give -5 to 20, to which the bound settings are then applied.
        std::optional<std::pair<double, double>> all = others_range;
        for (const Lap& lap : shown)
            all = unite(all, value_range(lap.lap));
        data->shared_bounds = histogram_bounds(all, bound_settings(saved_));
        data->has_shared_bounds = data->shared_bounds.valid();
        // Without valid bounds no lap can be counted, so the selected ones are dropped and the
        // chart stays empty.
        if (!data->has_shared_bounds)
            shown.clear();
        else
            data->shared_means = group_means(groups, data->shared_bounds, used_groups);
    }
    std::vector<std::vector<double>> drawn;
    // Read in both modes, so this relies on HistogramData starting out with a list and not with
    // null. In multiple mode the means are added per lap further down.
    for (const auto& mean : *data->shared_means)
        drawn.push_back(*mean.values);
    for (const Lap& lap : shown) {
        // In multiple mode each chart has bounds from its own lap and the other laps. Ten other
        // laps beside three charts with different bounds need up to thirty group entries; where
        // the bounds come out equal, the key is the same and the counts are shared.
        const HistogramBounds bounds =
            interleaved ? data->shared_bounds
                        : histogram_bounds(unite(value_range(lap.lap), others_range),
                                           bound_settings(saved_));
        if (!bounds.valid())
            continue;
        BucketArray values = bucket_values(lap_cache_, {lap.lap.identity, 0}, lap.lap, bounds);
        if (!values)
            continue;
        auto means = interleaved ? data->shared_means : group_means(groups, bounds, used_groups);
        if (!interleaved)
            for (const auto& mean : *means)
                drawn.push_back(*mean.values);
        drawn.push_back(*values);
        data->laps.push_back({.lap = lap.lap.identity,
                              .colour = lap.colour,
                              .values = std::move(values),
                              .means = std::move(means),
                              .bounds = bounds});
    }
    // Group entries of laps or bounds no longer drawn go.
    std::erase_if(group_cache_, [&](const auto& e) { return !used_groups.contains(e.first); });
    // One scale from all the arrays drawn, means included, so bar heights can be compared between
    // the charts.
    data->count_scale = count_scale(drawn, saved_.logarithmic_count_axis);
    return data;
}

// Cells over the plot area, one per bucket and lap side by side, each with its bucket's tooltip
// and lit in its lap's colour under the pointer.
kui::AnyElement HistogramView::hover_row(const std::string& name, HistogramBounds range,
                                         const std::vector<const LapHistogram*>& laps,
                                         const HistogramPaintStyle& style, float rem) const {
    // Laid out for an empty area at the origin, which turns the plot area's edges into plain
    // offsets; the real size is left to the layout.
    const kui::Bounds insets =
        histogram_plot_area({{0, 0}, {0, 0}}, rem, style.label_rems, style.show_axes);
    // Room under the cells, larger when axis values are drawn: with a rem of 14 pixels it is 18
    // with them and 10 without.
    const float bottom = (style.show_axes ? 9.0F : 5.0F) / 7.0F * rem;
    auto row = kui::div();
    row.absolute()
        .top(kui::px(insets.top()))
        .left(kui::px(insets.left()))
        .right(kui::px(insets.top()))
        .bottom(kui::px(bottom))
        .flex()
        .flex_row();
    const std::size_t n = laps.empty() ? 0 : laps.front()->values->size();
    // Buckets run in the outer loop, so the cells of one bucket stand next to each other: two laps
    // and three buckets make six cells, the first two for bucket 0. The first lap sets the number
    // of buckets.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t o = 0; o < laps.size(); ++o) {
            const auto& values = *laps[o]->values;
            // A lap with fewer values than the first one shows 0 for the rest and is not read past
            // its end.
            const double value = i < values.size() ? values[i] : 0.0;
            const BucketTooltip tip =
                bucket_tooltip_text(range, i, n, value, style.time_weighted, style.unit);
            auto cell = kui::div();
            cell.id(kui::ElementId(
                        kui::SharedString(fmt::format("histogram-hover-{}-{}-{}", name, i, o)),
                        id_of(saved_.id)))
                .flex_1()
                .h_full()
                .tooltip(bucket_tooltip(tip));
            row.child(orsolt::ui::hover_bg_faded(std::move(cell), laps[o]->colour));
        }
    return kui::into_any(std::move(row));
}

kui::AnyElement HistogramView::render(kui::Window& window, kui::Context<HistogramView>& cx) {
    if (!trace_built_) {
        // Held in a named local so that it lives until rebuild_trace has returned.
        const auto gate = ShownPageGate::of_view(cx.entity_id(), cx.app());
        rebuild_trace(cx.app());
    }
    // Must come before the style, whose label sizes are worked out from this data. The canvas
    // shares the pointer, and each render puts a new object here instead of changing the old one.
    data_ = prepare(cx.app());
    HistogramPaintStyle style{
        .interleaved = saved_.mode == wr::HistogramMode::interleaved,
        .show_axes = saved_.show_x_axis_values,
        .time_weighted = time_weighted(saved_),
        .unit = trace_ ? trace_->display_unit_label() : std::string{},
        .label_rems = histogram_label_rems(*data_, saved_.show_x_axis_values, time_weighted(saved_),
                                           window, cx.app())};
    const float rem = window.rem_size();
    auto body = kui::div();
    body.id(kui::ElementId(kui::SharedString("histogram-widget"), cx.entity_id()))
        .size_full()
        .relative_position();
    if (style.interleaved) {
        // The pointers lead into data_ and are used only during the call to hover_row, so data_
        // must not be replaced in between.
        std::vector<const LapHistogram*> laps;
        for (const auto& lap : data_->laps)
            laps.push_back(&lap);
        const HistogramBounds range =
            data_->has_shared_bounds ? data_->shared_bounds : HistogramBounds{};
        body.child(histogram_canvas(data_, std::nullopt, style).size_full())
            .child(hover_row("interleaved", range, laps, style, rem));
        return kui::into_any(std::move(body));
    }
    // Multiple mode: a grid of one chart per lap, separated by lines.
    const std::size_t count = data_->laps.size();
    const std::size_t columns = histogram_grid_columns(count);
    body.flex().flex_col();
    // Runs at least once, so a histogram without laps still gets a row of empty panels. The step
    // must not be 0, which means histogram_grid_columns has to return at least 1 even for a count
    // of 0.
    for (std::size_t first = 0; first < std::max<std::size_t>(count, 1); first += columns) {
        auto grid_row = kui::div();
        grid_row.flex().flex_row().flex_1().w_full().min_h(kui::px(0));
        // Always fills the row to its full number of columns. With five laps in three columns, the
        // second row has panels 3 and 4 and an empty one, so its charts are as wide as those
        // above.
        for (std::size_t v = first; v < first + columns; ++v) {
            auto panel = kui::div();
            panel.flex_1().h_full().min_w(kui::px(0)).relative_position();
            if (v < count) {
                const LapHistogram& lap = data_->laps[v];
                const std::string name = fmt::format("multiple-{}", lap.lap);
                panel.id(kui::ElementId(kui::SharedString("histogram-panel"), lap.lap))
                    .child(histogram_canvas(data_, v, style).size_full())
                    .child(hover_row(name, lap.bounds, {&lap}, style, rem));
                const kui::Hsla line = design::design_color("border");
                // Lines are drawn only between two charts. With five laps in three columns, panel
                // 4 has no line on its right because no lap follows, and only panels 0 and 1 have
                // one below, as nothing lies under panel 2.
                if ((v % columns) + 1 < columns && v + 1 < count)
                    panel.border_r(kui::px(1)).border_color(line);
                if (v + columns < count)
                    panel.border_b(kui::px(1)).border_color(line);
            }
            grid_row.child(std::move(panel));
        }
        body.child(std::move(grid_row));
    }
    return kui::into_any(std::move(body));
}

}  // namespace kelvanor::desk::widgets
