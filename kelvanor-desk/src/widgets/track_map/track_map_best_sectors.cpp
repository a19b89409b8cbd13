/*
 * Collects what the comparison of best sectors needs, and carries out a swap between the two laps
 * compared in a sector. best_sector_inputs gathers sector names, selected laps and the laps of
 * loaded outings into plain values that refer to laps by id. swap_in_sector goes the other way: it
 * turns ids back into lap handles, has the edits worked out from the current selection, and
 * applies them to it. track_sector_pieces separately supplies each sector's line for drawing.
 */
#include "kelvanor-desk/widgets/track_map/track_map_best_sectors.hpp"

#include <algorithm>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/widgets/track_map/sector_outline_segments.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"
#include "telemetry-lib/track/track.hpp"
#include "telemetry-lib/track/track_geometry.hpp"

namespace kelvanor::desk::widgets {

namespace {

namespace design = orsolt::ui::design;

// A lap's own time in each sector: only a complete sector has one.
std::vector<std::optional<double>> sector_times(const telemetry::LapView* view, std::size_t count) {
    // Every sector starts without a time, so a lap with no data still has one entry per sector and
    // indexes match across laps.
    std::vector<std::optional<double>> times(count);
    if (!view)
        return times;
    for (std::size_t s = 0; s < count; ++s) {
        const auto span = view->sector(s);
        if (span && span->status == telemetry::SectorStatus::Complete)
            times[s] = telemetry::sector_duration(*span);
    }
    return times;
}

SectorLap sector_lap(const kui::App& app, const SelectedLaps& selection, const LapHandle& handle,
                     std::size_t count) {
    // The view stays in a local so that the pointer passed to sector_times remains valid during
    // the call.
    const auto view = lap_data(app, handle);
    return {.id = handle.id(),
            .outing = handle.outing ? std::optional(handle.outing->id()) : std::nullopt,
            .label = lap_label(app, handle),
            .colour = trace_color(selection, handle, true),
            .sector_times = sector_times(view.get(), count)};
}

// The laps of every loaded outing, enabled or not, as handles, in panel and lap order; only
// complete regular laps take part in the bests (an in- or out-lap's sectors are no lap's pace).
std::vector<std::pair<kui::Entity<LoadedOuting>, std::vector<LapHandle>>> outing_laps(
    const kui::App& app) {
    std::vector<std::pair<kui::Entity<LoadedOuting>, std::vector<LapHandle>>> outings;
    const auto panel = files_panel(app);
    if (!panel)
        return outings;
    for (const kui::Entity<LoadedOuting>& outing : panel->read(app).outings) {
        const LoadedOuting& loaded = outing.read(app);
        if (loaded.closing)
            continue;
        std::vector<LapHandle> laps;
        for (const kui::Entity<RevisionedLap>& lap : loaded.laps) {
            const RevisionedLap& held = lap.read(app);
            // The lap may be held without a value, so both levels are checked before its type is
            // read.
            if (held.complete && held.lap && *held.lap && (*held.lap)->lap_type().is_regular())
                laps.push_back(LapHandle::of_lap(lap, outing));
        }
        // An outing with no qualifying laps is still listed, with an empty lap list.
        outings.emplace_back(outing, std::move(laps));
    }
    return outings;
}

std::optional<LapHandle> handle_of(std::uint64_t id, const SelectedLaps& selection,
                                   const kui::App& app) {
    // The selection is searched first: it can hold laps that outing_laps leaves out, such as
    // incomplete ones or those of an outing being closed.
    if (const SelectedLapEntry* entry = selection.find(id))
        return entry->lap;
    for (const auto& [outing, laps] : outing_laps(app))
        for (const LapHandle& lap : laps)
            if (lap.id() == id)
                return lap;
    return std::nullopt;
}

}  // namespace

BestSectorInputs best_sector_inputs(const kui::App& app) {
    BestSectorInputs inputs;
    const telemetry::TrackHandle track = current_track_handle(app);
    // Without a track or its sector distances the count stays 0, and every lap below gets an empty
    // list of times.
    if (track && track->sector_distances()) {
        inputs.sector_count = track->sectors().size();
        for (const telemetry::Sector& sector : track->sectors())
            inputs.sector_names.push_back(sector.name.value_or(""));
    }
    const SelectedLaps& selection = app.global<SelectedLapsEntity>().entity.read(app);
    // Selected laps are taken as they are, without the filter for complete regular laps that
    // applies to the outings.
    for (const SelectedLapEntry& entry : selection.entries)
        inputs.selected.push_back(sector_lap(app, selection, entry.lap, inputs.sector_count));
    if (selection.reference)
        inputs.reference = selection.reference->id();
    if (const auto highlighted = highlighted_lap(selection))
        inputs.highlighted = highlighted->id();
    for (const auto& [outing, laps] : outing_laps(app)) {
        // The reference is used only until the next outing is added, since growing the list may
        // move its elements.
        SectorOuting& added = inputs.outings.emplace_back(
            SectorOuting{.id = outing.id(), .name = outing.read(app).name, .laps = {}});
        for (const LapHandle& lap : laps)
            added.laps.push_back(sector_lap(app, selection, lap, inputs.sector_count));
    }
    return inputs;
}

SectorColours sector_design_colours() {
    return {.support = design::design_color("support"),
            .success = design::design_color("success"),
            .danger = design::design_color("danger")};
}

// Gives one piece per sector, in order: four sector distances make three pieces. The result is
// empty when distances or geometry are missing, or when there are fewer than two distances.
std::vector<std::vector<Vec2>> track_sector_pieces(const telemetry::Track& track,
                                                   const telemetry::LocalFrame& plane) {
    std::vector<std::vector<Vec2>> pieces;
    const auto& distances = track.sector_distances();
    const auto& geometry = track.geometry();
    if (!distances || distances->size() < 2 || !geometry)
        return pieces;
    std::vector<telemetry::LocalPoint> points;
    points.reserve(track.points().size());
    for (const telemetry::Point& point : track.points()) {
        const Vec2 at = plane.to_local(point);
        points.push_back({at.x, at.y});
    }
    // Points and cumulative distances are matched by index, so their counts must agree; otherwise
    // each piece comes out empty.
    const TrackOutline outline{points, geometry->cumulative};
    for (std::size_t s = 0; s + 1 < distances->size(); ++s) {
        // The piece is added before it is filled, so an empty one still holds its place and later
        // pieces keep their sector's index.
        std::vector<Vec2>& piece = pieces.emplace_back();
        for (const telemetry::LocalPoint& p :
             outline_segment_between(outline, (*distances)[s], (*distances)[s + 1]))
            piece.push_back({p.east, p.north});
    }
    return pieces;
}

// Returns false, with the selection unchanged, when the sector is out of range, either side has no
// lap, or a lap can no longer be found. True means the edits were applied, even if there were none
// to make.
bool swap_in_sector(const BestSectorComparison& comparison, std::size_t sector, kui::App& app) {
    if (sector >= comparison.sectors.size())
        return false;
    const auto& [a, b] = comparison.sectors[sector];
    if (!a.lap || !b.lap)
        return false;
    const kui::Entity<SelectedLaps>& entity = app.global<SelectedLapsEntity>().entity;
    const SelectedLaps& selection = entity.read(app);
    // The comparison may be older than the current state, so both ids are resolved again before
    // anything is changed.
    const auto lap_a = handle_of(a.lap->id, selection, app);
    const auto lap_b = handle_of(b.lap->id, selection, app);
    if (!lap_a || !lap_b)
        return false;
    // Inputs are gathered afresh here, so the edits are worked out from the selection as it is now
    // and not as it was when the comparison was made.
    BestSectorInputs inputs = best_sector_inputs(app);
    std::vector<std::uint64_t> listed;
    for (const SelectedLapEntry& entry : selection.entries)
        listed.push_back(entry.lap.id());
    const auto compared = comparison_lap(inputs);
    const std::optional<std::uint64_t> comparison_id =
        compared ? std::optional(compared->id) : std::nullopt;
    // All planning ends before the update below, which changes the very selection that `listed`
    // and the reference were read from.
    const auto listed_reference = pick_listed_lap(comparison_id, inputs.reference, listed);
    const std::vector<SelectionEdit> edits =
        swap_in_sector_laps(lap_a->id(), lap_b->id(), listed, comparison_id, listed_reference);
    // Any id other than lap_a's yields lap_b, so this is right only for edits that bring in one of
    // the two swapped laps. The highlight edit passes its id directly and does not depend on it.
    const auto handle = [&](std::uint64_t id) { return id == lap_a->id() ? *lap_a : *lap_b; };
    // The edits run in list order within one update, since a later one may refer to a lap that an
    // earlier one has just added.
    app.update(entity, [&](SelectedLaps& laps, SelectionContext& cx) {
        for (const SelectionEdit& edit : edits) {
            switch (edit.kind) {
                case SelectionEdit::Kind::add:
                    select_lap(laps, cx, handle(edit.lap), 0);
                    break;
                case SelectionEdit::Kind::replace:
                    replace_selected_lap(laps, cx, edit.replaced, handle(edit.lap), 0);
                    break;
                case SelectionEdit::Kind::set_reference:
                    (void)set_reference(laps, cx, handle(edit.lap), 0);
                    break;
                case SelectionEdit::Kind::set_highlighted:
                    highlight_lap(laps, cx, edit.lap);
                    break;
            }
        }
    });
    app.refresh_windows();
    return true;
}

}  // namespace kelvanor::desk::widgets
