#pragma once
// The channel service's resolution of the channels a request names against the channels of the
// request's source: a named channel takes the first descriptor of that name (exact bytes); the
// request is resolved with it, or without a descriptor; a failed resolution leaves its slot
// empty and never touches the other requests.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kelvanor-application/json.hpp"

namespace kelvanor::desk {

struct ChannelRequest {
    std::optional<std::string> channel;  // the requested channel's name
    application::Json settings;          // the request's further settings
};

struct SourceChannelDescriptor {
    std::string name;
    application::Json description;
};

// Resolves one request, with the descriptor it names or none; the prepared column on success.
using ResolveChannelRequest = std::function<std::expected<application::Json, std::string>(
    const ChannelRequest&, const SourceChannelDescriptor*)>;

// One slot per request, in order: the resolved channel in its own allocation, or empty.
std::vector<std::unique_ptr<application::Json>> resolve_channel_requests(
    std::span<const ChannelRequest> requests, std::span<const SourceChannelDescriptor> descriptors,
    const ResolveChannelRequest& resolve);

}  // namespace kelvanor::desk
