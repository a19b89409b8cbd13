#pragma once
// What stale work is detected by: the lap selection's generation, the track revision, the
// cursor's x-axis mode and the unit system. Work captures the fingerprint when it starts and,
// when it lands, keeps its results only if the fingerprint is unchanged.

#include <cstdint>

namespace kui {
class App;
}

namespace kelvanor::desk {

// The lap selection's generation as the script reload lane counts it: it rises whenever the
// selected laps change. Created at zero on first use.
std::uint64_t& selection_generation(kui::App& app);

struct ContextFingerprint {
    std::uint64_t selection_generation = 0;
    std::uint64_t track_revision = 0;
    std::uint8_t x_axis = 0;
    std::uint8_t unit_system = 2;  // 2: never captured

    static ContextFingerprint capture(const kui::App& app);
    // False for a fingerprint never captured, else whether any part differs from a fresh one.
    static bool changed(const ContextFingerprint& stored, const kui::App& app);
    friend bool operator==(const ContextFingerprint&, const ContextFingerprint&) = default;
};

}  // namespace kelvanor::desk
