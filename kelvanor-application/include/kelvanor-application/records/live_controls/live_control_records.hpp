/*
 * Carries commands on live connections one way and the state of those connections the other. An
 * Outing holds the connection id that SetFollowing and Disconnect use to name their target, while
 * Connect describes its target by three texts.
 */
#pragma once

// Live connections: the commands that attach, follow and detach them, and their published view.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application::records::live_controls {

struct Outing {
    Uuid connection{};
    std::string state{};
    bool reception_stopped = false;
    bool enabled = false;
    bool following = false;
    static const RecordSpec<Outing>& spec();
};

struct View {
    std::uint64_t control_revision = 0;
    // Stored rather than computed from `outings`, so whoever fills a View sets both.
    std::uint64_t registered_count = 0;
    std::vector<Outing> outings{};
    static const RecordSpec<View>& spec();
};

struct SetFollowing {
    std::uint64_t expected_revision = 0;
    Uuid connection{};
    // The wanted state, not a toggle: sending the same value twice asks for the same result.
    bool following = false;
    static const RecordSpec<SetFollowing>& spec();
};

struct Disconnect {
    std::uint64_t expected_revision = 0;
    Uuid connection{};
    static const RecordSpec<Disconnect>& spec();
};

namespace connect {

enum class TrackContext : std::uint8_t { selected, stream };
// Stays in `connect` beside its enum, where argument-dependent lookup looks for it.
const UnitEnumSpec& unit_enum_spec(TrackContext);

struct Connect {
    std::uint64_t expected_revision = 0;
    std::uint64_t expected_track_revision = 0;
    std::uint64_t expected_authorization_generation = 0;
    std::string organization_id{};
    std::string device_id{};
    std::string logical_session_id{};
    TrackContext track_context = TrackContext::selected;
    bool following = false;
    static const RecordSpec<Connect>& spec();
};

}  // namespace connect

}  // namespace kelvanor::application::records::live_controls
