#pragma once
// The lap table under each loaded outing in the files panel: one row per lap in the outing's
// order, then the outing's optimal lap. A row shows the lap's colour, its label, the reference
// choice, the lap time, one dot per sector of the current track and the lap actions button.
// Times and dots are coloured by whether they are this outing's best ("file best") or the best
// of everything loaded ("global best").
//
// A LapTable is built anew every frame; what must survive between frames (the hovered lap and
// the cached row models) lives in a LapTableHoverState entity kept under the table's id. Rows
// are lazy: a row builds its content only while it intersects the visible area.

#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "telemetry-lib/laps/lap_type.hpp"
#include "ui-framework/color.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/element_id.hpp"
#include "ui-framework/focus.hpp"

namespace kui {
class Window;
}

namespace kelvanor::desk {

inline constexpr double no_best_time = std::numeric_limits<double>::infinity();
// Two times closer than half a millisecond count as the same best.
inline constexpr double best_time_tolerance_seconds = 0.0005;

inline constexpr const char* partial_lap_tooltip = "Partial lap";
inline constexpr const char* reference_unstable_tooltip =
    "This lap can still change. Choose a finished, stable lap as the reference.";
inline constexpr const char* lap_actions_tooltip = "Lap actions";

enum class LapTimeTone : std::uint8_t { Muted, Normal, FileBest, GlobalBest, Optimal };

struct LapTableEntry {
    enum class Variant : std::uint8_t { Lap, Optimal };
    Variant variant = Variant::Lap;
    kui::WeakEntity<RevisionedLap> lap{};         // for Variant::Lap
    kui::WeakEntity<OptimalLapEntity> optimal{};  // for Variant::Optimal
    std::optional<kui::WeakEntity<LoadedOuting>> outing{};

    kui::EntityId key() const { return variant == Variant::Optimal ? optimal.id() : lap.id(); }
    LapHandle handle() const;
};

// One lap as a row shows it; rebuilt only when the revision of the lap's source moves.
struct LapTableRow {
    LapTableEntry entry{};
    std::shared_ptr<const telemetry::LapView> source{};  // none: the lap is unavailable
    std::optional<telemetry::LapKind> kind{};
    std::uint64_t number = 0;
    std::vector<std::optional<double>> sector_times{};  // seconds, one per track sector
    // The revision of the lap's source the row was made at; none for a lap released or an
    // optimal lap not computed.
    std::optional<std::uint64_t> source_revision{};
    double time = no_best_time;
};

struct LapTableHoverState {
    std::optional<kui::EntityId> hovered{};
    // The sector mark of the hovered row under the pointer; a complete mark grows there.
    std::optional<std::size_t> hovered_sector{};
    std::unordered_map<kui::EntityId, LapTableRow> rows{};
    // One per lap, tracked by its row: while it holds the focus (the lap's actions menu is
    // open) the actions button stays shown.
    std::unordered_map<kui::EntityId, kui::FocusHandle> focus{};
};

struct LapTable {
    std::vector<double> sector_bests{};  // global best per sector, infinity where none
    std::vector<LapTableEntry> entries{};
    kui::ElementId id = kui::ElementId("file-table");
    double global_best_lap = no_best_time;
};

// The file bests a table computes over its regular laps.
struct FileBests {
    double lap = no_best_time;
    std::vector<double> sectors{};
};

// ---- pure rules, shared by the rows and their tests
LapTableRow build_lap_table_row(const kui::App& app, const LapTableEntry& entry,
                                std::size_t sector_count);
// Whether a row made earlier still shows its lap: its source is alive and reports the revision
// the row was made at, and the track has as many sectors as the row.
bool lap_table_row_current(const kui::App& app, const LapTableRow& row, std::size_t sector_count);
FileBests file_bests(const std::vector<const LapTableRow*>& rows, std::size_t sector_count);
LapTimeTone lap_time_tone(const LapTableRow& row, double global_best, double file_best);
// The best-value rule every table of laps shares: GlobalBest within the tolerance of the global
// best, else FileBest within it of the file best, else Normal. For a finite value.
LapTimeTone best_value_tone(double value, double global_best, double file_best);
// A sector's mark: Muted when the sector is not complete or its duration not finite.
LapTimeTone sector_tone(std::optional<double> duration, double global_best, double file_best);
// "–" for in- and out-laps, the number of a regular lap, empty otherwise.
std::string lap_row_label(const LapTableRow& row);
// Width of the Sectors column in design pixels.
float sectors_column_width_px(std::size_t sector_count);

// The offset chip of a selected lap shifted on the cursor's axis: the value with its sign and
// unit ("+1.250" "s" on the lap-time axis; metres or feet with one decimal on the distance axis).
// None on the track-distance axis and for offsets below 1e-9.
struct OffsetChipText {
    std::string value;
    std::string unit;
    friend bool operator==(const OffsetChipText&, const OffsetChipText&) = default;
};
enum class OffsetChipAxis : std::uint8_t { time, distance, track_distance };
std::optional<OffsetChipText> offset_chip_text(OffsetChipAxis axis, double time_offset_seconds,
                                               double distance_offset_meters, bool imperial);

// The colour of a tone: the theme's muted or support text (foreground on a highlighted row), or
// the file best, global best and optimal colours.
kui::Hsla lap_time_tone_color(LapTimeTone tone, bool highlighted, const kui::App& app);

// ---- operations the rows issue
void toggle_lap_selection(kui::App& app, const LapTableEntry& entry);
void set_reference_lap(kui::App& app, const LapTableEntry& entry);
bool can_be_reference(const kui::App& app, const LapTableEntry& entry);
// Gives a selected lap the lap colour at `color_index`; a lap that is not selected keeps none.
void set_lap_color(kui::App& app, const LapTableEntry& entry, std::uint64_t color_index);
// Sets the lap's offset on the cursor's current axis back to zero.
void reset_lap_offset(kui::App& app, const LapTableEntry& entry);

// Where sector `index` lies on the cursor's axis: between its boundaries along the current track
// on the track-distance axis, else inside the reference lap (the focus lap while the reference
// is not selected). None without a track, a lap or that sector.
std::optional<std::pair<double, double>> sector_span(const kui::App& app, std::size_t index);
// Shows that span as the cursor's visible range; nothing changes without a span.
void zoom_to_sector(kui::App& app, std::size_t index);

kui::AnyElement render_lap_table(LapTable table, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
