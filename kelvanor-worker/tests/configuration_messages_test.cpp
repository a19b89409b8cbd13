/*
 * Checks the device configuration messages at the level of protobuf wire bytes, most of them
 * written out by hand. Requests are encoded and compared with the expected bytes. Replies are
 * decoded from messages with repeated, undeclared, nested or damaged fields, where damage anywhere
 * must refuse the whole message. The rule for identifiers is checked last.
 */
#include <gtest/gtest.h>

#include "device_standin.hpp"
#include "devices/configuration_messages.hpp"

namespace kelvanor::worker::devices {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(ConfigurationMessages, AGetRequestIsFieldOneWithAVarintLength) {
    // 0x0a is field 1 with wire type 2, from 1 << 3 | 2, and 0x03 is the length. The literal is
    // split because a, b and c are hex digits and would be read as part of the escape.
    EXPECT_EQ(encode_get_request("abc"), bytes("\x0a\x03"
                                               "abc"));
    // An empty id is the field's default and is left out, so the request has no bytes at all.
    EXPECT_TRUE(encode_get_request("").empty());
    // The length 200 needs two varint bytes: its low seven bits, 0x48, with the continuation bit
    // give 0xc8, and the remaining bit gives 0x01. One key byte, two length bytes and 200 letters
    // make 203.
    const auto long_id = encode_get_request(std::string(200, 'x'));
    ASSERT_EQ(long_id.size(), 203u);
    EXPECT_EQ(long_id[1], 0xc8);
    EXPECT_EQ(long_id[2], 0x01);
}

TEST(ConfigurationMessages, AStatusKeepsTheLastOccurrenceAndSkipsWhatItDoesNotDeclare) {
    using testing::proto_string_field;
    // An undeclared field is skipped by its wire type alone. 0x33 is 6 << 3 | 3 and opens group 6,
    // and 0x34 closes it, so the varint between them belongs to no declared field.
    const std::string message = proto_string_field(1, "first") + proto_string_field(2, "Name") +
                                "\x20\x05" +                         // field 4 as a varint
                                proto_string_field(4, "\xff\xfe") +  // not text, not declared
                                "\x33\x08\x01\x34" +                 // a group with one varint
                                "\x49" + std::string(8, '\x01') +    // field 9, fixed 64
                                proto_string_field(1, "second") + proto_string_field(5, "key");
    const auto status = decode_status(bytes(message));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->id, "second");
    EXPECT_EQ(status->name, "Name");
    EXPECT_EQ(status->public_key, "key");
    EXPECT_TRUE(status->ui_version.empty());
    // No field is required, so an empty message is a valid status.
    EXPECT_TRUE(decode_status({}));
}

TEST(ConfigurationMessages, DamagedMessagesAreRefusedWhole) {
    using testing::proto_string_field;
    // As many groups are closed as were opened, so it is the depth alone that gets this message
    // refused.
    std::string deep;
    for (int depth = 0; depth < 100; ++depth) {
        deep += "\x33";  // field 6, start of group
    }
    deep += "\x08\x01";
    for (int depth = 0; depth < 100; ++depth) {
        deep += "\x34";
    }
    // Nine varint bytes hold 63 bits, so the tenth may add just one more: a 2 there goes past 64
    // bits. In the group with another number, 0x33 opens group 6 but 0x3c closes group 7.
    const std::vector<std::pair<std::string, std::string>> damaged = {
        {"field 1 as a varint", "\x08\x01"},
        {"field 3 not text", proto_string_field(3, "\xff")},
        {"wire type 6", "\x0e"},
        {"wire type 7", "\x0f"},
        {"field number 0", "\x02\x00"},
        {"eleven-byte varint", "\x20" + std::string(10, '\xff') + "\x01"},
        {"tenth byte 2", "\x20" + std::string(9, '\xff') + "\x02"},
        {"cut varint", "\x20\xff"},
        {"length past the end",
         "\x0a\x05"
         "ab"},
        {"huge length",
         "\x0a\xff\xff\xff\xff\x0f"
         "ab"},
        {"short fixed 64", "\x49\x01\x02"},
        {"short fixed 32", "\x4d\x01"},
        {"group ended by another number", "\x33\x3c"},
        {"bare end of group", "\x34"},
        {"unended group", "\x33\x08\x01"},
        {"groups nested 100 deep", deep},
        {"key past 32 bits", "\x80\x80\x80\x80\x80\x01"},
        {"truncated message", proto_string_field(1, "device").substr(0, 4)},
    };
    for (const auto& [name, message] : damaged) {
        EXPECT_FALSE(decode_status(bytes(message))) << name;
    }
    EXPECT_TRUE(decode_status(bytes("\x33\x34")));                   // an empty group is skipped
    EXPECT_FALSE(decode_list_reply(bytes("\x0d\x01\x02\x03\x04")));  // field 1 as fixed 32
    // A reply that has field 2 alone is taken, and the outing it lacks is left empty.
    const auto only_recordings = decode_get_reply(bytes(proto_string_field(2, "[]")));
    ASSERT_TRUE(only_recordings);
    EXPECT_TRUE(only_recordings->outing_json.empty());
}

TEST(ConfigurationMessages, TheIdentifierRuleCountsBytes) {
    EXPECT_TRUE(is_valid_identifier(std::string(128, 'a')));
    EXPECT_FALSE(is_valid_identifier(std::string(129, 'a')));
    // The last entry is a single letter in two UTF-8 bytes, neither of which is an allowed
    // character.
    for (std::string_view bad : {"", "a.b", "a b", "\xc3\xa9"}) {
        EXPECT_FALSE(is_valid_identifier(bad)) << bad;
    }
    EXPECT_TRUE(is_valid_identifier("Az09_-"));
}

}  // namespace
}  // namespace kelvanor::worker::devices
