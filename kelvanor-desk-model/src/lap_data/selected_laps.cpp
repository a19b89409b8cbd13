// The membership operations of the lap selection: selecting, deselecting and replacing laps,
// and keeping the reference, the fullscreen lap and the highlight valid as members change.
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"

#include <algorithm>

namespace kelvanor::desk {
namespace {

void emit(SelectionContext& cx, SelectedLapsEvent event) {
    cx.emit(event);
}

// Readers of the selection's keys hold the list they read; a change publishes a new one.
void publish_lap_keys(SelectedLaps& laps) {
    // The list is built from the current entries, so this has to run after each change to them.
    // The callers publish before they emit, which lets a listener of the event find the new keys
    // already in place.
    laps.lap_keys =
        std::make_shared<const std::vector<SelectionLapKey>>(selection_lap_keys(laps.entries));
}

// The highest position the highlight may hold. The empty case is separate because size() - 1 on an
// unsigned zero would wrap to a huge number and the clamp in deselect_lap would have no effect.
std::size_t highlight_limit(const SelectedLaps& laps) {
    return laps.entries.empty() ? 0 : laps.entries.size() - 1;
}

// Keeps the reference while it is selected and usable; otherwise the first usable entry takes
// its place, or nothing.
void revalidate_reference(SelectedLaps& laps, SelectionContext& cx) {
    auto still_good = [&](const LapHandle& lap) {
        return laps.contains(lap.id()) && is_usable(cx, lap);
    };
    std::optional<LapHandle> next;
    if (laps.reference && still_good(*laps.reference)) {
        next = laps.reference;
    } else {
        for (const auto& entry : laps.entries)
            if (is_usable(cx, entry.lap)) {
                next = entry.lap;
                break;
            }
    }
    // The reference changed if one side is empty and the other is not, or if both hold different
    // laps. The first test also guards the second: once it is false and next is set,
    // laps.reference is set too and may be dereferenced. This has to be computed before next is
    // moved from.
    const bool changed = next.has_value() != laps.reference.has_value() ||
                         (next && !next->same_lap(*laps.reference));
    laps.reference = std::move(next);
    if (changed)
        emit(cx, SelectedLapsEvent::ReferenceChanged);
}

// Without the InteractionChangesEntity global the change is not recorded, while the selection
// itself still changes. The outing is empty where a change is not tied to one outing, as in
// set_reference and replace_selection.
void record(SelectionContext& cx, ChangeOrigin origin, std::optional<std::uint32_t> outing) {
    if (cx.app().has_global<InteractionChangesEntity>())
        record_interaction_change(origin, outing, cx);
}

std::optional<std::uint32_t> outing_of(const SelectedLapEntry& entry) {
    return entry.lap.outing_id();
}

}  // namespace

LapHandle LapHandle::of_lap(const kui::Entity<RevisionedLap>& lap,
                            const kui::Entity<LoadedOuting>& outing) {
    return {.kind = SelectedLapKind::recorded_or_live_lap,
            .recorded = lap.downgrade(),
            .optimal = {},
            .outing = outing.downgrade()};
}

// An optimal lap may come without an outing. Its outing then stays empty, so outing_id gives
// nothing, deselect_outing_laps passes it over and trace_color uses the lap's own colour.
LapHandle LapHandle::of_optimal(const kui::Entity<OptimalLapEntity>& lap,
                                std::optional<kui::Entity<LoadedOuting>> outing) {
    LapHandle handle{.kind = SelectedLapKind::optimal_lap,
                     .recorded = {},
                     .optimal = lap.downgrade(),
                     .outing = std::nullopt};
    if (outing)
        handle.outing = outing->downgrade();
    return handle;
}

// The entity id is narrowed to 32 bits. unshown_lap_color narrows ids in the same way before it
// compares them, so the two must stay in step.
std::optional<std::uint32_t> LapHandle::outing_id() const {
    if (!outing)
        return std::nullopt;
    return static_cast<std::uint32_t>(outing->id());
}

// The pointer refers into the entries vector, so adding or erasing an entry can leave it dangling.
// Use it before the next change to the selection.
const SelectedLapEntry* SelectedLaps::find(kui::EntityId lap) const {
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const SelectedLapEntry& e) { return e.lap.id() == lap; });
    return it == entries.end() ? nullptr : &*it;
}

// Keys follow the order of the entries, which is the order of selection and not the display order
// that puts the reference first.
std::vector<SelectionLapKey> selection_lap_keys(const std::vector<SelectedLapEntry>& entries) {
    std::vector<SelectionLapKey> keys;
    keys.reserve(entries.size());
    for (const SelectedLapEntry& entry : entries)
        keys.push_back(
            {.optimal = entry.lap.kind == SelectedLapKind::optimal_lap, .lap = entry.lap});
    return keys;
}

void install_selected_laps(kui::App& app) {
    app.set_global(SelectedLapsEntity{app.new_entity_with(SelectedLaps{})});
    app.set_global(LiveLapRoles{});
}

// Selecting a lap twice is a no-op: no event and no record. The first usable lap selected while
// there is no reference becomes the reference, and an unusable one leaves the reference empty for
// a later lap.
void select_lap(SelectedLaps& laps, SelectionContext& cx, const LapHandle& lap,
                ChangeOrigin origin) {
    if (laps.contains(lap.id()))
        return;
    // The colour is chosen before the entry joins the list, so the new lap does not count as a
    // user of it. With colours 0 and 1 taken in a longer palette, the new lap gets 2.
    laps.entries.push_back({.lap = lap, .color_index = next_free_lap_color(laps)});
    publish_lap_keys(laps);
    emit(cx, SelectedLapsEvent::Added);
    record(cx, origin, lap.outing_id());
    if (!laps.reference && is_usable(cx, lap)) {
        laps.reference = lap;
        emit(cx, SelectedLapsEvent::ReferenceChanged);
    }
}

void deselect_lap(SelectedLaps& laps, SelectionContext& cx, kui::EntityId lap,
                  ChangeOrigin origin) {
    auto it = std::find_if(laps.entries.begin(), laps.entries.end(),
                           [&](const SelectedLapEntry& e) { return e.lap.id() == lap; });
    if (it == laps.entries.end())
        return;
    // Read before the erase, which invalidates the iterator; the record further down still needs
    // the outing.
    const auto outing = outing_of(*it);
    laps.entries.erase(it);
    publish_lap_keys(laps);
    emit(cx, SelectedLapsEvent::Removed);
    record(cx, origin, outing);
    // The highlight is a position, not a lap. With three laps and highlight 2, removing one lowers
    // the limit to 1 and the highlight follows; a highlight still within the limit keeps its
    // number, though another lap may now stand there.
    if (laps.highlight > highlight_limit(laps)) {
        laps.highlight = highlight_limit(laps);
        emit(cx, SelectedLapsEvent::HighlightChanged);
    }
    // Runs after the erase, so a removed reference no longer counts as selected and the first
    // usable remaining entry takes over.
    revalidate_reference(laps, cx);
    if (laps.fullscreen && laps.fullscreen->id() == lap) {
        laps.fullscreen.reset();
        emit(cx, SelectedLapsEvent::FullscreenChanged);
    }
}

// The ids are gathered first because deselect_lap erases from the entries, which would invalidate
// a loop running over them. Each lap then goes through the full removal, with its own events and
// an origin of 0.
void deselect_outing_laps(SelectedLaps& laps, SelectionContext& cx, kui::EntityId outing) {
    std::vector<kui::EntityId> of_outing;
    for (const auto& entry : laps.entries)
        if (entry.lap.outing && entry.lap.outing->id() == outing)
            of_outing.push_back(entry.lap.id());
    for (const auto lap : of_outing)
        deselect_lap(laps, cx, lap, 0);
}

void replace_selected_lap(SelectedLaps& laps, SelectionContext& cx, kui::EntityId lap,
                          const LapHandle& replacement, ChangeOrigin origin) {
    auto it = std::find_if(laps.entries.begin(), laps.entries.end(),
                           [&](const SelectedLapEntry& e) { return e.lap.id() == lap; });
    if (it == laps.entries.end())
        return;
    // Just the handle is swapped, so the entry keeps its place, colour and offsets.
    it->lap = replacement;
    publish_lap_keys(laps);
    // The reference moves to the replacement before revalidate_reference runs. Otherwise the old
    // id would no longer be found among the entries and the first usable lap would become the
    // reference. If the replacement is not usable, that fallback is what happens.
    if (laps.reference && laps.reference->id() == lap && is_usable(cx, replacement)) {
        laps.reference = replacement;
        emit(cx, SelectedLapsEvent::ReferenceChanged);
    }
    revalidate_reference(laps, cx);
    if (laps.fullscreen && laps.fullscreen->id() == lap) {
        laps.fullscreen = replacement;
        emit(cx, SelectedLapsEvent::FullscreenChanged);
    }
    emit(cx, SelectedLapsEvent::Removed);
    emit(cx, SelectedLapsEvent::Added);
    record(cx, origin, replacement.outing_id());
}

// Takes over a whole selection in one step and emits a single Replaced event. The parts are stored
// as given, without the usability test and clamping of the other operations, so the caller passes
// a reference, highlight and fullscreen lap that fit the entries.
void replace_selection(SelectedLaps& laps, SelectionContext& cx,
                       std::vector<SelectedLapEntry> entries, std::optional<LapHandle> reference,
                       std::size_t highlight, std::optional<LapHandle> fullscreen,
                       ChangeOrigin origin) {
    laps.entries = std::move(entries);
    publish_lap_keys(laps);
    laps.reference = std::move(reference);
    laps.highlight = highlight;
    laps.fullscreen = std::move(fullscreen);
    record(cx, origin, std::nullopt);
    emit(cx, SelectedLapsEvent::Replaced);
}

// Returns true just when the reference changed. A lap that already is the reference, is not
// selected or is not usable leaves everything as it was, with no record or event.
bool set_reference(SelectedLaps& laps, SelectionContext& cx, const LapHandle& lap,
                   ChangeOrigin origin) {
    if (laps.reference && laps.reference->same_lap(lap))
        return false;
    if (!laps.contains(lap.id()) || !is_usable(cx, lap))
        return false;
    laps.reference = lap;
    record(cx, origin, std::nullopt);
    emit(cx, SelectedLapsEvent::ReferenceChanged);
    return true;
}

// An empty value or a lap outside the selection closes the fullscreen view. The event is emitted
// even when the value stays the same.
void set_fullscreen_lap(SelectedLaps& laps, SelectionContext& cx,
                        const std::optional<LapHandle>& lap) {
    if (lap && laps.contains(lap->id()))
        laps.fullscreen = lap;
    else
        laps.fullscreen.reset();
    emit(cx, SelectedLapsEvent::FullscreenChanged);
}

FollowDecision follow_decision(const SelectedLaps& laps, kui::EntityId new_live_lap,
                               std::optional<PreviousFollowedLap> previous) {
    const bool new_selected = laps.contains(new_live_lap);
    // The previous lap may give way just if it is marked replaceable, is still selected, is not
    // the reference and differs from the new one. Say lap 7 was followed and lap 8 starts: the
    // result is replace_previous, or drop_previous if 8 is already selected. If 7 is the
    // reference, it stays and 8 is added.
    const bool replaceable = previous && previous->replaceable && laps.contains(previous->lap) &&
                             !(laps.reference && laps.reference->id() == previous->lap) &&
                             previous->lap != new_live_lap;
    if (!replaceable)
        return {.kind = new_selected ? FollowDecision::nothing : FollowDecision::add,
                .previous = std::nullopt};
    return {.kind = new_selected ? FollowDecision::drop_previous : FollowDecision::replace_previous,
            .previous = previous->lap};
}

}  // namespace kelvanor::desk
