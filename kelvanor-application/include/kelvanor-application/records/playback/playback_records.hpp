/*
 * Pairs a partial change of the playback controls with the published state that apply_configure
 * checks it against.
 */
#pragma once

// Playback commands and the published playback state they are checked against.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-application/records/state/older_state_reads.hpp"

namespace kelvanor::application::records::playback {

struct Configure {
    std::uint64_t expected_revision = 0;
    // None means not given, which differs from false. On a muted view, a volume of 0.5 with
    // `muted` none unmutes, while `muted` true with it keeps the sound off.
    std::optional<bool> playing{};
    std::optional<float> speed{};
    std::optional<float> volume{};
    std::optional<bool> muted{};
    static const RecordSpec<Configure>& spec();
};

struct View {
    std::uint64_t revision = 0;
    std::uint64_t context_revision = 0;
    bool playing = false;
    // The initial 0 lies below slowest_speed (0.25), so a View needs a real speed filled in.
    float speed = 0;
    float volume = 0;
    bool muted = false;
    bool has_active_lap = false;
    std::uint64_t selected_count = 0;
    std::uint64_t clip_count = 0;
    bool live_registered = false;
    bool bounded = false;
    static const RecordSpec<View>& spec();
    // Compares the revisions too: equal controls under different revisions are unequal views.
    friend bool operator==(const View&, const View&) = default;
};

using Inspect = state::AreaInspect;

}  // namespace kelvanor::application::records::playback
