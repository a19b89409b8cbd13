/*
 * Checks how a list of channel requests becomes a list of slots, first by calling
 * resolve_channel_requests directly and then through the app's service. Both tests share one
 * source description and the resolver describe, whose answer shows which descriptor a request was
 * matched with. Slots stand in the order of the requests, and a null slot marks one that did not
 * resolve. The service test needs its questions asked in order, since each answer is compared with
 * the list published before it.
 */
#include "kelvanor-desk/bridge/channel_service.hpp"

#include <gtest/gtest.h>

#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;

// Gives the descriptor's description, or "without" when the request named no channel the
// source has; a request whose settings say "fails" does not resolve.
std::expected<Json, std::string> describe(const ChannelRequest& request,
                                          const SourceChannelDescriptor* descriptor, const Json&) {
    if (request.settings == Json("fails"))
        return std::unexpected(std::string("no channel"));
    return descriptor ? descriptor->description : Json("without");
}

ChannelSourceRequest speed_source(std::vector<ChannelRequest> requests) {
    // Two descriptors share the name Speed but differ in description, so an answer of "first" or
    // "second" tells which one was taken.
    return {.requests = std::move(requests),
            .descriptors = {{"Speed", Json("first")}, {"Speed", Json("second")}, {"RPM", 7}},
            .source_settings = Json::object(),
            .resolve = describe};
}

TEST(ChannelService, EachRequestTakesTheFirstChannelOfItsNameAndAFailureEmptiesOnlyItsSlot) {
    const ChannelSourceRequest source = speed_source({{"Speed", nullptr},
                                                      {"speed", nullptr},
                                                      {std::nullopt, nullptr},
                                                      {"RPM", Json("fails")},
                                                      {"RPM", nullptr}});
    const ChannelSlots slots = resolve_channel_requests(source.requests, source.descriptors,
                                                        source.source_settings, source.resolve);
    ASSERT_EQ(slots.size(), 5U);
    EXPECT_EQ(*slots[0], Json("first"));
    EXPECT_EQ(*slots[1], Json("without")) << "names compare byte for byte";
    EXPECT_EQ(*slots[2], Json("without"));
    EXPECT_EQ(slots[3], nullptr);
    // The failed request before it asked for the same channel, so the failure belongs to the
    // request and not to RPM.
    EXPECT_EQ(*slots[4], Json(7));
}

// The answers of the app's service: the same slots carry the list published before, changed
// ones a new list; a request whose answer channel closed before its turn is never resolved.
TEST(ChannelService, OnlyChangedSlotsArePublishedAgainAndClosedAnswersAreSkipped) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    std::vector<SharedChannelSlots> answers;
    auto ask = [&](std::vector<ChannelRequest> requests) {
        request_channels(app, speed_source(std::move(requests)),
                         [&](SharedChannelSlots slots, kui::App&) { answers.push_back(slots); });
        // Runs the service until idle, so an answer is in before the next question is asked.
        test_app.run_until_parked();
    };
    ask({{"Speed", nullptr}, {"Oil", Json("fails")}});
    ask({{"Speed", nullptr}, {"Oil", Json("fails")}});
    ask({{"RPM", nullptr}, {"Oil", Json("fails")}});
    ASSERT_EQ(answers.size(), 3U);
    ASSERT_NE(answers[0], nullptr);
    // Compares the shared pointers, not the content: an equal but newly made list would fail here.
    EXPECT_EQ(answers[1], answers[0]);
    EXPECT_NE(answers[2], answers[0]);
    EXPECT_EQ(*answers[2]->at(0), Json(7));
    EXPECT_EQ(answers[2]->at(1), nullptr);

    bool told = false;
    auto [sender, receiver] = ChannelAnswers::make(1);
    // Closed before the request is made, so the service finds nobody waiting when its turn comes.
    receiver.close();
    channel_service(app).request(speed_source({{"Speed", nullptr}}), std::move(sender),
                                 [&] { told = true; });
    test_app.run_until_parked();
    EXPECT_FALSE(told);
    // Had the request been resolved, a list with the single slot "first" would have replaced this
    // one.
    EXPECT_EQ(channel_service(app).published(), answers[2]);
}

}  // namespace
}  // namespace kelvanor::desk
