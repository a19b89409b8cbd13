/*
 * Checks the JSON form of a recorded header, both written and read. A header with its optional
 * parts filled in must survive the round trip. The reader also takes a positional array in place
 * of an object, ignores unknown keys and fills in the members that may be left out. For everything
 * else the tests fix the exact error text, so a change of wording in the reader shows up here.
 */
#include "telemetry-lib/recorded/recorded_header_json.hpp"

#include <gtest/gtest.h>

#include "recorded/recorded_fixture.hpp"
#include "telemetry-lib/recorded/recorded_snapshot.hpp"

namespace kelvanor::telemetry {
namespace {

using json::Json;
using testing::rich_file;
using testing::test_identity;

TEST(RecordedHeaderJson, ReadsBackWhatTheWriterWrites) {
    const TelemetryFile file = rich_file(40, 3);
    auto snapshot = RecordedSnapshot::capture(file.storage(), test_identity);
    ASSERT_TRUE(snapshot) << snapshot.error();
    RecordedHeader header = snapshot->header();
    // A generation other than 0 is needed here, because 0 is also what the reader puts in when the
    // member is missing.
    header.publication_generation = 7;
    // Replaces the captured configuration with one whose lists are empty, so the round trip also
    // covers an empty map and an empty list.
    header.configuration = RecordedConfiguration{.assignments = {},
                                                 .requires_import_units = true,
                                                 .time_unit = TimeUnit::Milliseconds,
                                                 .channel_units = {}};
    auto read = recorded_header_from_json(recorded_header_to_json(header));
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(*read, header);
}

TEST(RecordedHeaderJson, NamesWhatIsMissingAndIgnoresWhatItDoesNotKnow) {
    const TelemetryFile file = rich_file(10, 0);
    const Json written =
        recorded_header_to_json(RecordedSnapshot::capture(file.storage(), test_identity)->header());
    Json extra = written;
    extra["projection_source_records"] = 12;
    // The generation is the keyed member that may be absent; it then reads as 0.
    extra.erase("publication_generation");
    auto lenient = recorded_header_from_json(extra);
    ASSERT_TRUE(lenient) << lenient.error().message;
    EXPECT_EQ(lenient->publication_generation, 0u);
    // These six are required. Each is removed from a fresh copy, so the error can only name that
    // one key.
    for (const char* key : {"format", "stream", "rows", "events", "source", "revision"}) {
        Json missing = written;
        missing.erase(key);
        auto refused = recorded_header_from_json(missing);
        ASSERT_FALSE(refused) << key;
        EXPECT_EQ(refused.error().message, std::string("missing field `") + key + "`");
    }
    Json negative = written;
    // Row counts are unsigned, so a negative number is refused and not wrapped to a huge one.
    negative["rows"] = -1;
    EXPECT_FALSE(recorded_header_from_json(negative));
    // An array is a permitted form, but an empty one lacks the six required elements.
    EXPECT_FALSE(recorded_header_from_json(Json::array()));
}

// The header's keyed and positional forms, the members that may be left out,
// and the configuration's required members.
TEST(RecordedHeaderJson, ReadsEitherFormAndRefusesWhatDoesNotFit) {
    const TelemetryFile file = rich_file(10, 0);
    const Json written =
        recorded_header_to_json(RecordedSnapshot::capture(file.storage(), test_identity)->header());
    // A complete keyed configuration. A null time unit is a valid value, and the cases below
    // change one member at a time.
    const Json configuration = {{"assignments", Json::object()},
                                {"requires_import_units", true},
                                {"time_unit", nullptr},
                                {"channel_units", Json::array()}};
    // Copies the written header and sets one member, so `written` stays intact for the next case.
    const auto with = [&](const char* key, Json value) {
        Json header = written;
        header[key] = std::move(value);
        return header;
    };
    // An absent `value` removes the key, which is not the same as setting it to null: a missing
    // key gives a "missing field" error.
    const auto configured = [&](const char* key, std::optional<Json> value) {
        Json changed = configuration;
        if (value) {
            changed[key] = std::move(*value);
        } else {
            changed.erase(key);
        }
        return with("configuration", changed);
    };
    // The order is the one the reader expects: these six, then the publication generation, then
    // the configuration.
    Json positional = Json::array();
    for (const char* key : {"format", "stream", "rows", "events", "source", "revision"}) {
        positional.push_back(written[key]);
    }
    Json seven = positional;
    seven.push_back(3);
    Json eight = seven;
    eight.push_back(configuration);
    Json nine = eight;
    // One element more than the header has members, refused even though it is null.
    nine.push_back(nullptr);
    Json five = positional;
    // Drops the element at index 5, the revision, and leaves one fewer than the required six.
    five.erase(5);
    struct Case {
        const char* what;
        Json header;
        std::string error;  // empty: reads
    };
    // The first eight cases must read, the rest must fail with the text given. Rows may be as
    // large as 18446744073709551615, the greatest 64-bit value, but 2.0 is refused although it is
    // whole. Names of sources and roles are matched by case, so "kln" and "speed" fail. A null
    // configuration counts as none, while a null generation is an error.
    const std::vector<Case> cases = {
        {"six elements", positional, ""},
        {"seven elements", seven, ""},
        {"eight elements", eight, ""},
        {"a null configuration", with("configuration", nullptr), ""},
        {"the largest row count", with("rows", 18446744073709551615u), ""},
        {"a source as a one-member object", with("source", {{"KLN", nullptr}}), ""},
        {"a configuration in array form",
         with("configuration", {Json::object(), false, "Seconds", Json::array()}), ""},
        {"a configuration with an extra key", configured("note", 1), ""},
        {"nine elements", nine, "invalid length 9, expected fewer elements in array"},
        {"five elements", five, "invalid length 5, expected struct RecordedHeader with 8 elements"},
        {"a null publication generation", with("publication_generation", nullptr),
         "invalid type: null, expected u64"},
        {"rows of 2.0", with("rows", 2.0), "invalid type: floating point `2.0`, expected u64"},
        {"a source in another case", with("source", "kln"),
         "unknown variant `kln`, expected one of `IBT`, `VBO`, `PI`, `KLN`, `CSV`, `Other`, "
         "`LMU`"},
        {"a configuration without its flag", configured("requires_import_units", std::nullopt),
         "missing field `requires_import_units`"},
        {"a configuration without assignments", configured("assignments", std::nullopt),
         "missing field `assignments`"},
        {"a configuration without channel units", configured("channel_units", std::nullopt),
         "missing field `channel_units`"},
        {"a configuration of three elements",
         with("configuration", {Json::object(), false, nullptr}),
         "invalid length 3, expected struct RecordedConfiguration with 4 elements"},
        {"a unit pair of three",
         configured("channel_units", Json::array({{{"s", "n"}, "None", 1}})),
         "invalid length 3, expected fewer elements in array"},
        {"a unit pair of one", configured("channel_units", Json::array({{{{"s", "n"}}}})),
         "invalid length 1, expected a tuple of size 2"},
        {"a unit pair that is no list", configured("channel_units", Json::array({"None"})),
         "invalid type: string \"None\", expected a tuple of size 2"},
        {"an assignment key in another case", configured("assignments", Json{{"speed", "None"}}),
         "unknown variant `speed`, expected one of `Speed`, `Heading`, `Latitude`, `Longitude`, "
         "`Distance`, `Throttle`, `Brake`, `SteeringAngle`, `Clutch`, `Gear`, `Rpm`, "
         "`LongitudinalG`, `LateralG`, `YawRate`, `VerticalG`"},
    };
    for (const Case& c : cases) {
        auto read = recorded_header_from_json(c.header);
        if (c.error.empty()) {
            EXPECT_TRUE(read) << c.what << ": " << read.error().message;
        } else {
            // Ends the test if the header was read after all, since the next line may ask for an
            // error only when there is one.
            ASSERT_FALSE(read) << c.what;
            EXPECT_EQ(read.error().message, c.error) << c.what;
        }
    }
    const auto short_form = recorded_header_from_json(positional);
    ASSERT_TRUE(short_form);
    // With six elements the two optional members take their defaults: generation 0 and no
    // configuration.
    EXPECT_EQ(short_form->publication_generation, 0u);
    EXPECT_FALSE(short_form->configuration);
    const auto long_form = recorded_header_from_json(eight);
    ASSERT_TRUE(long_form);
    // The seventh element was 3 and the eighth the configuration, so this shows that each landed
    // in its own member.
    EXPECT_EQ(long_form->publication_generation, 3u);
    ASSERT_TRUE(long_form->configuration);
    EXPECT_TRUE(long_form->configuration->requires_import_units);
}

}  // namespace
}  // namespace kelvanor::telemetry
