#pragma once
// How long the UI thread's pieces of trace work took, kept as the last 256 samples with the
// largest one overall and per category, for the responsiveness measurements. An app-wide
// global; work of an app without one records nothing.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace kui {
class App;
}

namespace kelvanor::application {
class Responsiveness;
}

namespace kelvanor::desk::traces {

enum class UiTimingCategory : std::uint8_t {
    channel_context = 13,
    channel_capture = 14,
    channel_spawn = 15,
    channel_cache = 16,
    // The phases of a track command's commit, recorded in the order 17, 21, 22, 18, 20, 19.
    track_commit_checks = 17,
    track_commit_selection = 18,   // the carried selection and the files panel's catalog
    track_commit_lap_tracks = 19,  // each outing's laps marked as timed against the new track
    track_commit_track = 20,       // the new track installed
    track_commit_outings = 21,     // the outings' new laps (and a reconfigured outing's data)
    track_commit_channels = 22,    // the rebuilt channel traces
    // A widget's part of a swap of its traces: the traces swapped (tagged with how many), then
    // its caches of the old ones taken out.
    widget_channel_swap = 22,
    widget_cache_handover = 23,
};

struct UiTimingSample {
    std::uint8_t category = 0;
    std::uint16_t tag = 0;
    std::uint16_t first_ms = 0;  // whole milliseconds rounded up, at most 65535
    std::uint16_t second_ms = 0;
    friend bool operator==(const UiTimingSample&, const UiTimingSample&) = default;
};

inline constexpr std::size_t kUiTimingSamples = 256;
inline constexpr std::size_t kUiTimingCategories = 32;

struct UiTimingRing {
    std::array<UiTimingSample, kUiTimingSamples> samples{};
    std::atomic<std::uint64_t> counter{0};
    std::optional<UiTimingSample> largest;
    std::array<std::optional<UiTimingSample>, kUiTimingCategories> largest_by_category{};
};

// The app's ring, when one is installed: held by a handle, as an atomic counter is neither
// copied nor moved.
struct UiTimingRingGlobal {
    std::shared_ptr<UiTimingRing> ring;
};

// The program's responsiveness figures: the steps of channel loading (the four channel
// categories) are told into their channel step ring as well. An app-wide global the bridge sets.
struct ChannelStepFigures {
    std::shared_ptr<application::Responsiveness> tracker;
};

using UiDuration = std::chrono::steady_clock::duration;

void record_ui_timing(UiTimingRing& ring, UiTimingCategory category, UiDuration first,
                      UiDuration second, std::uint16_t tag = 0);
// Into the app's ring, when it has one, and a channel step into the program's figures.
void record_ui_timing(kui::App& app, UiTimingCategory category, UiDuration first,
                      UiDuration second = {});
// Into the app's ring alone, tagged with how many items the step handled.
void record_tagged_ui_timing(kui::App& app, UiTimingCategory category, std::uint16_t tag,
                             UiDuration first, UiDuration second);

// Times the steps of one refresh: each record is the time since the previous mark, and the
// mark then moves to now. One made without an app records nothing.
class UiStepTimer {
  public:
    explicit UiStepTimer(kui::App* app) : app_(app), mark_(std::chrono::steady_clock::now()) {}
    void record(UiTimingCategory category);

  private:
    kui::App* app_;
    std::chrono::steady_clock::time_point mark_;
};

}  // namespace kelvanor::desk::traces
