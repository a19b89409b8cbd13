#pragma once
// The histogram widget drawn in a widget row: the values of one channel over the shown laps
// counted (or weighted by the time spent) into up to 512 buckets, one chart per lap or one
// chart with every lap's bars side by side, behind the mean of the laps that take part without
// being shown.
//
// A view entity of the UI thread. Each lap's bucket values are kept with the series version,
// bounds, bucket count and weighting they were made from, and counted again only when one of
// them changed.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "kelvanor-desk/page/app_trace_environment.hpp"
#include "kelvanor-desk/widgets/histogram/histogram_data.hpp"
#include "kelvanor-desk/widgets/widget_data_snapshot.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/subscription.hpp"

namespace kelvanor::desk::widgets {

using application::records::widgets::PersistedHistogramWidget;
using BucketArray = std::shared_ptr<const std::vector<double>>;

struct GroupMeanHistogram {
    BucketArray values;
    kui::Hsla colour{};
};

struct LapHistogram {
    std::uint64_t lap = 0;
    kui::Hsla colour{};
    BucketArray values;
    std::shared_ptr<const std::vector<GroupMeanHistogram>> means;
    HistogramBounds bounds{};
};

struct HistogramData {
    bool has_shared_bounds = false;
    HistogramBounds shared_bounds{};
    std::vector<LapHistogram> laps;
    CountScale count_scale{};
    std::shared_ptr<const std::vector<GroupMeanHistogram>> shared_means =
        std::make_shared<const std::vector<GroupMeanHistogram>>();
};

struct HistogramPaintStyle;

// The saved form's bucket count clamped into 1 to 512.
std::uint64_t clamp_histogram_buckets(std::uint64_t buckets);

class HistogramView {
  public:
    // A lap the widget counts, in the colour it is drawn in.
    struct Lap {
        traces::TraceLap lap;
        kui::Hsla colour{};
        std::uint64_t outing = 0;  // 0 without an outing
    };

    static kui::Entity<HistogramView> create(kui::App& app, const PersistedHistogramWidget& saved);
    // Takes new settings; the kept bucket values are dropped when the weighting, the bucket
    // count, a bound or an automatic flag changed, the trace when the channel, its display unit
    // or its smoothing changed.
    void set_saved(const PersistedHistogramWidget& saved, kui::App& app);
    const PersistedHistogramWidget& saved() const { return saved_; }
    const HistogramData& data() const { return *data_; }
    const std::optional<traces::ChannelTrace>& trace() const { return trace_; }
    // The identity of the channel the histogram draws: its trace's, or, while the trace is still
    // to be built from the saved form, the saved channel's, which that trace takes.
    const std::array<std::uint8_t, 16>& trace_identity() const;
    // The histogram's one trace (index 0), as the script reload lane and the page gate reach it:
    // false for any other index or before the trace is built. A trace the visit leaves drawing
    // another generation (a reloaded script) keeps its channel in the saved form, and the laps
    // are counted afresh.
    bool visit_listed_trace(std::size_t index,
                            const std::function<void(traces::ChannelTrace&)>& visit,
                            kui::Context<HistogramView>& cx);
    // Told the saved form the view changed itself (a reloaded script), so that the page keeps
    // it and does not hand the old one back.
    void set_on_saved_change(std::function<void(const PersistedHistogramWidget&, kui::App&)> f) {
        on_saved_change_ = std::move(f);
    }
    // Both caches are taken out and freed on a background thread: a long outing's counts never
    // stall the frame that changed the settings.
    void clear_caches(kui::App& app);
    // The trace computes its laps again and both caches go, with the settings as they are (a
    // unit or smoothing chosen again).
    void reload_channel(kui::App& app);
    // The assistant's change of the histogram's channel: its trace becomes `prepared` (a trace
    // built with this view's environment), the view takes `saved` and counts afresh; gives back
    // the trace it replaced, or `prepared` itself when the trace is built again from `saved`.
    traces::ChannelTrace install_channel_trace(const PersistedHistogramWidget& saved,
                                               traces::ChannelTrace prepared,
                                               kui::Context<HistogramView>& cx);
    const std::shared_ptr<traces::AppTraceEnvironment>& trace_environment() const {
        return environment_;
    }
    // What the histogram shows, for the assistant: prepared as a frame would prepare it; pending
    // while a shown lap's series still computes.
    WidgetDataSnapshot data_snapshot(kui::App& app);
    kui::AnyElement render(kui::Window& window, kui::Context<HistogramView>& cx);

  private:
    struct CacheEntry {
        std::uint64_t series_version = 0;
        // The trace's version of the series counted: what its changes are asked since.
        std::optional<traces::ChannelCacheVersion> trace_version;
        HistogramBounds bounds{};
        std::uint64_t buckets = 0;
        bool time_weighted = false;
        BucketArray values;
    };

    HistogramView() = default;
    void rebuild_trace(kui::App& app);
    std::shared_ptr<HistogramData> prepare(const kui::App& app);
    std::optional<std::pair<double, double>> value_range(const traces::TraceLap& lap);
    // The entry's values with the change of the lap's series since it was counted folded in;
    // none when the trace cannot tell the change (the lap is then counted whole).
    BucketArray folded_change(const CacheEntry& entry, const traces::TraceLap& lap);
    BucketArray bucket_values(std::map<std::pair<std::uint64_t, std::uint64_t>, CacheEntry>& cache,
                              std::pair<std::uint64_t, std::uint64_t> key,
                              const traces::TraceLap& lap, HistogramBounds bounds);
    kui::AnyElement hover_row(const std::string& name, HistogramBounds range,
                              const std::vector<const LapHistogram*>& laps,
                              const HistogramPaintStyle& style, float rem) const;
    // The mean of each group of the laps not shown at `bounds`, in the colour of its first lap;
    // the cache keys it reads join `used`.
    std::shared_ptr<const std::vector<GroupMeanHistogram>> group_means(
        const std::vector<std::vector<Lap>>& groups, HistogramBounds bounds,
        std::set<std::pair<std::uint64_t, std::uint64_t>>& used);

    PersistedHistogramWidget saved_;
    std::function<void(const PersistedHistogramWidget&, kui::App&)> on_saved_change_;
    std::shared_ptr<traces::AppTraceEnvironment> environment_;
    std::optional<traces::ChannelTrace> trace_;
    bool trace_built_ = false;
    // Shown laps by lap identity; the other laps by identity and the bounds' hash.
    std::map<std::pair<std::uint64_t, std::uint64_t>, CacheEntry> lap_cache_;
    std::map<std::pair<std::uint64_t, std::uint64_t>, CacheEntry> group_cache_;
    std::shared_ptr<HistogramData> data_ = std::make_shared<HistogramData>();
    std::vector<kui::Subscription> subscriptions_;
};

}  // namespace kelvanor::desk::widgets
