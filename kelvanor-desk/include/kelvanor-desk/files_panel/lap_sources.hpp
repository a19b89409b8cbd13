#pragma once
// What spans every loaded outing at once: the laps grouped by outing for the views that offer
// laps to pick, the bounded list of every lap that an all-lap widget draws, and the check a lap
// selection makes before it trusts the catalog (no more than 16 outings, and settled: the bests
// and the global optimal lap are computed for the outings as they are now).

#include <expected>
#include <string>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"

namespace kelvanor::desk {

inline constexpr std::size_t all_lap_outing_limit = 16;
inline constexpr std::size_t all_lap_entry_limit = 128;
inline constexpr std::uint64_t catalog_retry_after_ms = 250;
inline constexpr const char* all_lap_limit_message =
    "All-lap widget preparation supports at most 16 loaded outings and 128 enabled laps, "
    "including optimal laps. Disable outings or use selected laps for a smaller view.";
inline constexpr const char* unsettled_catalog_message =
    "Lap selection is waiting for a bounded, settled source catalog.";
inline constexpr const char* unnamed_outing_group = "No Name";
inline constexpr const char* global_lap_group = "Global";

struct LapSourceGroup {
    std::string label;
    std::vector<LapHandle> laps;
};

// One group per enabled outing in panel order (its laps, then its optimal lap when it holds
// one), labelled with the display name of the outing's file or "No Name" when it has none, then
// "Global" with the global optimal lap when there is one. No limit applies.
std::vector<LapSourceGroup> lap_source_groups(const FilesPanel& panel, const kui::App& app);

// The same laps as one list, refused as busy (retry after 250 ms) past 16 loaded outings,
// enabled or not, or past 128 entries: an outing that does not fit fails the whole list.
std::expected<std::vector<LapHandle>, application::ApplicationError> all_lap_sources(
    const FilesPanel& panel, const kui::App& app);

// Busy (retry after 250 ms) past 16 loaded outings or while the catalog settles.
std::expected<void, application::ApplicationError> check_selection_catalog(const FilesPanel& panel);

}  // namespace kelvanor::desk
