#pragma once
// The one-time synchronisations a newly built trace may take with the presentation context (the
// cursor's x-axis, the unit system and the reference lap). A trace remembers each one it took,
// so asking for the same one again does nothing. Who builds the trace chooses which one, by a
// byte its widget kind keeps with its channel slots.

#include <cstdint>

namespace kelvanor::desk::traces {

enum class SettingsSync : std::uint8_t { none, first, second };

// 0 selects none, 1 the first, any other value the second.
constexpr SettingsSync settings_sync_of(std::uint8_t byte) {
    if (byte == 0)
        return SettingsSync::none;
    return byte == 1 ? SettingsSync::first : SettingsSync::second;
}

}  // namespace kelvanor::desk::traces
