/*
 * Answers what traces ask about laps by reading the application's selection, files panel, cursor
 * and settings. Traces name a lap by its identity, which is resolved to a handle on each request,
 * through the selection first and then the files panel. While at least one hold is alive, lap
 * lists and lap data are read once and then repeated, so everything drawn under it sees the same
 * answers. Places of laps found in the panel are remembered across holds, but are checked again
 * before use.
 */
#include "kelvanor-desk/page/app_trace_environment.hpp"

#include <algorithm>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/traces/lap_focus_snapshot.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/lap_sources.hpp"
#include "kelvanor-desk/page/page_gate.hpp"

namespace kelvanor::desk::traces {
namespace {

const SelectedLaps& selection(const kui::App& app) {
    return app.global<SelectedLapsEntity>().entity.read(app);
}

}  // namespace

// A lap still recorded into is live: its series may grow while it is drawn.
TraceLap trace_lap(const kui::App& app, const LapHandle& handle) {
    // Optimal laps stay Recorded, and so does a lap whose entity is already gone, since the weak
    // handle then yields nothing to ask.
    TraceLapKind kind = TraceLapKind::Recorded;
    if (handle.kind == SelectedLapKind::recorded_or_live_lap)
        if (const auto lap = handle.recorded.upgrade(); lap && !lap->read(app).complete)
            kind = TraceLapKind::Live;
    return {.kind = kind, .identity = handle.id()};
}

namespace {

// The laps of the all-lap groups in the files panel's order: each enabled outing's laps and its
// optimal lap, then the global optimal lap. An outing being closed draws nothing any more.
std::vector<LapHandle> all_lap_handles(const kui::App& app) {
    std::vector<LapHandle> handles;
    const auto panel = files_panel(app);
    if (!panel)
        return handles;
    // A handle without an outing, such as the global optimal lap's, or with an outing that is
    // gone, does not count as closing and stays in the list.
    const auto closing = [&](const LapHandle& handle) {
        const auto outing = handle.outing ? handle.outing->upgrade() : std::nullopt;
        return outing && outing->read(app).closing;
    };
    for (LapSourceGroup& group : lap_source_groups(panel->read(app), app))
        for (LapHandle& handle : group.laps)
            if (!closing(handle))
                handles.push_back(std::move(handle));
    return handles;
}

// The lap need not be selected: a reference or focus without a selection entry gets the default
// alignment.
FocusedLap focused_entry(const kui::App& app, const SelectedLaps& laps, const LapHandle& lap) {
    LapAlignment span{};
    if (const SelectedLapEntry* entry = laps.find(lap.id()))
        span = {.time = entry->time_offset_seconds, .distance = entry->distance_offset_meters};
    return focused_lap(trace_lap(app, lap), span);
}

}  // namespace

// Holds are counted so that they can nest. With two alive the count is 2; the inner one's end
// takes it to 1 and keeps the answers, and the outer one's end clears them. The environment must
// outlive its holds, which keep a plain pointer to it.
AppTraceEnvironment::HeldReads::HeldReads(const AppTraceEnvironment& environment)
    : environment_(&environment) {
    ++environment_->holds_;
}

AppTraceEnvironment::HeldReads::~HeldReads() {
    if (--environment_->holds_ == 0)
        environment_->held_ = {};
}

std::vector<TraceLap> AppTraceEnvironment::selected_laps() const {
    if (holds_ > 0 && held_.selected_laps)
        return *held_.selected_laps;
    std::vector<TraceLap> laps;
    for (const LapHandle& handle : ordered_laps(selection(*app_)))
        laps.push_back(trace_lap(*app_, handle));
    // Stored only under a hold, because the end of the last hold is what empties this memory; a
    // list kept outside one would go stale.
    if (holds_ > 0)
        held_.selected_laps = laps;
    return laps;
}

// Not kept by a hold, so each call works the order out again.
std::vector<TraceLap> AppTraceEnvironment::drawing_order() const {
    std::vector<TraceLap> laps;
    for (const LapHandle& handle : draw_order(selection(*app_)))
        laps.push_back(trace_lap(*app_, handle));
    return laps;
}

std::vector<TraceLap> AppTraceEnvironment::all_laps() const {
    if (holds_ > 0 && held_.all_laps)
        return *held_.all_laps;
    std::vector<TraceLap> laps;
    for (const LapHandle& handle : all_lap_handles(*app_))
        laps.push_back(trace_lap(*app_, handle));
    if (holds_ > 0)
        held_.all_laps = laps;
    return laps;
}

std::optional<TraceLap> AppTraceEnvironment::reference_lap() const {
    const SelectedLaps& laps = selection(*app_);
    if (!laps.reference)
        return std::nullopt;
    return trace_lap(*app_, *laps.reference);
}

// The focus comes first: without one the snapshot is the default, even if a reference lap is set.
LapFocusSnapshot AppTraceEnvironment::lap_focus() const {
    const SelectedLaps& laps = selection(*app_);
    const std::optional<LapHandle> focus = focus_lap(laps, *app_);
    if (!focus)
        return {};
    LapFocusSnapshot snapshot{.kind = focus->kind == SelectedLapKind::optimal_lap
                                          ? LapFocusKind::optimal
                                          : LapFocusKind::recorded_or_live,
                              .focused = focused_entry(*app_, laps, *focus)};
    if (laps.reference)
        snapshot.reference = focused_entry(*app_, laps, *laps.reference);
    return snapshot;
}

telemetry::LapAxis AppTraceEnvironment::x_axis() const {
    return lap_axis_of(app_->global<CursorEntity>().entity.read(*app_).axis);
}

settings_units::UnitSet AppTraceEnvironment::unit_system() const {
    return read_app_settings(*app_).unit_set;
}

// A lap of the selection, else one of the enabled outings (an optimal lap among them), else the
// global optimal lap. A place remembered from the last walk is used only while that outing is
// still enabled and still holds the lap there; otherwise the outings are walked, and once the
// lap is found there every lap's place is remembered again.
std::optional<LapHandle> AppTraceEnvironment::find_lap(std::uint64_t identity) const {
    // Asking the selection first also finds a selected lap whose outing is disabled, which the
    // walk below would skip.
    if (const SelectedLapEntry* entry = selection(*app_).find(identity))
        return entry->lap;
    if (auto placed = lap_at_place(identity))
        return placed;
    const auto panel = files_panel(*app_);
    if (!panel)
        return std::nullopt;
    const FilesPanel& files = panel->read(*app_);
    // A single comparison, made before the walk over every outing's laps. This lap belongs to no
    // outing, so its handle carries none.
    if (files.global_optimal_lap.id() == identity)
        return LapHandle::of_optimal(files.global_optimal_lap, std::nullopt);
    for (const kui::Entity<LoadedOuting>& outing : files.outings) {
        const LoadedOuting& loaded = outing.read(*app_);
        if (!loaded.enabled || loaded.closing)
            continue;
        const bool holds = (loaded.optimal && loaded.optimal->id() == identity) ||
                           std::any_of(loaded.laps.begin(), loaded.laps.end(),
                                       [&](const auto& lap) { return lap.id() == identity; });
        // The walk only tells that the lap is there. The handle is then made from the fresh place,
        // and later lookups of other laps in enabled outings are spared the walk.
        if (holds) {
            remember_lap_places(files.outings);
            return lap_at_place(identity);
        }
    }
    return std::nullopt;
}

std::optional<std::string> AppTraceEnvironment::lap_title(std::uint64_t identity) const {
    const auto handle = find_lap(identity);
    return handle ? std::optional(lap_display_name(*app_, *handle)) : std::nullopt;
}

// Starts from an empty map because positions shift when outings or laps come and go. Skipped
// outings still count in the index: with outing 0 disabled, the laps of the next one are stored
// under outing 1, matching the panel's own list.
void AppTraceEnvironment::remember_lap_places(
    const std::vector<kui::Entity<LoadedOuting>>& outings) const {
    lap_places_.clear();
    for (std::size_t o = 0; o < outings.size(); ++o) {
        const LoadedOuting& loaded = outings[o].read(*app_);
        if (!loaded.enabled || loaded.closing)
            continue;
        // try_emplace keeps the first place of an id that turns up twice.
        for (std::size_t n = 0; n < loaded.laps.size(); ++n)
            lap_places_.try_emplace(loaded.laps[n].id(), LapPlace{.outing = o, .lap = n});
        if (loaded.optimal)
            lap_places_.try_emplace(loaded.optimal->id(),
                                    LapPlace{.outing = o, .lap = LapPlace::optimal_lap});
    }
}

// A remembered place is only a hint, as the panel may have changed since. The indexes, the
// outing's state and the lap's id are all checked again, and a mismatch gives nothing, which sends
// find_lap on to its walk.
std::optional<LapHandle> AppTraceEnvironment::lap_at_place(std::uint64_t identity) const {
    const auto place = lap_places_.find(identity);
    if (place == lap_places_.end())
        return std::nullopt;
    const auto panel = files_panel(*app_);
    if (!panel)
        return std::nullopt;
    const auto& outings = panel->read(*app_).outings;
    if (place->second.outing >= outings.size())
        return std::nullopt;
    const kui::Entity<LoadedOuting>& outing = outings[place->second.outing];
    const LoadedOuting& loaded = outing.read(*app_);
    if (!loaded.enabled || loaded.closing)
        return std::nullopt;
    // The marker for the optimal lap is not an index into laps, so it has to be handled before the
    // range check below.
    if (place->second.lap == LapPlace::optimal_lap) {
        if (!loaded.optimal || loaded.optimal->id() != identity)
            return std::nullopt;
        return LapHandle::of_optimal(*loaded.optimal, outing);
    }
    // The range test must come first. For a remembered lap 4 in an outing that now has 4 laps, it
    // stops the read past the end.
    if (place->second.lap >= loaded.laps.size() || loaded.laps[place->second.lap].id() != identity)
        return std::nullopt;
    return LapHandle::of_lap(loaded.laps[place->second.lap], outing);
}

// Under a hold the first answer for an identity is kept, a failed read included, so a missing lap
// is not searched for again and a live lap does not change between two traces of one hold.
std::optional<LapData> AppTraceEnvironment::read_lap(const TraceLap& lap) const {
    if (holds_ == 0)
        return read_lap_now(lap);
    const auto held = held_.laps.find(lap.identity);
    if (held != held_.laps.end())
        return held->second;
    return held_.laps.emplace(lap.identity, read_lap_now(lap)).first->second;
}

// The data and its version are both needed; if either is missing the lap counts as unreadable,
// since the caller could not tell later whether it had changed.
std::optional<LapData> AppTraceEnvironment::read_lap_now(const TraceLap& lap) const {
    const auto handle = find_lap(lap.identity);
    if (!handle)
        return std::nullopt;
    auto view = lap_data(*app_, *handle);
    const auto revision = lap_version(*app_, *handle);
    if (!view || !revision)
        return std::nullopt;
    return LapData{.view = std::move(view), .revision = *revision};
}

LapAlignment AppTraceEnvironment::alignment(const TraceLap& lap) const {
    const SelectedLapEntry* entry = selection(*app_).find(lap.identity);
    if (!entry)
        return {};
    return {.time = entry->time_offset_seconds, .distance = entry->distance_offset_meters};
}

// Answers only for the lap the cursor is anchored to. The two results have different sources: x is
// the cursor's value on the current axis, while the position is looked up by the anchor's lap
// time, even when the axis shows distance.
std::optional<CursorInLap> AppTraceEnvironment::cursor_in_lap(const TraceLap& lap) const {
    const CursorState& cursor = app_->global<CursorEntity>().entity.read(*app_);
    if (!cursor.anchor || cursor.anchor->lap != lap.identity)
        return std::nullopt;
    const auto data = read_lap(lap);
    if (!data || !data->view)
        return std::nullopt;
    // The jump keeps the lap time of the point it went to.
    const auto position = data->view->position_at(telemetry::LapAxis::Time, cursor.anchor->value);
    if (!position)
        return std::nullopt;
    return CursorInLap{.x = cursor.value, .position = *position};
}

// Nothing means the lap was not found; 0 means it was found but has no outing id.
std::optional<std::uint64_t> AppTraceEnvironment::outing_of(const TraceLap& lap) const {
    const auto handle = find_lap(lap.identity);
    if (!handle)
        return std::nullopt;
    return handle->outing_id().value_or(0);
}

std::uint64_t AppTraceEnvironment::now_ms() const {
    return page_gate_clock_ms();
}

void AppTraceEnvironment::request_redraw() {
    app_->refresh_windows();
}

// Works for selected laps only. The revision returned is the lap's current one, so passing it to
// the next call asks only for what came after.
std::optional<LapChange> AppTraceEnvironment::changes_since(const TraceLap& lap,
                                                            std::uint64_t revision) const {
    const SelectedLapEntry* entry = selection(*app_).find(lap.identity);
    if (!entry)
        return std::nullopt;
    const auto range = live_lap_changes_since(*app_, entry->lap, revision);
    const auto current = lap_version(*app_, entry->lap);
    if (!range || !current)
        return std::nullopt;
    return LapChange{.outing_id = entry->lap.outing_id().value_or(0),
                     .revision = *current,
                     .lap_id = lap.identity,
                     .changed_from = range->start,
                     .changed_to = range->end,
                     .previous_sample_count = range->before,
                     .sample_count = range->after,
                     .kind = range->kind,
                     .status = range->flag};
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> AppTraceEnvironment::live_lap_sample_range(
    const TraceLap& lap, std::uint64_t from, std::uint64_t to) const {
    const SelectedLapEntry* entry = selection(*app_).find(lap.identity);
    if (!entry)
        return std::nullopt;
    // The namespace is needed here: inside the class the plain name finds this member, which hides
    // the free function.
    return desk::live_lap_sample_range(*app_, entry->lap, from, to);
}

}  // namespace kelvanor::desk::traces
