#pragma once
// The best-sectors colouring of the track map: two sides picked from the lap selection (one
// lap, the laps of one outing, or the laps of every loaded outing), each side's best time and the
// lap that set it in every sector of the loaded track, the colour each comparison turns into, the
// sector's tooltip content, and the selection edits a click on a sector makes to swap in the two
// laps that set the times. Pure data: the track map gathers the laps from the program.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui-framework/color.hpp"

namespace kelvanor::desk::widgets {

// A lap as the comparison reads it: its sector durations (none where it has no time).
struct SectorLap {
    std::uint64_t id = 0;
    std::optional<std::uint64_t> outing;  // none for the global optimal lap
    std::string label;
    kui::Hsla colour{};
    std::vector<std::optional<double>> sector_times;
};

struct SectorOuting {
    std::uint64_t id = 0;
    std::string name;
    std::vector<SectorLap> laps;  // the laps the outing lists, in list order
};

struct BestSectorInputs {
    std::vector<SectorOuting> outings;  // the loaded outings, in list order
    std::vector<SectorLap> selected;    // the selected laps, in selection order
    std::optional<std::uint64_t> reference;
    std::optional<std::uint64_t> highlighted;
    std::size_t sector_count = 0;  // of the loaded track; 0 without one
    std::vector<std::string> sector_names;
};

struct BestSectorSide {
    enum class Kind : std::uint8_t { lap, outing, all };
    Kind kind = Kind::all;
    std::uint64_t id = 0;  // the lap's or the outing's
    friend bool operator==(const BestSectorSide&, const BestSectorSide&) = default;
};

struct SectorBest {
    std::optional<SectorLap> lap;  // none when no lap of the side has a time there
    double time = 0.0;             // seconds
};

struct BestSectorComparison {
    std::string title;
    BestSectorSide side_a;
    BestSectorSide side_b;
    std::vector<std::pair<SectorBest, SectorBest>> sectors;  // per sector, in sector order
};

struct SectorTooltipContent {
    std::string sector_label;  // "S" and the sector's number from 1
    std::string sector_name;   // empty when the track names none
    std::string lap_a_label;
    kui::Hsla lap_a_colour{};
    std::string lap_b_label;
    kui::Hsla lap_b_colour{};
    double time_a = 0.0;
    double time_b = 0.0;
};

// The design colours a comparison is drawn in.
struct SectorColours {
    kui::Hsla support{};
    kui::Hsla success{};
    kui::Hsla danger{};
};

inline constexpr const char* unnamed_outing_label = "Unnamed outing";

std::optional<SectorLap> comparison_lap(const BestSectorInputs& inputs);
std::string best_sector_side_label(const BestSectorSide& side, const BestSectorInputs& inputs);
std::vector<SectorBest> side_sector_bests(const BestSectorSide& side, std::size_t sector_count,
                                          const BestSectorInputs& inputs);
// None without sectors or without a comparison lap.
std::optional<BestSectorComparison> best_sector_comparison(const BestSectorInputs& inputs);

// The pair of side-A and side-B times of a sector, when both sides have a lap there.
std::optional<std::pair<double, double>> sector_times_of(
    const std::pair<SectorBest, SectorBest>& sector);
// support, success or danger, mixed from support towards the target by the size of the
// difference relative to side B's time.
kui::Hsla sector_comparison_color(std::optional<std::pair<double, double>> times,
                                  const SectorColours& colours);
// The same choice without the mixing.
kui::Hsla sector_delta_color(std::optional<std::pair<double, double>> times,
                             const SectorColours& colours);

std::optional<SectorTooltipContent> sector_tooltip_content(std::size_t sector,
                                                           const BestSectorComparison& comparison,
                                                           const BestSectorInputs& inputs);

// The listed lap that stands for the reference: the reference when listed, else the first listed
// lap that is not the comparison lap (the first listed lap without one); none for an empty list.
std::optional<std::uint64_t> pick_listed_lap(std::optional<std::uint64_t> comparison,
                                             std::optional<std::uint64_t> reference,
                                             const std::vector<std::uint64_t>& listed);

struct SelectionEdit {
    enum class Kind : std::uint8_t { add, replace, set_reference, set_highlighted };
    Kind kind = Kind::add;
    std::uint64_t lap = 0;
    std::uint64_t replaced = 0;  // for replace: the listed lap that gives way
    friend bool operator==(const SelectionEdit&, const SelectionEdit&) = default;
};

// The edits, in order, after which both laps are listed, `lap_b` is the reference and `lap_a`
// the highlighted lap. With two distinct laps standing for the comparison and the reference in a
// list of two or more, the two laps take their places; otherwise B is added when not listed.
std::vector<SelectionEdit> swap_in_sector_laps(std::uint64_t lap_a, std::uint64_t lap_b,
                                               const std::vector<std::uint64_t>& listed,
                                               std::optional<std::uint64_t> comparison,
                                               std::optional<std::uint64_t> listed_reference);

}  // namespace kelvanor::desk::widgets
