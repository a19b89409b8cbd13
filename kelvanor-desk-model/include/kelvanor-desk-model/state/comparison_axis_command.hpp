#pragma once
// The assistant's change of the shared comparison axis ("comparison_axis.set"). Changing the
// axis converts the cursor value and its visible, zoom and comparison ranges through the
// navigation lap and its offsets; the plan runs off the UI thread on the published selection
// and an immutable navigation capture taken with it, the check and commit on the UI thread.
// Every plan carries its undo record (before, after and the selected context), so undo and
// redo are replays of the record through the same checks.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/publication/publication.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "telemetry-lib/laps/lap_view.hpp"

namespace kelvanor::desk {

inline constexpr const char* selection_incomplete_message =
    "Complete selected-lap metadata is required.";
inline constexpr const char* navigation_capture_missing_message =
    "Axis conversion requires an immutable completed navigation lap and at most sixteen "
    "selected laps.";
inline constexpr const char* axis_not_provided_message =
    "The selected laps do not provide this comparison axis.";
inline constexpr const char* axis_context_changed_message =
    "The comparison axis, coordinates or selected context changed after this action.";
inline constexpr const char* axis_limit_message =
    "An axis change supports at most 16 channels and 256 prepared lap caches.";
inline constexpr const char* coordinates_changed_message =
    "Comparison coordinates changed during preparation.";
inline constexpr const char* axis_windows_message =
    "Axis changes through an assistant require the main window only and no registered live "
    "outings.";

struct AxisArguments {
    std::uint64_t expected_revision = 0;
    CursorAxis axis = CursorAxis::time;
    static const application::RecordSpec<AxisArguments>& spec();
};

// Taken on the UI thread with the published selection, stored beside it. The lap lies over
// copies of its files taken with the capture, so it cannot change afterwards.
struct NavigationCapture {
    Coordinates coordinates{};
    std::array<std::optional<AxisRange>, 3> extents{};  // by axis: time, distance, track
    std::shared_ptr<const telemetry::LapView> lap{};
    std::array<double, 3> offsets{};  // time offset, distance offset, 0 on track distance
};

// The capture of the current state; none without a complete navigation lap or with more than
// sixteen selected laps.
std::optional<NavigationCapture> capture_navigation(const kui::App& app);

struct AxisPreparation {
    std::uint64_t revision = 0;
    Coordinates before{};
    Coordinates after{};
    application::Json context{};
    application::Json edit{};     // {before, after, context}
    application::Json inverse{};  // {after, before, context}
    bool replay = false;
    // Of the published workspace it was planned with, when one was published.
    std::optional<std::uint64_t> workspace_revision{};
};

std::expected<Coordinates, application::ApplicationError> convert_coordinates(
    const NavigationCapture& capture, CursorAxis target);
// The members of the published selection an axis change must not see move: each selected
// lap's id, source and offsets, and the reference.
application::Json selected_context(const application::Json& published_selection);

std::expected<AxisPreparation, application::ApplicationError> plan_axis_change(
    application::Json arguments, const application::PublishedSnapshot& snapshot);
// Undo or redo: the stored record, checked again against the published selection.
std::expected<AxisPreparation, application::ApplicationError> replay_axis(
    application::Json record, const application::PublishedSnapshot& snapshot);

// UI thread: the live revision and coordinates must still be those planned against.
std::expected<void, application::ApplicationError> validate_axis_change(
    const AxisPreparation& preparation, const kui::App& app);
// UI thread: busy while playback runs, other windows are open or live outings registered, and
// refused past 16 selected laps. Checked after the workspace and the context, so that a change
// that can never commit is told so before the assistant is asked to wait.
std::expected<void, application::ApplicationError> check_axis_change_guard(const kui::App& app);
// Both checks, then installs the prepared coordinates (origin: the assistant) and notes the
// change.
std::expected<bool, application::ApplicationError> commit_axis_change(
    const AxisPreparation& preparation, kui::App& app);

}  // namespace kelvanor::desk
