// Construction of a channel trace, its lap list, and the versioned refresh of its lap caches.
#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "kelvanor-desk-model/traces/current_channel_definition.hpp"
#include "kelvanor-desk-model/traces/page_gate_mark.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::desk::traces {

using telemetry::LapAxis;
using telemetry::scripting::Channel;
using telemetry::scripting::MathChannel;

namespace {

constexpr double kSmoothingThreshold = 0.001;
constexpr std::uint64_t kRetryIntervalMs = 1000;

// A computed lap series can be large: the ones a trace lets go are freed on the background
// executor. A cache another holder still reads keeps its series; the cache state itself, which
// holds the computation's hand-over to this thread, goes here.
void release_results(std::vector<LapCacheHandle> caches, kui::BackgroundExecutor& pool) {
    auto results = std::make_shared<std::vector<VersionedChannelCache>>();
    for (LapCacheHandle& cache : caches)
        if (cache && cache.use_count() == 1 && cache->result) {
            results->push_back(std::move(*cache->result));
            cache->result.reset();
        }
    caches.clear();
    if (!results->empty())
        pool.run([results]() mutable { results.reset(); });
}

bool is_scripted(const Channel& channel) {
    return channel.math() && channel.math()->scripted_channel() != nullptr;
}

// Up to this many extra laps, looking each up in the list is quicker than sorting.
constexpr std::size_t kLinearDedupLimit = 32;

// Appends each extra lap not listed already (in `laps` or earlier among the extras), in order.
// A table of all laps lists every lap of every outing here, each frame and for every column.
void append_unlisted_laps(std::vector<TraceLap>& laps, const std::vector<TraceLap>& extras) {
    if (extras.size() <= kLinearDedupLimit) {
        for (const TraceLap& lap : extras) {
            if (std::find(laps.begin(), laps.end(), lap) == laps.end())
                laps.push_back(lap);
        }
        return;
    }
    // Each candidate by identity, then position: the first of equal identities is the one kept.
    const std::size_t listed = laps.size();
    std::vector<std::pair<std::uint64_t, std::size_t>> order;
    order.reserve(listed + extras.size());
    for (std::size_t i = 0; i < listed; ++i)
        order.emplace_back(laps[i].identity, i);
    for (std::size_t i = 0; i < extras.size(); ++i)
        order.emplace_back(extras[i].identity, listed + i);
    std::sort(order.begin(), order.end());
    std::vector<char> keep(extras.size(), 0);
    for (std::size_t i = 0; i < order.size(); ++i) {
        const bool first_of_identity = i == 0 || order[i - 1].first != order[i].first;
        if (first_of_identity && order[i].second >= listed)
            keep[order[i].second - listed] = 1;
    }
    for (std::size_t i = 0; i < extras.size(); ++i) {
        if (keep[i])
            laps.push_back(extras[i]);
    }
}

}  // namespace

std::optional<LapData> ChannelTrace::read_lap(const TraceLap& lap,
                                              const PreparedChannelContext& prepared) const {
    if (prepared) {
        if (const auto found = prepared->find(lap.identity); found != prepared->end())
            return found->second;
    }
    return environment_->read_lap(lap);
}

float clamp_point_radius(float radius) {
    if (!std::isfinite(radius))
        return 1.5f;
    return std::clamp(radius, 0.5f, 8.0f);
}

bool TraceSharedCells::is_in_flight(std::uint64_t identity) {
    std::lock_guard lock(in_flight_mutex);
    return in_flight.contains(identity);
}

ChannelTrace::ChannelTrace(const PersistedTelemetryPlotChannel& record, bool load_now,
                           kui::App& app, TraceEnvironment& environment)
    : app_(&app),
      environment_(&environment),
      id_(record.id),
      channel_(record.channel),
      fill_opacity_(record.fill_opacity),
      smoothness_(record.smoothness),
      point_radius_(clamp_point_radius(record.point_radius)),
      line_style_(record.line_style),
      show_value_(record.show_value),
      display_unit_override_(record.display_unit_override),
      reference_lap_(environment.reference_lap()),
      lap_focus_(environment.lap_focus()),
      x_axis_(environment.x_axis()),
      unit_system_(environment.unit_system()),
      suspended_(!load_now),
      page_gate_(current_page_gate_mark()) {
    // A trace shown at once draws its channel as the library and the script settings define it
    // now; a staged trace keeps the saved form its change was prepared from.
    if (load_now && channel_)
        if (auto current = current_channel_definition(*channel_, app))
            channel_ = std::move(*current);
    if (load_now)
        refresh_series(drawn_laps(), true);
    else
        readiness_ = start_activation_gate(app);
}

std::vector<TraceLap> ChannelTrace::drawn_laps() const {
    if (fixed_laps_)
        return *fixed_laps_;
    const std::vector<TraceLap> selected = environment_->selected_laps();
    const std::optional<TraceLap> reference = environment_->reference_lap();
    std::vector<TraceLap> laps;
    laps.reserve(selected.size() + extra_laps_.size());
    if (reference && std::find(selected.begin(), selected.end(), *reference) != selected.end())
        laps.push_back(*std::find(selected.begin(), selected.end(), *reference));
    for (const TraceLap& lap : selected) {
        if (!reference || !(lap == *reference))
            laps.push_back(lap);
    }
    append_unlisted_laps(laps, extra_laps_);
    return laps;
}

bool ChannelTrace::sync_extra_laps() {
    if (suspended_)
        return false;
    std::vector<TraceLap> laps;
    if (laps_ == DrawnLaps::All) {
        laps = environment_->all_laps();
        if (most_extra_laps_ && laps.size() > *most_extra_laps_)
            laps.resize(*most_extra_laps_);
    }
    if (laps == extra_laps_)
        return false;
    settled_.reset();
    extra_laps_ = std::move(laps);
    refresh_series(drawn_laps(), true);
    return true;
}

Channel ChannelTrace::drawn_channel(Channel channel) const {
    if (smoothness_ > kSmoothingThreshold)
        return MathChannel::smoothed(std::move(channel), std::clamp(smoothness_, 0.0, 1.0));
    return channel;
}

std::optional<Channel> ChannelTrace::effective_channel() const {
    if (!channel_)
        return std::nullopt;
    return drawn_channel(*channel_);
}

void ChannelTrace::clear_caches() {
    settled_.reset();
    set_aside_.clear();
    if (lap_caches_.empty())
        return;
    lap_caches_.clear();
    cache_versions_.clear();
    shared_->version.fetch_add(1);
}

ChannelCacheVersion ChannelTrace::version_for(
    const TraceLap& lap, const std::optional<LapData>& data, const Channel& channel,
    std::optional<std::uint64_t> reference_revision,
    std::optional<LapAlignment> reference_alignment) const {
    ChannelCacheVersion version;
    version.generation = generation_;
    version.lap_revision = data ? data->revision : 0;
    if (channel.uses_reference() && reference_lap_) {
        version.reference = reference_revision;
        version.reference_identity = reference_lap_->identity;
        const LapAlignment own =
            data && data->alignment ? *data->alignment : environment_->alignment(lap);
        version.offset =
            reference_alignment.value_or(environment_->alignment(*reference_lap_)).on(x_axis_) -
            own.on(x_axis_);
    }
    if (is_scripted(channel) && data && data->view) {
        if (const auto first = data->view->locate(0.0); first && first->file)
            version.storage =
                StorageStamp{first->file->sample_count(), first->file->sample_count() > 0};
    }
    return version;
}

// A cache stays when nothing it was computed from has changed, or its computation is still
// running for the same placement.
ChannelTrace::KeptCache ChannelTrace::kept_cache(const TraceLap& lap,
                                                 const ChannelCacheVersion& version) const {
    const auto entity = lap_caches_.find(lap);
    if (entity == lap_caches_.end())
        return {};
    const auto recorded = cache_versions_.find(lap);
    const LapCacheState& cache = *entity->second;
    const bool recorded_equal = recorded != cache_versions_.end() && recorded->second == version;
    // A finished computation that gave nothing (the channel cannot be evaluated on the lap)
    // stays too: the same inputs would give nothing again.
    if (!cache.stale && recorded_equal &&
        (cache.running || !cache.result || cache.result->version.same_placement(version)))
        return {.cache = &cache};
    // A computation still running for the same placement is left to finish, even for other
    // data: the lap is looked at again once it is in.
    const bool kept = cache.running && (recorded == cache_versions_.end() ||
                                        recorded->second.same_placement(version));
    return kept ? KeptCache{.cache = &cache, .only_while_running = true} : KeptCache{};
}

bool ChannelTrace::still_settled() const {
    return settled_ && settled_->cells == shared_.get() &&
           settled_->version == shared_->version.load() && settled_->generation == generation_ &&
           !retry_pending_ && environment_->reads_mark() == settled_->reads_mark;
}

// A live lap whose cache is only behind in its data grows in place by its merged change.
bool ChannelTrace::extends_in_place(const TraceLap& lap, const ChannelCacheVersion& version) {
    const auto recorded = cache_versions_.find(lap);
    if (lap.kind != TraceLapKind::Live || recorded == cache_versions_.end() ||
        !recorded->second.same_placement(version))
        return false;
    const auto change = environment_->changes_since(lap, recorded->second.lap_revision);
    return change && change->status != kNoChangeStatus && extend_lap_series(*change);
}

void ChannelTrace::refresh_series(std::vector<TraceLap> laps, bool prune,
                                  const PreparedChannelContext& prepared) {
    settled_.reset();
    // The frame's time for refreshes is up: a later frame refreshes again.
    if (page_gate_expired(page_gate_, environment_->now_ms()))
        return;
    // Only a refresh of all the drawn laps from the environment's own reads can settle; a
    // live lap may grow and a scripted channel may be retried without any read changing.
    const std::optional<std::uint64_t> reads_mark =
        prune && !prepared && !staged_ ? environment_->reads_mark() : std::nullopt;
    bool settles = reads_mark.has_value();
    // Only a trace built ahead of being shown times its steps.
    UiStepTimer timer(readiness_.gate() ? app_ : nullptr);
    std::unordered_set<TraceLap, TraceLapHash> stale;
    if (prune) {
        for (const auto& [lap, cache] : lap_caches_)
            stale.insert(lap);
    }
    const std::optional<Channel> channel = effective_channel();
    if (!channel) {
        clear_caches();
        return;
    }
    if (!reference_lap_ && channel->requires_reference_lap()) {
        clear_caches();
        return;
    }
    std::optional<LapData> reference;
    if (reference_lap_)
        reference = read_lap(*reference_lap_, prepared);
    const std::optional<std::uint64_t> reference_revision =
        reference ? std::optional(reference->revision) : std::nullopt;
    settles = settles && !is_scripted(*channel);
    bool parked = false;
    for (const TraceLap& lap : laps) {
        stale.erase(lap);
        settles = settles && lap.kind == TraceLapKind::Recorded;
        std::optional<LapData> data = read_lap(lap, prepared);
        const ChannelCacheVersion version =
            version_for(lap, data, *channel, reference_revision,
                        reference ? reference->alignment : std::nullopt);
        if (shared_->is_in_flight(lap.identity)) {
            retry_pending_ = true;
            settles = false;
            continue;
        }
        restore_set_aside(lap, version);
        if (const KeptCache kept = kept_cache(lap, version); kept.cache) {
            // A scripted lap computed from other inputs than these is refreshed again once its
            // computation is in; one computed from these very inputs needs nothing more.
            if (is_scripted(*channel) && kept.only_while_running)
                retry_pending_ = true;
            settles = settles && !kept.cache->running;
            continue;
        }
        settles = false;
        if (extends_in_place(lap, version) ||
            updates_script_in_place(lap, version, data, *channel, reference))
            continue;
        // A staged trace hands over one lap's cache at a time: once one is parked, the other
        // laps and the pruning wait for the steps that follow.
        if (staged_ && pending_cache_) {
            parked = true;
            break;
        }
        cache_versions_[lap] = version;
        timer.record(UiTimingCategory::channel_context);
        start_computation(lap, version, std::move(data), *channel, reference, timer);
    }
    if (parked)
        return;
    bool removed = false;
    for (const TraceLap& lap : stale) {
        set_aside(lap);
        removed = lap_caches_.erase(lap) > 0 || removed;
        cache_versions_.erase(lap);
    }
    if (removed)
        shared_->version.fetch_add(1);
    if (settles && stale.empty() && !retry_pending_)
        settled_ = SettledRefresh{.reads_mark = *reads_mark,
                                  .version = shared_->version.load(),
                                  .generation = generation_,
                                  .cells = shared_.get()};
}

// A lap leaving the drawn laps often comes straight back (toggled in the files panel, or
// swapped with another): its finished cache is kept a while, for as long as its inputs hold.
void ChannelTrace::set_aside(const TraceLap& lap) {
    const auto cache = lap_caches_.find(lap);
    const auto version = cache_versions_.find(lap);
    if (cache == lap_caches_.end() || version == cache_versions_.end())
        return;
    const LapCacheState& state = *cache->second;
    if (state.running || state.stale || !state.result)
        return;
    std::erase_if(set_aside_, [&](const SetAsideCache& kept) { return kept.lap == lap; });
    if (set_aside_.size() == kMostSetAsideLaps)
        set_aside_.erase(set_aside_.begin());
    set_aside_.push_back({.lap = lap, .cache = cache->second, .version = version->second});
}

void ChannelTrace::restore_set_aside(const TraceLap& lap, const ChannelCacheVersion& version) {
    const auto kept = std::find_if(set_aside_.begin(), set_aside_.end(),
                                   [&](const SetAsideCache& entry) { return entry.lap == lap; });
    if (kept == set_aside_.end())
        return;
    // Only a cache computed from exactly these inputs comes back; any other is computed anew.
    if (!lap_caches_.contains(lap) && kept->version == version) {
        lap_caches_.insert_or_assign(lap, kept->cache);
        cache_versions_[lap] = version;
        shared_->version.fetch_add(1);
    }
    set_aside_.erase(kept);
}

void ChannelTrace::start_computation(const TraceLap& lap, const ChannelCacheVersion& version,
                                     std::optional<LapData> data, const Channel& channel,
                                     const std::optional<LapData>& reference, UiStepTimer& timer) {
    LapCacheRequest request{
        .version = version,
        .lap = data ? data->view : nullptr,
        .reference_lap = reference && channel.uses_reference() ? reference->view : nullptr,
        .reference_offset = version.offset,
        .channel = channel,
        .x_axis = x_axis_,
        .display_unit_override = display_unit_override_,
        .unit_system = unit_system_,
        .collect_readouts = collect_readouts_,
        .collect_statistics = collect_statistics_,
    };
    timer.record(UiTimingCategory::channel_capture);
    auto cache = std::make_shared<LapCacheState>();
    std::weak_ptr<LapCacheState> weak = cache;
    std::shared_ptr<TraceSharedCells> shared = shared_;
    TraceEnvironment* environment = environment_;
    kui::BackgroundExecutor* pool = &app_->background();
    // Held by pointer: GCC 12 warns that a copied optional gate may be uninitialised.
    std::shared_ptr<const ReadinessGate> readiness;
    if (const auto& gate = readiness_.gate())
        readiness = std::make_shared<const ReadinessGate>(*gate);
    shared->computations_started.fetch_add(1);
    cache->task = app_->foreground().spawn([pool, request = std::move(request), weak, shared,
                                            environment, readiness]() -> kui::Task<void> {
        // A trace built ahead of being shown computes once it is swapped in; dropped before
        // that, it computes nothing.
        if (readiness && !co_await readiness->wait()) {
            if (const auto target = weak.lock())
                target->running = false;
            co_return;
        }
        // Awaited as a named task: GCC 12 destroys some awaited temporaries twice.
        auto computation = pool->spawn([request] { return compute_lap_cache(request); });
        auto result = co_await computation;
        const auto target = weak.lock();
        if (!target)
            co_return;
        target->running = false;
        // A trace cancelled meanwhile (replaced or retired) keeps nothing it no longer shows.
        if (shared->cancelled.load()) {
            if (result)
                pool->run([held = std::make_shared<std::optional<VersionedChannelCache>>(
                               std::move(result))]() mutable { held.reset(); });
            co_return;
        }
        target->result = std::move(result);
        shared->version.fetch_add(1);
        environment->request_redraw();
    });
    timer.record(UiTimingCategory::channel_spawn);
    if (staged_)
        pending_cache_ = LapCacheSlot{lap, std::move(cache)};
    else
        install_lap_cache(lap, std::move(cache));
}

// A new computation replaces the lap's cache: it only starts when the recorded version changed.
void ChannelTrace::install_lap_cache(const TraceLap& lap, LapCacheHandle cache) {
    settled_.reset();
    auto [at, inserted] = lap_caches_.try_emplace(lap, cache);
    if (inserted)
        return;
    std::vector<LapCacheHandle> replaced;
    replaced.push_back(std::exchange(at->second, std::move(cache)));
    release_results(std::move(replaced), app_->background());
}

void ChannelTrace::resync_selection() {
    settled_.reset();
    x_axis_ = environment_->x_axis();
    unit_system_ = environment_->unit_system();
    reference_lap_ = environment_->reference_lap();
    lap_focus_ = environment_->lap_focus();
    ++generation_;
    if (!lap_caches_.empty())
        shared_->version.fetch_add(1);
    std::vector<LapCacheHandle> replaced;
    for (auto& [lap, cache] : lap_caches_)
        replaced.push_back(std::move(cache));
    for (SetAsideCache& aside : set_aside_)
        replaced.push_back(std::move(aside.cache));
    set_aside_.clear();
    lap_caches_.clear();
    release_results(std::move(replaced), app_->background());
    cache_versions_.clear();
    if (!suspended_)
        refresh_series(drawn_laps(), true);
}

bool ChannelTrace::sync_settings(SettingsSync which) {
    if (which == SettingsSync::none || settings_synced(which))
        return false;
    settings_synced_[which == SettingsSync::first ? 0 : 1] = true;
    resync_selection();
    return true;
}

bool ChannelTrace::settings_synced(SettingsSync which) const {
    if (which == SettingsSync::none)
        return false;
    return settings_synced_[which == SettingsSync::first ? 0 : 1];
}

void ChannelTrace::run_due_retry() {
    if (!retry_pending_)
        return;
    const std::uint64_t now = environment_->now_ms();
    if (last_retry_ms_ && now - *last_retry_ms_ < kRetryIntervalMs)
        return;
    retry_pending_ = false;
    last_retry_ms_ = now;
    if (!suspended_)
        refresh_series(drawn_laps(), true);
}

const LapSeries* ChannelTrace::lap_series(const TraceLap& lap) {
    run_due_retry();
    const auto found = lap_caches_.find(lap);
    if (found == lap_caches_.end() || !found->second->result)
        return nullptr;
    return &found->second->result->series;
}

ReadoutsSnapshot ChannelTrace::lap_statistic_samples(const TraceLap& lap) {
    const LapSeries* series = lap_series(lap);
    return series ? series->statistic_samples_snapshot() : nullptr;
}

bool ChannelTrace::retire_step() {
    settled_.reset();
    shared_->cancelled.store(true);
    suspended_ = true;
    set_aside_.clear();
    // Computations waiting for a swap that will not come end now instead of with the trace.
    readiness_.release();
    if (pending_cache_) {
        pending_cache_.reset();
        return false;
    }
    if (!lap_caches_.empty()) {
        const TraceLap lap = lap_caches_.begin()->first;
        lap_caches_.erase(lap_caches_.begin());
        cache_versions_.erase(lap);
        return false;
    }
    if (fixed_laps_ && !fixed_laps_->empty()) {
        fixed_laps_->pop_back();
        return false;
    }
    fixed_laps_.reset();
    return true;
}

void ChannelTrace::stop_loads() {
    shared_->cancelled.store(true);
    suspended_ = true;
    settled_.reset();
    pending_cache_.reset();
}

bool ChannelTrace::loading() const {
    return std::any_of(lap_caches_.begin(), lap_caches_.end(),
                       [](const auto& entry) { return entry.second->running; });
}

LapCacheHandle ChannelTrace::lap_cache(const TraceLap& lap) const {
    const auto found = lap_caches_.find(lap);
    return found == lap_caches_.end() ? nullptr : found->second;
}

std::optional<ChannelCacheVersion> ChannelTrace::cache_version(const TraceLap& lap) const {
    const auto found = cache_versions_.find(lap);
    return found == cache_versions_.end() ? std::nullopt : std::optional(found->second);
}

LapCacheVersion ChannelTrace::lap_cache_version(const TraceLap& lap) const {
    const LapCacheHandle cache = lap_cache(lap);
    if (cache && cache->result)
        return cache->result->version;
    if (cache && cache->running)
        return LapCacheLoading{};
    return {};
}

void ChannelTrace::record_cache_version(const TraceLap& lap, const ChannelCacheVersion& version) {
    settled_.reset();
    cache_versions_[lap] = version;
}

}  // namespace kelvanor::desk::traces
