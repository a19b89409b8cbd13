// The display order of the lap selection (the reference first, then the others in selection
// order), the highlighted lap within it, and the drawing order that paints it last.
#include <algorithm>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"

namespace kelvanor::desk {
namespace {

// Entries in display order, as indices into `entries`.
std::vector<std::size_t> display_indices(const SelectedLaps& laps) {
    std::vector<std::size_t> order;
    order.reserve(laps.entries.size());
    std::optional<std::size_t> reference;
    for (std::size_t i = 0; i < laps.entries.size(); ++i)
        if (laps.reference && laps.entries[i].lap.same_lap(*laps.reference))
            reference = i;
    if (reference)
        order.push_back(*reference);
    // Comparing an index with an empty optional yields unequal, so without a selected reference
    // each index is kept in selection order. With entries A, B, C and reference C the result is 2,
    // 0, 1.
    for (std::size_t i = 0; i < laps.entries.size(); ++i)
        if (i != reference)
            order.push_back(i);
    return order;
}

// Emits just on a real change; stepping through a selection of one lap, where (0 + 1) % 1 is 0
// again, stays silent.
void set_highlight(SelectedLaps& laps, SelectionContext& cx, std::size_t index) {
    if (laps.highlight == index)
        return;
    laps.highlight = index;
    cx.emit(SelectedLapsEvent::HighlightChanged);
}

}  // namespace

std::vector<LapHandle> ordered_laps(const SelectedLaps& laps) {
    std::vector<LapHandle> ordered;
    for (const auto i : display_indices(laps))
        ordered.push_back(laps.entries[i].lap);
    return ordered;
}

// Later laps are painted over earlier ones, so the display order is reversed and the highlighted
// lap moved to the end. For entries A, B, C with reference B the display order is B, A, C. With
// highlight 1, which is A, the reversed C, A, B becomes C, B, A.
std::vector<LapHandle> draw_order(const SelectedLaps& laps) {
    std::vector<std::size_t> order = display_indices(laps);
    // Resolved to an entry index before the reversal, because the highlight counts positions in
    // the display order.
    const std::optional<std::size_t> highlighted =
        laps.highlight < order.size() ? std::optional(order[laps.highlight]) : std::nullopt;
    std::reverse(order.begin(), order.end());
    if (highlighted)
        std::stable_partition(order.begin(), order.end(),
                              [&](std::size_t i) { return i != *highlighted; });
    std::vector<LapHandle> drawn;
    drawn.reserve(order.size());
    for (const auto i : order)
        drawn.push_back(laps.entries[i].lap);
    return drawn;
}

// The highlight counts in display order, so a new reference can put another lap under the same
// number: with entries A, B, C and highlight 0 this is A, but C once C is the reference.
std::optional<LapHandle> highlighted_lap(const SelectedLaps& laps) {
    const auto order = display_indices(laps);
    if (laps.highlight >= order.size())
        return std::nullopt;
    return laps.entries[order[laps.highlight]].lap;
}

// Tries the followed live lap, then the reference, then the highlighted lap. The first two count
// just while they are selected, so a followed lap that was deselected falls through to the next
// choice.
std::optional<LapHandle> focus_lap(const SelectedLaps& laps, const kui::App& app) {
    if (const auto* roles = app.try_global<LiveLapRoles>(); roles && roles->followed_lap)
        if (const auto* followed = laps.find(*roles->followed_lap))
            return followed->lap;
    if (laps.reference && laps.contains(laps.reference->id()))
        return laps.reference;
    return highlighted_lap(laps);
}

// Turns the lap's id into its display position. A lap that is not selected leaves the highlight
// unchanged.
void highlight_lap(SelectedLaps& laps, SelectionContext& cx, kui::EntityId lap) {
    const auto order = display_indices(laps);
    for (std::size_t position = 0; position < order.size(); ++position)
        if (laps.entries[order[position]].lap.id() == lap) {
            set_highlight(laps, cx, std::min(position, order.size() - 1));
            return;
        }
}

void highlight_next_lap(SelectedLaps& laps, SelectionContext& cx) {
    if (laps.entries.empty())
        return;
    // Wraps at the end: with three laps, 2 goes to 0. The empty check above also prevents a modulo
    // by zero.
    set_highlight(laps, cx, (laps.highlight + 1) % laps.entries.size());
}

void highlight_previous_lap(SelectedLaps& laps, SelectionContext& cx) {
    if (laps.entries.empty())
        return;
    set_highlight(laps, cx, laps.highlight == 0 ? laps.entries.size() - 1 : laps.highlight - 1);
}

}  // namespace kelvanor::desk
