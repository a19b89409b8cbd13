/*
 * Turns channel requests into a list of slots with the same length and order, pairing each request
 * with its descriptor by name before resolving it.
 */
#include "kelvanor-desk/bridge/channel_requests.hpp"

#include <algorithm>

namespace kelvanor::desk {
namespace {

// The result points into the caller's span, and the first of several equal names wins. Null stands
// both for a request without a channel name and for a name no descriptor has, so the resolver must
// accept null.
const SourceChannelDescriptor* named_descriptor(const ChannelRequest& request,
                                                std::span<const SourceChannelDescriptor> all) {
    if (!request.channel)
        return nullptr;
    const auto found = std::find_if(all.begin(), all.end(),
                                    [&](const auto& d) { return d.name == *request.channel; });
    return found == all.end() ? nullptr : &*found;
}

}  // namespace

std::vector<std::unique_ptr<application::Json>> resolve_channel_requests(
    std::span<const ChannelRequest> requests, std::span<const SourceChannelDescriptor> descriptors,
    const ResolveChannelRequest& resolve) {
    std::vector<std::unique_ptr<application::Json>> slots;
    slots.reserve(requests.size());
    for (const ChannelRequest& request : requests) {
        auto resolved = resolve(request, named_descriptor(request, descriptors));
        // A failure only empties this request's slot; the service publishes the slots as they are.
        slots.push_back(resolved ? std::make_unique<application::Json>(std::move(*resolved))
                                 : nullptr);
    }
    return slots;
}

}  // namespace kelvanor::desk
