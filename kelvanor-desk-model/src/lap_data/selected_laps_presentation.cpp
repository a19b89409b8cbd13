// How selected laps look: their colours (smallest unused first), the outings' colours, and the
// time and distance offsets that shift a lap for comparison.
#include <cmath>

#include "kelvanor-application/records/lap_presentation/patch_application.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"

namespace kelvanor::desk {
namespace {

namespace presentation = application::records::lap_presentation;

// The theme's colour for a lap without one: a neutral grey.
constexpr kui::Hsla fallback_trace_color{0.0F, 0.0F, 0.6F, 1.0F};

// The cast only restores write access to an entry reached through a non-const selection, so the
// lookup in find need not be repeated. Null means the lap is not selected.
SelectedLapEntry* find_entry(SelectedLaps& laps, kui::EntityId lap) {
    return const_cast<SelectedLapEntry*>(laps.find(lap));
}

// NaN on either side counts as a change, even NaN to NaN.
bool offset_changed(double before, double after) {
    return before != after || std::isnan(before) || std::isnan(after);
}

// With three colours and 0 and 2 in use the answer is 1. Once all are taken, colours repeat by the
// number of entries: a fourth existing entry gives 4 % 3 = 1. An empty palette gives 0 instead of
// a modulo by zero, so a returned index is not proof that the colour exists.
template <class Used>
std::uint64_t smallest_unused(std::size_t count, std::size_t used_entries, Used&& used) {
    for (std::uint64_t candidate = 0; candidate < count; ++candidate)
        if (!used(candidate))
            return candidate;
    return count == 0 ? 0 : used_entries % count;
}

}  // namespace

// Asked for every trace and lap each frame: the resolved colours are read in place.
std::size_t lap_color_count() {
    return orsolt::ui::design::visualization_tokens().lap_colors.size();
}

// The index must be below lap_color_count(); trace_color and unshown_lap_color check that before
// they call.
kui::Hsla lap_color(std::uint64_t index) {
    return orsolt::ui::design::visualization_tokens().lap_colors.at(index);
}

std::uint64_t next_free_lap_color(const SelectedLaps& laps) {
    return smallest_unused(lap_color_count(), laps.entries.size(), [&](std::uint64_t c) {
        return std::any_of(laps.entries.begin(), laps.entries.end(),
                           [&](const SelectedLapEntry& e) { return e.color_index == c; });
    });
}

// The first request for an outing assigns its colour and stores it, so later requests give the
// same answer; this is why the selection is not const. Outing colours are counted apart from lap
// colours, so both may use the same index. No event is emitted.
std::uint64_t outing_color_index(SelectedLaps& laps, kui::EntityId outing) {
    for (const auto& [id, color] : laps.outing_colors)
        if (id == outing)
            return color;
    const auto color =
        smallest_unused(lap_color_count(), laps.outing_colors.size(), [&](std::uint64_t c) {
            return std::any_of(laps.outing_colors.begin(), laps.outing_colors.end(),
                               [&](const auto& pair) { return pair.second == c; });
        });
    laps.outing_colors.emplace_back(outing, color);
    return color;
}

// Changes just an outing that already has a colour from outing_color_index. An unknown outing, an
// index outside the palette or the present colour leaves the state alone and emits nothing.
void set_outing_color(SelectedLaps& laps, SelectionContext& cx, kui::EntityId outing,
                      std::uint64_t index) {
    if (index >= lap_color_count())
        return;
    for (auto& [id, color] : laps.outing_colors)
        if (id == outing) {
            if (color != index) {
                color = index;
                cx.emit(SelectedLapsEvent::ColorChanged);
            }
            return;
        }
}

// Outing colouring comes first unless color_by_lap is set. A lap without an outing, or whose
// outing has no colour yet, falls back to its own entry colour; a lap that is not selected gets
// the grey.
kui::Hsla trace_color(const SelectedLaps& laps, const LapHandle& lap, bool color_by_lap) {
    std::optional<std::uint64_t> candidate;
    if (!color_by_lap && lap.outing)
        for (const auto& [id, color] : laps.outing_colors)
            if (id == lap.outing->id())
                candidate = color;
    if (!candidate) {
        const auto* entry = laps.find(lap.id());
        if (entry == nullptr)
            return fallback_trace_color;
        candidate = entry->color_index;
    }
    // A stored index can lie outside the palette, for instance when the palette is empty, and
    // lap_color must not be called with it.
    if (*candidate >= lap_color_count())
        return fallback_trace_color;
    return lap_color(*candidate);
}

kui::Hsla unshown_lap_color(const SelectedLaps& laps, std::optional<std::uint64_t> outing,
                            bool color_by_lap) {
    // An outing number of 0 is treated as no outing. The ids are narrowed to 32 bits to match the
    // numbers that outing_id hands out.
    if (!color_by_lap && outing && *outing != 0)
        for (const auto& [id, index] : laps.outing_colors)
            if (static_cast<std::uint32_t>(id) == *outing && index < lap_color_count())
                return lap_color(index);
    return orsolt::ui::design::design_color("muted");
}

// The patch is applied to a copy of the entry's state, and the entry is written just once that has
// succeeded, so an error leaves it untouched. The result tells whether anything changed; colour
// and offset changes are announced separately, and a patch that changes neither emits nothing.
std::expected<bool, application::ApplicationError> apply_presentation(
    SelectedLaps& laps, SelectionContext& cx, kui::EntityId lap,
    const LapPresentationPatch& patch) {
    auto* entry = find_entry(laps, lap);
    if (entry == nullptr)
        return std::unexpected(application::ApplicationError::make(application::ErrorCode::conflict,
                                                                   lap_no_longer_selected_message));
    const presentation::State current{.color_index = entry->color_index,
                                      .time_offset_seconds = entry->time_offset_seconds,
                                      .distance_offset_meters = entry->distance_offset_meters};
    auto next = presentation::apply_patch(current, patch, lap_color_count());
    if (!next)
        return std::unexpected(std::move(next.error()));
    const bool color = next->color_index != current.color_index;
    const bool offset =
        offset_changed(current.time_offset_seconds, next->time_offset_seconds) ||
        offset_changed(current.distance_offset_meters, next->distance_offset_meters);
    entry->color_index = next->color_index;
    entry->time_offset_seconds = next->time_offset_seconds;
    entry->distance_offset_meters = next->distance_offset_meters;
    if (color)
        cx.emit(SelectedLapsEvent::ColorChanged);
    if (offset)
        cx.emit(SelectedLapsEvent::OffsetChanged);
    return color || offset;
}

// Offsets and colour go in as two patches, so a refused colour does not take the offsets down with
// it.
void set_presentation(SelectedLaps& laps, SelectionContext& cx, kui::EntityId lap,
                      std::uint64_t color_index, double time_offset_seconds,
                      double distance_offset_meters) {
    // Refusals (a lap no longer selected) change nothing and are dropped on purpose.
    (void)apply_presentation(laps, cx, lap,
                             {.color_index = std::nullopt,
                              .time_offset_seconds = time_offset_seconds,
                              .distance_offset_meters = distance_offset_meters});
    (void)apply_presentation(laps, cx, lap, {.color_index = color_index});
}

// The step is added to the present offset: 0.5 with a delta of 0.25 becomes 0.75. A zero or NaN
// delta is ignored, since NaN would stick in every later sum.
void offset_highlighted_lap(SelectedLaps& laps, SelectionContext& cx, OffsetAxis axis,
                            double delta) {
    if (axis == OffsetAxis::none || delta == 0 || std::isnan(delta))
        return;
    const auto highlighted = highlighted_lap(laps);
    if (!highlighted)
        return;
    // highlighted_lap takes its result from the entries, so this lookup finds the entry and needs
    // no null check.
    const auto* entry = laps.find(highlighted->id());
    LapPresentationPatch patch;
    if (axis == OffsetAxis::time)
        patch.time_offset_seconds = entry->time_offset_seconds + delta;
    else
        patch.distance_offset_meters = entry->distance_offset_meters + delta;
    (void)apply_presentation(laps, cx, highlighted->id(), patch);  // the lap is selected
}

}  // namespace kelvanor::desk
