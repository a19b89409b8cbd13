/*
 * Checks the rules a native import header must meet and its byte form. One valid header from the
 * shared fixture is copied and broken in one way after another, and both validate() and write()
 * must answer with the message of the first check that fails. The other tests write a header and
 * read it back, then probe the edges: extra bytes, missing bytes and the one mebibyte limit in
 * both directions.
 */
#include "telemetry-lib/native_import/native_import_header.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "native_import/native_import_fixture.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::header_for;
using testing::named;
using testing::rich_file;

// `change` breaks a valid header, and `message` is the exact text expected from validate() and
// from write().
struct HeaderCase {
    const char* name;
    std::function<void(NativeImportHeader&)> change;
    const char* message;
};

TEST(NativeImportHeader, ValidationNamesTheFirstFailingCheck) {
    const NativeImportHeader good = header_for(rich_file(20, 3));
    ASSERT_EQ(good.validate(), std::nullopt);
    // The row limit follows from the fixture's 7 channels: 96 * 7 + 192 = 864 per row, and
    // 67108864 / 864 = 77672 in whole numbers, so 77673 rows are the first count refused. A change
    // to the number of channels in rich_file() has to be carried into that case.
    const HeaderCase cases[] = {
        {"format", [](NativeImportHeader& h) { h.format = "kelvanor_native_import_v2"; },
         "Unsupported native import format."},
        {"recorded format", [](NativeImportHeader& h) { h.recorded.format = "other"; },
         "Unsupported native import format."},
        {"no channels", [](NativeImportHeader& h) { h.recorded.stream.channels.clear(); },
         "Native import exceeds its storage or metadata limits."},
        {"513 channels", [](NativeImportHeader& h) { h.recorded.stream.channels.resize(513); },
         "Native import exceeds its storage or metadata limits."},
        {"too many rows",
         [](NativeImportHeader& h) { h.recorded.rows = 67108864 / (96 * 7 + 192) + 1; },
         "Native import exceeds its storage or metadata limits."},
        {"rows overflow", [](NativeImportHeader& h) { h.recorded.rows = ~0ull; },
         "Native import exceeds its storage or metadata limits."},
        {"4097 events", [](NativeImportHeader& h) { h.recorded.events = 4097; },
         "Native import exceeds its storage or metadata limits."},
        {"tab in a video name", [](NativeImportHeader& h) { h.video_files = {"on\tboard.mp4"}; },
         "Native import exceeds its storage or metadata limits."},
        {"C1 control in a video name",
         [](NativeImportHeader& h) {
             // The bytes C2 85 are U+0085 in UTF-8. The literal is split because a hex escape
             // takes as many hex digits as follow, and would swallow the "b" of "board".
             h.video_files = {
                 "on\xc2\x85"
                 "board.mp4"};
         },
         "Native import exceeds its storage or metadata limits."},
        {"513 video files", [](NativeImportHeader& h) { h.video_files.assign(513, "a.mp4"); },
         "Native import exceeds its storage or metadata limits."},
        {"14 assignments, bad units too",
         [](NativeImportHeader& h) {
             // Two faults at once: the message about assignments shows that their count is checked
             // before the source units.
             h.assignments.erase(LabeledChannel::VerticalG);
             h.source_units->time.reset();
         },
         "Native import is missing channel assignment provenance."},
        {"no time unit", [](NativeImportHeader& h) { h.source_units->time.reset(); },
         "Native import has incomplete source units."},
        {"unit twice",
         [](NativeImportHeader& h) {
             // Repeats the first entry, so one channel has two units even though both agree.
             h.source_units->channels.push_back(h.source_units->channels.front());
         },
         "Native import has duplicate or inconsistent source units."},
        {"unit of another kind",
         [](NativeImportHeader& h) {
             // The gear channel counts in whole numbers, so a speed unit cannot belong to it.
             h.source_units->channels.emplace_back(named("gear"), SpeedUnit::Knots);
         },
         "Native import has duplicate or inconsistent source units."},
        {"integer distance",
         [](NativeImportHeader& h) {
             // The gear channel exists, so the lookup succeeds and the refusal comes from its
             // integer type.
             h.assignments[LabeledChannel::Distance] =
                 LabeledChannelAssignment::defined(named("gear"));
         },
         "Required native channels must be floating point."},
        {"unknown channel",
         [](NativeImportHeader& h) {
             // No channel of rich_file() is called "pedal", so the name cannot be resolved.
             h.assignments[LabeledChannel::Throttle] =
                 LabeledChannelAssignment::explicit_choice(named("pedal"));
         },
         "Native assignment refers to a missing channel."},
        {"role without source unit",
         [](NativeImportHeader& h) {
             h.source_units->channels.erase(h.source_units->channels.begin());
         },
         "Native import has missing or incompatible source units."},
        {"mandatory role unbound",
         [](NativeImportHeader& h) {
             // The entry stays in the map with no channel, so the count of assignments is still
             // right and the rule for mandatory roles has to catch it.
             h.assignments[LabeledChannel::Heading] = LabeledChannelAssignment::none();
         },
         "Heading requires a channel"},
        {"mapping disagrees",
         [](NativeImportHeader& h) {
             // Only the provenance is changed; the recorded stream's own mapping still has no such
             // throttle.
             h.assignments[LabeledChannel::Throttle] =
                 LabeledChannelAssignment::remembered(named("oil"));
             // Oil is a temperature, so with units present a unit check could answer first.
             // Without them the comparison with the mapping gives the message.
             h.source_units.reset();
         },
         "Native import mapping disagrees with its provenance."},
    };
    for (const HeaderCase& c : cases) {
        // A fresh copy for each case keeps one change from leaking into the next.
        NativeImportHeader header = good;
        c.change(header);
        EXPECT_EQ(header.validate(), std::optional<std::string>(c.message)) << c.name;
        EXPECT_EQ(header.write().error(), c.message) << c.name;
    }
}

// Equality after the round trip covers every field the header compares. The same bytes are then
// made one too long and one too short, and both must be refused.
TEST(NativeImportHeader, WrittenHeaderReadsBackEqual) {
    const NativeImportHeader header = header_for(rich_file(20, 3));
    auto bytes = header.write();
    ASSERT_TRUE(bytes.has_value());
    auto read = NativeImportHeader::read(*bytes);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, header);

    bytes->push_back(0);
    EXPECT_EQ(NativeImportHeader::read(*bytes).error(), "Trailing native import metadata bytes.");
    bytes->pop_back();
    // The first pop_back() takes off the byte added above, the second cuts into the real metadata.
    bytes->pop_back();
    EXPECT_FALSE(NativeImportHeader::read(*bytes).has_value());
}

// The limit is inclusive: 1048577 bytes are refused for their size, while 1048576 get past that
// check and fail later, because zeros are no valid header.
TEST(NativeImportHeader, MetadataBeyondOneMebibyteIsRefusedUnread) {
    std::vector<std::uint8_t> over(1048577, 0);
    EXPECT_EQ(NativeImportHeader::read(over).error(),
              "Native import metadata exceeds its byte limit.");
    std::vector<std::uint8_t> at(1048576, 0);
    EXPECT_NE(NativeImportHeader::read(at).error(),
              "Native import metadata exceeds its byte limit.");

    NativeImportHeader header = header_for(rich_file(3, 0));
    // 40 names of 30000 characters make 1200000 bytes, over the limit of 1048576, while 40 files
    // stay far below the 513 that validation refuses. The refusal therefore comes from the encoded
    // size.
    header.video_files.assign(40, std::string(30000, 'v'));
    EXPECT_EQ(header.write().error(), "Native import metadata exceeds its byte limit.");
}

}  // namespace
}  // namespace kelvanor::telemetry
