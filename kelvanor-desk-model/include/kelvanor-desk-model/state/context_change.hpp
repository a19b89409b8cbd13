#pragma once
// What every assistant change of the analysis context (the lap selection, the reference, the
// units, the comparison axis) checks before it commits: the program shows its main window only
// and no live outing is registered. Each change refuses with its own text, and the preparation
// drivers report channels that move or are not ready with the messages of their kind.

#include <expected>
#include <string_view>

#include "kelvanor-application/application_error.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// True unless exactly one window is open and no live outing is registered.
bool assistant_context_blocked(const kui::App& app);
// Whether the player runs; a program without playback controls plays nothing.
bool playback_running(const kui::App& app);

inline constexpr const char* reference_blocked_message =
    "Reference changes through an assistant require the main window only and no registered "
    "live outings.";
inline constexpr const char* reference_playback_message =
    "Pause playback before changing the reference.";
inline constexpr const char* axis_playback_message =
    "Pause playback before changing the comparison axis.";
inline constexpr const char* selection_blocked_message =
    "Pause playback and use the main window with no live outings before assistant selection.";
inline constexpr const char* units_blocked_message =
    "Unit changes through an assistant require the main window only and no registered live "
    "outings.";
inline constexpr const char* geometry_blocked_message =
    "Assistant vehicle geometry changes require the main window only and no registered live "
    "outings.";
inline constexpr const char* track_preparation_blocked_message =
    "Track preparation requires the main window with no live outings.";
inline constexpr const char* file_attachment_blocked_message =
    "Assistant file attachment requires the main window with no live outings.";

struct LapHandle;

inline constexpr std::size_t context_lap_source_limit = 16;
inline constexpr const char* lap_no_longer_available_message = "A lap is no longer available.";

// A lap a context change will read (a selected lap or the reference), on the UI thread: it must
// still resolve (conflict "A lap is no longer available."), an optimal lap must stand on at most
// 16 source laps (limit_exceeded), and its data must be complete and no longer growing (busy,
// 250 ms).
std::expected<void, application::ApplicationError> prepare_context_lap(const LapHandle& lap,
                                                                       const kui::App& app);

// The answer to a request whose receiving channel owner has gone.
inline constexpr const char* channel_owner_closed_message = "A channel owner closed.";
inline application::ApplicationError channel_owner_closed() {
    return application::ApplicationError::make(application::ErrorCode::conflict,
                                               channel_owner_closed_message);
}

enum class PreparationKind { selection, reference, unit, axis };
std::string_view channel_changed_message(PreparationKind kind);
std::string_view channel_not_ready_message(PreparationKind kind);

}  // namespace kelvanor::desk
