#pragma once
// The small app-wide values kept across runs through persisted entities: where the main and
// the video pop-out windows were, whether the video panel is popped out, and the video panel's
// audio. Each is registered once per run with PersistentStorage::register_entity under its key
// and saved on every notification. (The application settings, the labelled channel history and
// the managed downloads are persisted the same way; their records live with their owners.)

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "kelvanor-desk-model/persistence/persisted_form.hpp"

namespace kelvanor::desk {

inline constexpr std::string_view main_window_position_key = "main_window_position";
inline constexpr std::string_view popout_window_position_key = "popout_window_position";
inline constexpr std::string_view outer_layout_state_key = "outer_layout_state";
inline constexpr std::string_view audio_state_key = "audio_state";

enum class WindowState { Windowed, Maximized, Fullscreen };

// A window's restore rectangle in logical pixels.
struct WindowOrigin {
    float x = 0;
    float y = 0;
    static const application::RecordSpec<WindowOrigin>& spec();
    friend bool operator==(const WindowOrigin&, const WindowOrigin&) = default;
};

struct WindowSize {
    float width = 0;
    float height = 0;
    static const application::RecordSpec<WindowSize>& spec();
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

struct WindowRestoreBounds {
    WindowOrigin origin{};
    WindowSize size{};
    static const application::RecordSpec<WindowRestoreBounds>& spec();
    friend bool operator==(const WindowRestoreBounds&, const WindowRestoreBounds&) = default;
};

// Written as an object with one member named after the state, holding the restore rectangle:
// {"Maximized": {"origin": {...}, "size": {...}}}.
struct WindowBounds {
    WindowState state = WindowState::Windowed;
    WindowRestoreBounds bounds{};
    friend bool operator==(const WindowBounds&, const WindowBounds&) = default;
};

struct WindowBoundsKind {
    using Value = WindowBounds;
    static application::ReadResult read(Json& value, Value& out,
                                        const application::ReadContext& context);
    static Json write(const Value& value);
    static application::SchemaType schema_type();
};

struct WindowPositionTracker {
    std::optional<WindowBounds> bounds{};
    std::optional<std::uint64_t> display{};  // the display's place in the platform's list
    static const application::RecordSpec<WindowPositionTracker>& spec();
    friend bool operator==(const WindowPositionTracker&, const WindowPositionTracker&) = default;
};

struct LayoutState {
    bool video_panel_popped_out = false;
    // The widths of the window's two side panels after the last divider drag, in rem so that
    // they follow the text size: the resizable part of the first panel, then the second. Kept for
    // the run only; only the pop-out flag is saved.
    std::optional<std::array<float, 2>> side_panel_sizes_rems{};
    // Stores the pair when it differs from the one kept; true when it changed.
    bool set_side_panel_sizes(float first_rems, float second_rems);
    static const application::RecordSpec<LayoutState>& spec();
    friend bool operator==(const LayoutState&, const LayoutState&) = default;
};

struct AudioState {
    bool muted = false;
    float volume = 1.0F;
    static const application::RecordSpec<AudioState>& spec();
    friend bool operator==(const AudioState&, const AudioState&) = default;
};

}  // namespace kelvanor::desk
