#include <gtest/gtest.h>

#include "telemetry-lib/telemetry_files/channel_identity_binary.hpp"

namespace kelvanor::telemetry {
namespace {

using namespace compact_binary;

TEST(ChannelIdentityBinary, AssignmentsWriteVariantThenName) {
    std::vector<std::uint8_t> bytes;
    Writer out(bytes);
    write_labeled_channel_assignment(out, LabeledChannelAssignment::explicit_choice({"a", "b"}));
    write_labeled_channel_assignment(out, LabeledChannelAssignment::none());
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 1, 'a', 1, 'b', 3}));

    Reader in(bytes, Profile::bounded_64kib());
    EXPECT_EQ(read_labeled_channel_assignment(in).value(),
              LabeledChannelAssignment::explicit_choice({"a", "b"}));
    EXPECT_EQ(read_labeled_channel_assignment(in).value(), LabeledChannelAssignment::none());
    EXPECT_FALSE(read_labeled_channel_assignment(in));  // nothing left

    const std::vector<std::uint8_t> bad_variant = {4};
    Reader bad(bad_variant, Profile::bounded_64kib());
    EXPECT_FALSE(read_labeled_channel_assignment(bad));
}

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
