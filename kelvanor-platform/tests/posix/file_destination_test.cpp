/*
 * Checks that is_device_or_network_path tells device, kernel and double-slash paths from ordinary
 * ones.
 */
#include "kelvanor-platform/file_destination.hpp"

#include <gtest/gtest.h>

namespace kelvanor::platform {
namespace {

TEST(FileDestinationTest, DeviceAndNetworkFormsAreRecognised) {
    for (const char* path :
         {"//server/share/a.xkln", "/dev/sda", "/proc/self/mem", "/sys/x", "/dev/../dev/null"}) {
        EXPECT_TRUE(is_device_or_network_path(path)) << path;
    }
    // The whole first component has to match: /devices merely begins like /dev, and /tmp/dev has
    // it further down.
    for (const char* path : {"/home/user/a.xkln", "/devices/a.xkln", "/tmp/dev/a.xkln", "/"}) {
        EXPECT_FALSE(is_device_or_network_path(path)) << path;
    }
}

}  // namespace
}  // namespace kelvanor::platform
