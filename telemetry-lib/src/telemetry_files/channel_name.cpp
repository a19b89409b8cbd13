/*
 * Joins a channel's system and name into two text forms, and hashes the pair for use as a key in
 * hashed containers.
 */
#include "telemetry-lib/telemetry_files/channel_name.hpp"

namespace kelvanor::telemetry {

std::string ChannelName::to_string() const {
    std::string text;
    // The 2 is the length of "::", so the text is built with one reservation.
    text.reserve(system.size() + 2 + name.size());
    text.append(system).append("::").append(name);
    return text;
}

std::string ChannelName::label() const {
    std::string text;
    // Here the separator " / " takes three characters.
    text.reserve(system.size() + 3 + name.size());
    text.append(system).append(" / ").append(name);
    return text;
}

std::size_t ChannelNameHash::operator()(const ChannelName& channel) const noexcept {
    std::size_t seed = std::hash<std::string>{}(channel.system);
    // Mix the two hashes so that {"a", "bc"} and {"ab", "c"} differ.
    seed ^=
        std::hash<std::string>{}(channel.name) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}

}  // namespace kelvanor::telemetry
