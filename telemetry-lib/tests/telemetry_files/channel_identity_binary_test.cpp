#include <gtest/gtest.h>

#include "telemetry-lib/telemetry_files/channel_identity_binary.hpp"

namespace kelvanor::telemetry {
namespace {

using namespace compact_binary;

TEST(ChannelIdentityBinary, MandatoryNamesRoundTrip) {
    auto names = MandatoryChannelNames::for_system("s");
    names.set(LabeledChannel::Gear, ChannelName("s", "gear")).value();
    std::vector<std::uint8_t> bytes;
    Writer out(bytes);
    write_mandatory_channel_names(out, names);
    Reader in(bytes, Profile::bounded_64kib());
    EXPECT_EQ(read_mandatory_channel_names(in).value(), names);
    EXPECT_EQ(in.remaining(), 0u);
    // Five names, then ten presence bytes, one of them followed by a name.
    EXPECT_EQ(bytes.back(), 0);
}

}  // namespace
}  // namespace kelvanor::telemetry
