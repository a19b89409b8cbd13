#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kelvanor::telemetry {

// The identity of a channel: the system that produced it and its name there.
// Two names are equal when both texts are equal byte for byte.
struct ChannelName {
    std::string system;
    std::string name;

    ChannelName() = default;
    ChannelName(std::string system_text, std::string name_text)
        : system(std::move(system_text)), name(std::move(name_text)) {}

    static ChannelName make(std::string system_text, std::string name_text) {
        return ChannelName(std::move(system_text), std::move(name_text));
    }

    // "system::name", the form used in messages and logs.
    std::string to_string() const;
    // "system / name", the form shown in channel pickers.
    std::string label() const;

    friend bool operator==(const ChannelName&, const ChannelName&) = default;
    friend std::strong_ordering operator<=>(const ChannelName&, const ChannelName&) = default;
};

struct ChannelNameHash {
    std::size_t operator()(const ChannelName& channel) const noexcept;
};

}  // namespace kelvanor::telemetry
