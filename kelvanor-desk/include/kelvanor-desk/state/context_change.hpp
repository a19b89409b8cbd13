#pragma once
// What every assistant change of the analysis context (the lap selection, the reference, the
// units, the comparison axis) checks before it commits: the program shows its main window only
// and no live outing is registered. Each change refuses with its own text, and the preparation
// drivers report channels that move or are not ready with the messages of their kind.

#include <string_view>

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// True unless exactly one window is open and no live outing is registered.
bool assistant_context_blocked(const kui::App& app);

inline constexpr const char* reference_blocked_message =
    "Reference changes through an assistant require the main window only and no registered "
    "live outings.";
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

enum class PreparationKind { selection, reference, unit, axis };
std::string_view channel_changed_message(PreparationKind kind);
std::string_view channel_not_ready_message(PreparationKind kind);

}  // namespace kelvanor::desk
