#pragma once
// The one app-wide lap selection every plot, widget, track map, sector bar, video panel and lap
// table draws: the ordered selected laps with their colours and comparison offsets, the
// reference lap, the highlighted lap, the lap shown as fullscreen video and the outings'
// colours. Views read it when they render and subscribe to its SelectedLapsEvent.
//
// Invariants every operation keeps: no lap is selected twice (laps are the same when their lap
// entities are); the reference and the fullscreen lap are selected laps, and the reference was
// usable when chosen; the highlight index is below the number of entries (0 when empty);
// colour indices are below the palette size and shared only once every colour is in use.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/lap_presentation/lap_presentation_records.hpp"
#include "kelvanor-desk-model/lap_data/change_origin.hpp"
#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "ui-framework/color.hpp"

namespace kelvanor::desk {

enum class SelectedLapKind : std::uint8_t { recorded_or_live_lap, optimal_lap };

struct LapHandle {
    SelectedLapKind kind = SelectedLapKind::recorded_or_live_lap;
    // Exactly one of these is set, as the kind says.
    kui::WeakEntity<RevisionedLap> recorded{};
    kui::WeakEntity<OptimalLapEntity> optimal{};
    // The outing the lap belongs to; none for the global optimal lap.
    std::optional<kui::WeakEntity<LoadedOuting>> outing{};

    static LapHandle of_lap(const kui::Entity<RevisionedLap>& lap,
                            const kui::Entity<LoadedOuting>& outing);
    static LapHandle of_optimal(const kui::Entity<OptimalLapEntity>& lap,
                                std::optional<kui::Entity<LoadedOuting>> outing);

    // The lap entity's identity: the lap's identity in the selection.
    kui::EntityId id() const {
        return kind == SelectedLapKind::optimal_lap ? optimal.id() : recorded.id();
    }
    std::optional<std::uint32_t> outing_id() const;
    bool same_lap(const LapHandle& other) const { return id() == other.id(); }
};

struct SelectedLapEntry {
    LapHandle lap{};
    std::uint64_t color_index = 0;
    double time_offset_seconds = 0;
    double distance_offset_meters = 0;
};

// A selected lap as the selection's readers know it: whether it is an optimal lap, its lap and
// its outing, held weakly.
struct SelectionLapKey {
    bool optimal = false;
    LapHandle lap{};
};
using SelectionLapKeys = std::shared_ptr<const std::vector<SelectionLapKey>>;

// One key per entry, in selection order; nothing is left out.
std::vector<SelectionLapKey> selection_lap_keys(const std::vector<SelectedLapEntry>& entries);

struct SelectedLaps {
    std::optional<LapHandle> reference{};
    std::optional<LapHandle> fullscreen{};
    std::vector<SelectedLapEntry> entries{};  // selection order
    // The entries' keys, published anew by every change of the members.
    SelectionLapKeys lap_keys = std::make_shared<const std::vector<SelectionLapKey>>();
    std::vector<std::pair<kui::EntityId, std::uint64_t>> outing_colors{};  // first assignment order
    std::size_t highlight = 0;                                             // into the display order

    const SelectedLapEntry* find(kui::EntityId lap) const;
    bool contains(kui::EntityId lap) const { return find(lap) != nullptr; }
};

enum class SelectedLapsEvent : std::uint8_t {
    Replaced = 0,
    Added = 1,
    Removed = 2,
    ReferenceChanged = 3,
    ColorChanged = 4,
    FullscreenChanged = 5,
    HighlightChanged = 6,
    OffsetChanged = 7,
};

// Written by live follow: which outings still grow, and the live lap follow mode tracks.
struct LiveLapRoles {
    std::vector<kui::EntityId> live_outings{};
    std::optional<kui::EntityId> followed_lap{};
};

struct SelectedLapsEntity {
    kui::Entity<SelectedLaps> entity;
};

using SelectionContext = kui::Context<SelectedLaps>;
using LapPresentationPatch = application::records::lap_presentation::Patch;

inline constexpr const char* lap_no_longer_selected_message = "The lap is no longer selected.";

// The selection, the LiveLapRoles global and their entity global, at launch.
void install_selected_laps(kui::App& app);

// ---- membership
void select_lap(SelectedLaps& laps, SelectionContext& cx, const LapHandle& lap,
                ChangeOrigin origin);
void deselect_lap(SelectedLaps& laps, SelectionContext& cx, kui::EntityId lap, ChangeOrigin origin);
void deselect_outing_laps(SelectedLaps& laps, SelectionContext& cx, kui::EntityId outing);
void replace_selected_lap(SelectedLaps& laps, SelectionContext& cx, kui::EntityId lap,
                          const LapHandle& replacement, ChangeOrigin origin);
// The caller has validated the new state.
void replace_selection(SelectedLaps& laps, SelectionContext& cx,
                       std::vector<SelectedLapEntry> entries, std::optional<LapHandle> reference,
                       std::size_t highlight, std::optional<LapHandle> fullscreen,
                       ChangeOrigin origin);
bool set_reference(SelectedLaps& laps, SelectionContext& cx, const LapHandle& lap,
                   ChangeOrigin origin);
void set_fullscreen_lap(SelectedLaps& laps, SelectionContext& cx,
                        const std::optional<LapHandle>& lap);

// ---- order and highlight
std::vector<LapHandle> ordered_laps(const SelectedLaps& laps);
// The order laps are painted in, last on top: the display order reversed, then the highlighted
// lap moved to the end, so that the highlighted lap lies over every other.
std::vector<LapHandle> draw_order(const SelectedLaps& laps);
std::optional<LapHandle> highlighted_lap(const SelectedLaps& laps);
std::optional<LapHandle> focus_lap(const SelectedLaps& laps, const kui::App& app);
void highlight_lap(SelectedLaps& laps, SelectionContext& cx, kui::EntityId lap);
void highlight_next_lap(SelectedLaps& laps, SelectionContext& cx);
void highlight_previous_lap(SelectedLaps& laps, SelectionContext& cx);

// ---- presentation
enum class OffsetAxis { none, time, distance };
std::expected<bool, application::ApplicationError> apply_presentation(
    SelectedLaps& laps, SelectionContext& cx, kui::EntityId lap, const LapPresentationPatch& patch);
void set_presentation(SelectedLaps& laps, SelectionContext& cx, kui::EntityId lap,
                      std::uint64_t color_index, double time_offset_seconds,
                      double distance_offset_meters);
void offset_highlighted_lap(SelectedLaps& laps, SelectionContext& cx, OffsetAxis axis,
                            double delta);

// ---- colours (C = the palette size of the active design tokens, never 0)
std::size_t lap_color_count();
kui::Hsla lap_color(std::uint64_t index);
std::uint64_t next_free_lap_color(const SelectedLaps& laps);
std::uint64_t outing_color_index(SelectedLaps& laps, kui::EntityId outing);
void set_outing_color(SelectedLaps& laps, SelectionContext& cx, kui::EntityId outing,
                      std::uint64_t index);
kui::Hsla trace_color(const SelectedLaps& laps, const LapHandle& lap, bool color_by_lap);
// A lap drawn only because every lap is drawn: its outing's colour when laps are coloured by
// outing and the outing has one, else the grey of laps not shown.
kui::Hsla unshown_lap_color(const SelectedLaps& laps, std::optional<std::uint64_t> outing,
                            bool color_by_lap);

// ---- live laps
struct PreviousFollowedLap {
    kui::EntityId lap = 0;
    bool replaceable = false;
};
struct FollowDecision {
    enum Kind : std::uint8_t { nothing = 0, add = 1, replace_previous = 2, drop_previous = 3 };
    Kind kind = nothing;
    std::optional<kui::EntityId> previous{};
    friend bool operator==(const FollowDecision&, const FollowDecision&) = default;
};
FollowDecision follow_decision(const SelectedLaps& laps, kui::EntityId new_live_lap,
                               std::optional<PreviousFollowedLap> previous);

// ---- the lap behind a handle
// Whether the lap may become the reference: a complete recorded lap, or a computed optimal lap
// that does not belong to a live outing (the global one never while anything is live).
bool is_usable(const kui::App& app, const LapHandle& lap);
// The lap's current data; none once its entity is released or while an optimal lap is not
// computed.
std::shared_ptr<const telemetry::LapView> lap_data(const kui::App& app, const LapHandle& lap);
std::optional<LapChangeRange> live_lap_changes_since(const kui::App& app, const LapHandle& lap,
                                                     std::uint64_t revision);
// An absolute sample range [lo, hi) of the lap's outing clipped to the lap's current data and
// made lap-relative; none for a lap released or one not recorded from an outing.
std::optional<std::pair<std::uint64_t, std::uint64_t>> live_lap_sample_range(const kui::App& app,
                                                                             const LapHandle& lap,
                                                                             std::uint64_t lo,
                                                                             std::uint64_t hi);
std::optional<std::uint64_t> lap_version(const kui::App& app, const LapHandle& lap);

std::string lap_label(const kui::App& app, const LapHandle& lap);
std::string lap_display_name(const kui::App& app, const LapHandle& lap);

}  // namespace kelvanor::desk
