#pragma once
// Pieces the lap details table builds its rows with: one group of rows per loaded outing (and
// one for the global optimal lap), the background of a row, the fonts and sizes of its text,
// and the width of a text for sizing the columns.

#include "ui-framework/app.hpp"
#include "ui-framework/color.hpp"
#include "ui-framework/shared_string.hpp"
#include "ui-framework/text_style.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor::desk {

// An outing's key; 0, 0 stands for no outing (the global optimal group).
struct OutingKey {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
    bool is_none() const { return index == 0 && generation == 0; }
    friend bool operator==(const OutingKey&, const OutingKey&) = default;
};

// A value of a sector or metric cell and the text it shows ("-" without a value).
struct DetailValue {
    std::optional<double> value{};
    std::string text = "-";
    friend bool operator==(const DetailValue&, const DetailValue&) = default;
};

// One row of the table: one lap with what its cells show.
struct LapDetailsRow {
    std::uint32_t lap = 0;
    double lap_time_s = 0;
    bool excluded = false;  // left out of the group's count
    // The lap's entity, as the selection knows it.
    std::uint64_t key = 0;
    // Lap order: in-lap 0, out-lap 1, regular laps 2 (then by number), current lap 3,
    // discontinuous lap 4, optimal lap 5; none for a lap that did not resolve.
    std::optional<std::uint8_t> order_rank{};
    std::uint64_t lap_number = 0;
    std::optional<double> time{};  // finite only
    std::vector<DetailValue> sector_values{};
    std::vector<DetailValue> metric_values{};
    std::string label = "-";
    std::string time_text = "-";
    bool complete = false;
    bool current = false;
    bool in_or_out = false;
    bool optimal = false;
    friend bool operator==(const LapDetailsRow&, const LapDetailsRow&) = default;
};

// One entry of the files panel's list: an outing's label and the lap rows it can show.
struct LapDetailsEntry {
    kui::SharedString label;
    OutingKey outing;
    std::vector<LapDetailsRow> rows;
};

struct LapDetailsGroup {
    std::vector<LapDetailsRow> rows;
    kui::SharedString title;
    OutingKey outing;
    std::size_t counted_rows = 0;
    std::uint8_t outing_flag = 0;
};

inline constexpr const char* global_optimal_title = "Global Optimal";

// Orders two rows by the table's sort; none while the table has no sort.
using RowOrder = std::function<bool(const LapDetailsRow&, const LapDetailsRow&)>;
// The flag of an outing's lap data; none when the outing has no lap data.
using OutingFlagLookup = std::function<std::optional<std::uint8_t>(OutingKey)>;

// Nothing for an entry without rows. Sorting is stable: equal rows keep their collected order.
std::optional<LapDetailsGroup> build_lap_details_group(const LapDetailsEntry& entry,
                                                       const RowOrder& order,
                                                       const OutingFlagLookup& outing_flag);

// Hovered: token `hover`; else selected: token `selected`; else #0E0E0E on striped rows and
// #000000 on the others.
kui::Hsla lap_row_background(bool striped, bool selected, bool hovered);

struct LapDetailsTextMetrics {
    kui::Font label_font;
    kui::Font number_font;
    kui::Pixels label_size = 0;
    kui::Pixels number_size = 0;
    kui::Pixels label_line_height = 0;
};

// Role L1 for labels, Noto Sans Mono 400 for numbers (at the size of role TableNumber); sizes
// in pixels at the window's rem size.
LapDetailsTextMetrics lap_details_text_metrics(const kui::Window& window);

// The width of the text shaped as one line; 0 for the empty text, which is not shaped.
kui::Pixels measure_text_width(kui::App& app, std::string_view text, const kui::Font& font,
                               kui::Pixels size);

}  // namespace kelvanor::desk
