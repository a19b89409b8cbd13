/*
 * Checks that resolve_channel_requests pairs each request with a descriptor by name, calls the
 * given resolver and returns one slot per request, in order.
 */
#include "kelvanor-desk/bridge/channel_requests.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using application::Json;

TEST(ChannelRequests, TheFirstDescriptorOfTheNameIsUsedAndFailuresOnlyEmptyTheirSlot) {
    const SourceChannelDescriptor descriptors[] = {
        {"Speed", Json("first")}, {"Speed", Json("second")}, {"RPM", Json("rpm")}};
    const ChannelRequest requests[] = {
        {"Speed", Json::object()}, {"Oil", Json::object()}, {std::nullopt, Json("fails")}};
    // Receives a null descriptor when no name matches, as for "Oil", so it must test the pointer
    // before use. The settings of the third request make it fail on purpose.
    const ResolveChannelRequest resolve =
        [](const ChannelRequest& request,
           const SourceChannelDescriptor* descriptor) -> std::expected<Json, std::string> {
        if (request.settings == Json("fails"))
            return std::unexpected(std::string("no channel"));
        return descriptor ? descriptor->description : Json("without descriptor");
    };
    const auto slots = resolve_channel_requests(requests, descriptors, resolve);
    ASSERT_EQ(slots.size(), 3U);
    EXPECT_EQ(*slots[0], Json("first"));
    EXPECT_EQ(*slots[1], Json("without descriptor"));  // still resolved
    // The error text is not kept; a null slot is all that remains of it.
    EXPECT_EQ(slots[2], nullptr);
}

}  // namespace
}  // namespace kelvanor::desk
