#include "kelvanor-desk/bridge/service_host.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

TEST(ServiceHost, BindsAgainAfterADoublingBackOffCappedAtFiveSeconds) {
    const std::vector<std::pair<std::uint32_t, std::int64_t>> cases = {
        {0, 100},  {1, 200},  {2, 400},  {3, 800},          {4, 1600},
        {5, 3200}, {6, 5000}, {7, 5000}, {UINT32_MAX, 5000}};
    for (const auto& [failures, delay_ms] : cases) {
        EXPECT_EQ(rebind_delay(failures).count(), delay_ms) << failures;
    }
}

}  // namespace
}  // namespace kelvanor::desk
