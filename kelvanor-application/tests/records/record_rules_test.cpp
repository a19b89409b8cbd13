/*
 * Pins down how the record codec reads and writes values: which inputs it accepts, the exact words
 * of its failures, and the form in which it writes. Fixture types such as `Sample`, `Move`,
 * `Action` and `Tree` are the subjects. The helpers parse a JSON text first and hand the value to
 * `read_value`, so the message they return is the reader's and not the JSON parser's;
 * `read_text_value` takes the text itself and words some faults differently. Messages are mostly
 * compared whole, so changing a word in the reader means changing it here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "records/rules_fixture.hpp"
#include "records/schema_check.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application {
namespace {

using namespace rules_fixture;

// Turns test text into a value and records a failure if the text itself is not JSON. It then
// returns null instead of stopping, so the caller goes on with that value.
Json parse(std::string_view text) {
    auto value = telemetry::json::read_json(text, {.refuse_duplicate_keys = false});
    EXPECT_TRUE(value.has_value()) << text;
    return value ? *value : Json();
}

// Reduces the outcome of a read to one string, so that tables can compare it with a plain message.
// Success gives "(read)", which matches no expected message: an input that is wrongly accepted
// shows up as a mismatch.
template <typename K>
std::string failure(std::string_view text) {
    auto read = read_value<K>(parse(text));
    return read ? std::string("(read)") : read.error();
}

// As the IPC layer parses arguments: a repeated key is kept, for the reader to refuse.
template <typename K>
std::string failure_with_repeated_keys(std::string_view text) {
    // The reader can refuse a second tag if the parsed value still holds both.
    // `keep_duplicate_keys` asks for that, and `refuse_duplicate_keys` has to be off as well, or
    // the text would be turned down before the reader ran.
    auto value = telemetry::json::read_json(
        text, {.refuse_duplicate_keys = false, .keep_duplicate_keys = true});
    EXPECT_TRUE(value.has_value()) << text;
    auto read = read_value<K>(value ? *value : Json());
    return read ? std::string("(read)") : read.error();
}

// The JSON quotes are part of the constant, since it is put into JSON text as a complete value.
constexpr std::string_view id = "\"6f1c2a4e-8b3d-4f5a-9c7e-1d2b3c4d5e6f\"";

// Lets inputs say `ID` where a record needs a valid UUID: `{"source": ID}` becomes `{"source":
// "6f1c2a4e-..."}`. The two capitals are replaced wherever they stand, so the rest of an input
// must not contain them.
std::string with_id(std::string_view text) {
    std::string out(text);
    // Searches from the start after each replacement. The loop ends because the UUID is in lower
    // case and brings in no new `ID`.
    for (auto at = out.find("ID"); at != std::string::npos; at = out.find("ID")) {
        out.replace(at, 2, id);
    }
    return out;
}

// A reader fault as a table row: the label shown on failure, the JSON text to read and the full
// message expected. `input` owns its text, because `with_id` returns a new string.
struct MessageCase {
    const char* what;
    std::string input;
    std::string message;
};

TEST(RecordRulesTest, EachReaderMessageComesFromASmallInput) {
    // For numbers the wording separates two cases: `invalid type` when the kind is wrong, `invalid
    // value` when the kind is right but the number does not fit. So 1.0 for `offset` is the first,
    // though it is whole, while -1 for `offset` and 300 for `small` are the second. An integer
    // outside 64 bits counts as a float: 18446744073709551616 is 2^64, one above the largest that
    // fits.
    const std::vector<MessageCase> cases = {
        {"wrong kind of value", "7", "invalid type: integer `7`, expected struct Sample"},
        {"unknown key listed with every key", with_id(R"({"source": ID, "x": 1})"),
         "unknown field `x`, expected one of `source`, `snapshot`, `offset`, `small`, `gain`, "
         "`tags`, `flag`, `mode`"},
        {"first missing required field", with_id(R"({"source": ID})"), "missing field `offset`"},
        {"empty array", "[]", "invalid length 0, expected struct Sample with 8 elements"},
        {"optional field is no default in an array", with_id("[ID]"),
         "invalid length 1, expected struct Sample with 8 elements"},
        {"one element more than fields", with_id("[ID, null, 1, 2, 3, [], true, \"time\", 9]"),
         "invalid length 9, expected fewer elements in array"},
        {"float for an integer", with_id(R"({"source": ID, "offset": 1.0})"),
         "invalid type: floating point `1.0`, expected usize"},
        // A float is named by the shortest text that reads back to it.
        {"integer text beyond 64 bits",
         with_id(R"({"source": ID, "offset": 18446744073709551616})"),
         "invalid type: floating point `1.8446744073709552e19`, expected usize"},
        {"integer text below 64 bits", with_id(R"({"source": ID, "offset": -9223372036854775809})"),
         "invalid type: floating point `-9.223372036854776e18`, expected usize"},
        {"small float, named with an exponent", with_id(R"({"source": ID, "offset": 1.25e-7})"),
         "invalid type: floating point `1.25e-7`, expected usize"},
        {"float with a fraction", with_id(R"({"source": ID, "offset": 2500.5})"),
         "invalid type: floating point `2500.5`, expected usize"},
        {"negative count", with_id(R"({"source": ID, "offset": -1})"),
         "invalid value: integer `-1`, expected usize"},
        {"integer beyond its width", with_id(R"({"source": ID, "offset": 1, "small": 300})"),
         "invalid value: integer `300`, expected u8"},
        {"text for a float", with_id(R"({"source": ID, "offset": 1, "small": 1, "gain": "x"})"),
         "invalid type: string \"x\", expected f32"},
        {"null for a list",
         with_id(R"({"source": ID, "offset": 1, "small": 1, "gain": 1, "tags": null})"),
         "invalid type: null, expected a sequence"},
        {"number in a text list",
         with_id(R"({"source": ID, "offset": 1, "small": 1, "gain": 1, "tags": [1]})"),
         "invalid type: integer `1`, expected a string"},
        {"not a boolean",
         with_id(R"({"source": ID, "offset": 1, "small": 1, "gain": 1, "flag": 0})"),
         "invalid type: integer `0`, expected a boolean"},
        {"number for a UUID", R"({"source": 5})",
         "invalid type: integer `5`, expected a formatted UUID string"},
        {"bad UUID text", R"({"source": "12"})", "UUID parsing failed: invalid length: found 2"},
        {"UUID groups", R"({"source": "6f1c2a4e-8b3d-4f5a-9c7e1d2b3c4d5e6f"})",
         "UUID parsing failed: invalid group count: expected 5, found 4"},
        {"unit enum: number",
         with_id(R"({"source": ID, "offset": 1, "small": 1, "gain": 1, "mode": 7})"),
         "invalid type: integer `7`, expected string or map"},
        {"unit enum: two members",
         with_id(
             R"({"source": ID, "offset": 1, "small": 1, "gain": 1, "mode": {"time": null, "distance": null}})"),
         "invalid value: map, expected map with a single key"},
        {"unit enum: unknown name",
         with_id(R"({"source": ID, "offset": 1, "small": 1, "gain": 1, "mode": "lap"})"),
         "unknown variant `lap`, expected one of `time`, `distance`, `track_distance`"},
        {"unit enum: data for a unit variant",
         with_id(R"({"source": ID, "offset": 1, "small": 1, "gain": 1, "mode": {"time": 1}})"),
         "invalid type: integer `1`, expected unit"},
    };
    // Two rows turn on the difference between the forms: `{"source": ID}` passes over the optional
    // `snapshot` and complains about `offset`, but in `[ID]` the missing second element is a
    // length fault.
    for (const auto& c : cases) {
        EXPECT_EQ(failure<Record<Sample>>(c.input), c.message) << c.what;
    }
    // A record without fields has an ending of its own, as there are no names to list.
    EXPECT_EQ(failure<Record<Nothing>>(R"({"a": 1})"), "unknown field `a`, there are no fields");
    EXPECT_EQ(failure<Record<Nothing>>("null"), "invalid type: null, expected struct Nothing");
    // A unit enum is named by a string or by a map with one key. A sequence is refused for its
    // kind, although the element in it would be a valid name.
    EXPECT_EQ(failure<UnitEnum<Speed>>("[\"slow\"]"),
              "invalid type: sequence, expected string or map");
    // Two names are joined with `or`; the `one of` form appears where there are three, as in the
    // `mode` row above.
    EXPECT_EQ(failure<UnitEnum<Speed>>("\"medium\""),
              "unknown variant `medium`, expected `slow` or `fast`");
}

// Which failure wins when a value holds several faults, and the texts that
// look like numbers or identities but are neither.
TEST(RecordRulesTest, TheFirstFaultInObjectOrderIsTheOneReported) {
    // The reader goes through members as they stand in the input and stops at the first fault. `y`
    // is reported and not `x`, and a wrong `small` is reported before the absent `source`, because
    // missing fields are told after the members present have been read. A default answers for an
    // absent member and not for null, which is why `flag` given null fails.
    const std::vector<MessageCase> cases = {
        {"strict record stops at the first unknown key",
         with_id(R"({"y": 1, "source": ID, "x": 2})"),
         "unknown field `y`, expected one of `source`, `snapshot`, `offset`, `small`, `gain`, "
         "`tags`, `flag`, `mode`"},
        {"a wrong value before the missing fields", R"({"small": "a"})",
         "invalid type: string \"a\", expected u8"},
        {"a defaulted boolean given null",
         with_id(R"({"source": ID, "offset": 1, "small": 1, "gain": 1, "flag": null})"),
         "invalid type: null, expected a boolean"},
        {"number text for a count", with_id(R"({"source": ID, "offset": "3"})"),
         "invalid type: string \"3\", expected usize"},
        {"empty UUID text", R"({"source": ""})", "UUID parsing failed: invalid length: found 0"},
        {"UUID text of 46 bytes", R"({"source": "urn:uuid:6f1c2a4e-8b3d-4f5a-9c7e-1d2b3c4d5e6f0"})",
         "UUID parsing failed: invalid length: found 46"},
        {"a long text with the wrong number of hyphens",
         R"({"source": ")" + std::string(23, 'a') + "-" + std::string(22, 'a') + R"("})",
         "UUID parsing failed: invalid length: found 46"},
    };
    // The last two rows both hold 46 bytes: 9 for the prefix plus 37, and 23 + 1 + 22. Both get
    // the length message, although the second has the wrong number of groups as well.
    for (const auto& c : cases) {
        EXPECT_EQ(failure<Record<Sample>>(c.input), c.message) << c.what;
    }
    // The reverse of 1.0 given for an integer: a whole number is accepted where a float is wanted.
    const auto whole = read_value<kinds::F64>(Json(2));
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(*whole, 2.0);
}

// Extra elements and an enum of neither shape are the two faults that text tells in the JSON
// facility's own words, at the place where they stand; a parsed value names what it found.
TEST(RecordRulesTest, TextTellsTrailingElementsAndEnumShapesInItsOwnWords) {
    // `from_value` is the message when the text is parsed first, `from_text` when it is read
    // directly. The first gives no position; the second names a line and column.
    struct Case {
        const char* what;
        std::string text;
        std::string from_value;
        std::string from_text;
    };
    const Case cases[] = {
        {"one element too many", R"([1,"time",3])",
         "invalid length 3, expected fewer elements in array",
         "trailing characters at line 1 column 11"},
        {"extra elements after white space", "[1, \"time\",\n  {\"x\": 1}, 4]",
         "invalid length 4, expected fewer elements in array",
         "trailing characters at line 2 column 3"},
        {"an enum given as a number", R"({"by":1,"mode":7})",
         "invalid type: integer `7`, expected string or map", "expected value at line 1 column 16"},
        {"an enum given as null", R"({"by":1,"mode":null})",
         "invalid type: null, expected string or map", "expected value at line 1 column 16"},
        {"an enum given two names", R"({"by":1,"mode":{"time":null,"distance":null}})",
         "invalid value: map, expected map with a single key",
         "expected value at line 1 column 16"},
        {"an unknown name keeps its words", R"({"by":1,"mode":"lap"})",
         "unknown variant `lap`, expected one of `time`, `distance`, `track_distance`",
         "unknown variant `lap`, expected one of `time`, `distance`, `track_distance` at line 1 "
         "column 21"},
    };
    // Both readers get the same input, so a row fails if either of them changes its wording.
    for (const Case& c : cases) {
        EXPECT_EQ(failure<Record<Move>>(c.text), c.from_value) << c.what;
        const auto read = read_text_value<Record<Move>>(c.text);
        EXPECT_EQ(read ? std::string("(read)") : read.error(), c.from_text) << c.what;
    }
    // The right shapes read from text as from a value.
    const auto named = read_text_value<Record<Move>>(R"([2,{"distance":null}])");
    ASSERT_TRUE(named.has_value()) << named.error();
    EXPECT_EQ(named->mode, Mode::distance);
}

TEST(RecordRulesTest, KeyedAndPositionalFormsReadTheSameRecord) {
    // The keyed text leaves out `tags` and `flag`, and the positional one gives them the values
    // they default to, so the two inputs describe one record. `mode` is spelled both ways, as a
    // map with a null value and as a bare name. The 255 for `small` is the top of its range and
    // must still be accepted.
    const auto keyed = read_value<Record<Sample>>(parse(with_id(
        R"({"source": ID, "snapshot": null, "offset": 4, "small": 255, "gain": 5, "mode": {"distance": null}})")));
    const auto positional = read_value<Record<Sample>>(
        parse(with_id(R"([ID, null, 4, 255, 5, ["all"], true, "distance"])")));
    // Both results are dereferenced below, so a failed read has to end the test here.
    ASSERT_TRUE(keyed.has_value()) << keyed.error();
    ASSERT_TRUE(positional.has_value()) << positional.error();
    // Comparing the written values also covers fields that have no check of their own below, such
    // as `source` and `offset`.
    EXPECT_EQ(write_value<Record<Sample>>(*keyed), write_value<Record<Sample>>(*positional));
    EXPECT_EQ(keyed->gain, 5.0f);  // an integer is read as its float value
    EXPECT_EQ(keyed->tags, std::vector<std::string>{"all"});
    EXPECT_TRUE(keyed->flag);
    EXPECT_EQ(keyed->mode, Mode::distance);
    EXPECT_FALSE(keyed->snapshot.has_value());
}

TEST(RecordRulesTest, PositionalFormSettlesTrailingDefaults) {
    // Five of eight elements: the array may stop after `gain`, and `tags`, `flag` and `mode` take
    // their defaults. `snapshot` is optional too but stands before required fields, so null has to
    // hold its place; without it the 4 would be read as the snapshot.
    const auto read = read_value<Record<Sample>>(parse(with_id("[ID, null, 4, 1, 0.5]")));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->tags, std::vector<std::string>{"all"});
    EXPECT_EQ(read->mode, Mode::time);
}

TEST(RecordRulesTest, ReadBackRecordsSkipUnknownKeysWhateverTheyHold) {
    const auto read =
        read_value<Record<Published>>(parse(R"({"later": {"x": [1]}, "revision": 3})"));
    // The unknown key comes first and holds a nested value, so the reader has to pass over the
    // whole of it and still find `revision`. `Sample` refuses unknown keys instead.
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->revision, 3u);
    EXPECT_EQ(telemetry::json::write_json(write_value<Record<Published>>(*read)),
              R"({"revision":3})");  // no label: left out as declared
    // Skipping unknown keys does not relax the demand for required ones.
    EXPECT_EQ(failure<Record<Published>>("{}"), "missing field `revision`");
}

TEST(RecordRulesTest, UuidSpellingsReadAndWriteLowerCaseHyphenated) {
    const std::string expected = "6f1c2a4e-8b3d-4f5a-9c7e-1d2b3c4d5e6f";
    // The spellings are upper case, 32 digits without hyphens, braces and the URN prefix. The
    // spelling that was read is not kept, so texts that name one UUID become equal once read and
    // written back.
    for (const std::string text :
         {"6F1C2A4E-8B3D-4F5A-9C7E-1D2B3C4D5E6F", "6f1c2a4e8b3d4f5a9c7e1d2b3c4d5e6f",
          "{6f1c2a4e-8b3d-4f5a-9c7e-1d2b3c4d5e6f}",
          "urn:uuid:6f1c2a4e-8b3d-4f5a-9c7e-1d2b3c4d5e6f"}) {
        const auto read = read_value<kinds::UuidText>(Json(text));
        ASSERT_TRUE(read.has_value()) << text << ": " << read.error();
        EXPECT_EQ(write_value<kinds::UuidText>(*read), Json(expected)) << text;
    }
}

// A fault in a UUID text is told against the text as written: a position counts bytes from its
// first byte, braces and the URN prefix included, and a length is the whole text's.
TEST(RecordRulesTest, UuidFaultsAreToldAgainstTheWholeText) {
    // The same bad digit moves with what precedes it: `g` is at 35 in the bare form, at 36 after a
    // brace and at 44 after the nine bytes of `urn:uuid:`. A text of unsuitable length is told by
    // its length even when its digits are good: 32 digits in braces make 34 bytes.
    const std::vector<MessageCase> cases = {
        {"hyphenated, last digit", R"({"source": "6f1c2a4e-8b3d-4f5a-9c7e-1d2b3c4d5e6g"})",
         "UUID parsing failed: invalid character: found `g` at 35"},
        {"32 digits, first digit", R"({"source": "xf1c2a4e8b3d4f5a9c7e1d2b3c4d5e6f"})",
         "UUID parsing failed: invalid character: found `x` at 0"},
        {"in braces", R"({"source": "{6f1c2a4e-8b3d-4f5a-9c7e-1d2b3c4d5e6g}"})",
         "UUID parsing failed: invalid character: found `g` at 36"},
        {"32 digits in braces: only the hyphenated form takes braces",
         R"({"source": "{6f1c2a4e8b3d4f5a9c7e1d2b3c4d5e6f}"})",
         "UUID parsing failed: invalid length: found 34"},
        {"after the URN prefix", R"({"source": "urn:uuid:6f1c2a4e-8b3d-4f5a-9c7e-1d2b3c4d5e6g"})",
         "UUID parsing failed: invalid character: found `g` at 44"},
        {"unclosed brace", R"({"source": "{6f1c2a4e-8b3d-4f5a-9c7e-1d2b3c4d5e6f"})",
         "UUID parsing failed: invalid length: found 37"},
        {"braces around too few digits", R"({"source": "{abc}"})",
         "UUID parsing failed: invalid length: found 5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure<Record<Sample>>(c.input), c.message) << c.what;
    }
}

TEST(RecordRulesTest, AnIntegerReadAsAFloatIsTheNearestFloat) {
    // Both lie just above the midpoint of two floats; through a double they would land on the
    // midpoint and round down to the even float.
    const std::int64_t signed_above = (std::int64_t{1} << 60) + (std::int64_t{1} << 36) + 1;
    // Floats from 2^60 up lie 2^37 apart, so the midpoint is 2^60 + 2^36 and the signed value is 1
    // above it. From 2^63 the gap is 2^40 and the midpoint 2^63 + 2^39. Doubles there are 2^8 and
    // 2^11 apart, too coarse to hold the final 1. The second value is unsigned because it exceeds
    // the signed maximum.
    const std::uint64_t unsigned_above = (std::uint64_t{1} << 63) + (std::uint64_t{1} << 39) + 1;
    struct Case {
        Json json;
        float expected;
    };
    // The expected values are the upper neighbours, 2^60 + 2^37 and 2^63 + 2^40, which are exact
    // floats. The negated case mirrors the first. The number -1e39 is outside the range of a
    // 32-bit float and becomes minus infinity, not a failure.
    for (const Case& c :
         {Case{Json(signed_above), std::ldexp(1.0F, 60) + std::ldexp(1.0F, 37)},
          Case{Json(-signed_above), -(std::ldexp(1.0F, 60) + std::ldexp(1.0F, 37))},
          Case{Json(unsigned_above), std::ldexp(1.0F, 63) + std::ldexp(1.0F, 40)},
          Case{Json(0.25), 0.25F}, Case{Json(-1e39), -std::numeric_limits<float>::infinity()}}) {
        // Reading uses up its argument, so it gets a copy and `c.json` stays whole for the failure
        // messages.
        const auto read = read_value<kinds::F32>(Json(c.json));
        ASSERT_TRUE(read.has_value()) << c.json.dump();
        EXPECT_EQ(*read, c.expected) << c.json.dump();
    }
    // Text is not converted, even when it spells a number, and the message must name the 32-bit
    // type that was wanted.
    const auto text = read_value<kinds::F32>(Json("0.5"));
    ASSERT_FALSE(text);
    EXPECT_NE(text.error().find("f32"), std::string::npos) << text.error();
}

TEST(RecordRulesTest, NumbersAreWrittenInTheirShortestForm) {
    EXPECT_EQ(telemetry::json::write_json(write_value<kinds::F32>(0.5f)), "0.5");
    // The `.0` keeps a whole float a float: written as `2` it would come back from the parser as
    // an integer.
    EXPECT_EQ(telemetry::json::write_json(write_value<kinds::F64>(2.0)), "2.0");
    // JSON has no way to write infinity, so null takes its place.
    EXPECT_EQ(write_value<kinds::F64>(std::numeric_limits<double>::infinity()), Json(nullptr));
    EXPECT_EQ(telemetry::json::write_json(write_value<kinds::I64>(-3)), "-3");
}

// A signed integer takes the negative form only below 0, as it would if read from text.
TEST(RecordRulesTest, ASignedIntegerIsWrittenUnsignedFromZeroUp) {
    // The values sit on both sides of zero and at both ends of the range. Zero is the edge case
    // and counts as unsigned.
    for (const std::int64_t value :
         {std::int64_t{-5}, std::int64_t{0}, std::int64_t{5},
          std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
        const Json written = write_value<kinds::I64>(value);
        // 5 is the same number in the signed and the unsigned form, so the stored kind has to be
        // asked for directly.
        EXPECT_EQ(written.is_number_unsigned(), value >= 0) << value;
        // Parsing the decimal text of the value gives the kind to match, so a written document and
        // a parsed one agree.
        EXPECT_EQ(written.type(), telemetry::json::read_json(std::to_string(value))->type())
            << value;
        // The signed reader must take both kinds back, including the largest signed value, which
        // was stored as unsigned.
        EXPECT_EQ(read_value<kinds::I64>(Json(written)), value) << value;
    }
}

TEST(RecordRulesTest, AWrongKindForABooleanNamesTheValueAndTheBoolean) {
    // Words are not taken for booleans. The message quotes the text that was found.
    const auto read = read_value<kinds::Bool>(Json("yes"));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "invalid type: string \"yes\", expected a boolean");
}

TEST(RecordRulesTest, InternallyTaggedEnumReadsByTagFromObjectsAndArrays) {
    using K = TaggedEnum<Action>;
    // In the array form the first element is the tag and the rest are the variant's fields.
    // Lengths do not count the tag: `["rename"]` has length 0 and `["move", 1, "time", 3]` has
    // length 3. Unknown keys are judged by the variant chosen, so `name` is refused under `move`.
    const std::vector<MessageCase> cases = {
        {"no tag", R"({"by": 1})", "missing field `operation`"},
        {"empty array", "[]", "missing field `operation`"},
        {"tag not text", R"({"operation": 1})",
         "invalid type: integer `1`, expected variant identifier"},
        {"unknown tag", R"({"operation": "jump"})",
         "unknown variant `jump`, expected one of `rename`, `move`, `reset`"},
        {"neither object nor array", "true",
         "invalid type: boolean `true`, expected internally tagged enum Action"},
        {"unknown key of a variant", R"({"operation": "move", "by": 1, "name": "x"})",
         "unknown field `name`, expected `by` or `mode`"},
        {"short array", R"(["rename"])",
         "invalid length 0, expected struct variant Action::Rename with 2 elements"},
        {"long array", R"(["move", 1, "time", 3])",
         "invalid length 3, expected 2 elements in sequence"},
        {"unit variant with more elements", R"(["reset", 1])",
         "invalid length 1, expected 0 elements in sequence"},
        {"missing variant field", R"({"operation": "move"})", "missing field `by`"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure<K>(c.input), c.message) << c.what;
    }
    // The variant is settled where the tag is first met, so the unknown `jump` is reported and not
    // the second tag. With a known first tag, a second one is a fault even if it agrees.
    const std::vector<MessageCase> repeated = {
        {"tag given twice, the variants differing",
         R"({"operation": "reset", "operation": "move", "by": 1})", "duplicate field `operation`"},
        {"tag given twice, the same", R"({"operation": "move", "operation": "move", "by": 1})",
         "duplicate field `operation`"},
        {"the first tag's variant is unknown", R"({"operation": "jump", "operation": "move"})",
         "unknown variant `jump`, expected one of `rename`, `move`, `reset`"},
    };
    for (const auto& c : repeated) {
        EXPECT_EQ(failure_with_repeated_keys<K>(c.input), c.message) << c.what;
    }
    const auto moved = read_value<K>(parse(R"(["move", 3, {"distance": {}}])"));
    ASSERT_TRUE(moved.has_value())
        << moved.error();  // an empty object is a unit value when buffered
    EXPECT_EQ(std::get<Move>(moved->value).mode, Mode::distance);
    // Writing does not echo the shape that was read: an array comes back as an object with the tag
    // first, and the one-key map as a bare name.
    EXPECT_EQ(telemetry::json::write_json(write_value<K>(*moved)),
              R"({"operation":"move","by":3,"mode":"distance"})");
    // A unit variant ignores extra members in an object, whereas an extra element in its array
    // form is refused above.
    const auto reset = read_value<K>(parse(R"({"operation": "reset", "anything": [1]})"));
    ASSERT_TRUE(reset.has_value()) << reset.error();
    // `reset` has no fields to compare, so the test asks which alternative was chosen. Indexes
    // start at 0, so 2 is the third.
    EXPECT_EQ(reset->value.index(), 2u);
}

TEST(RecordRulesTest, UntaggedEnumTakesTheFirstVariantThatReads) {
    using K = UntaggedEnum<Argument>;
    // The index shows which variant took the value: the number, the text and the record are the
    // first, second and third.
    EXPECT_EQ(read_value<K>(Json(5))->value.index(), 0u);
    EXPECT_EQ(read_value<K>(Json("x"))->value.index(), 1u);
    EXPECT_EQ(read_value<K>(parse(R"({"named": "n"})"))->value.index(), 2u);
    // When no variant fits, the separate reasons are dropped and one message names the enum. The
    // record variant is strict here: it takes neither an array nor an extra key.
    for (const char* text : {R"(["n"])", R"({"named": "n", "more": 1})", "null", R"({})"}) {
        EXPECT_EQ(failure<K>(text), "data did not match any variant of untagged enum Argument")
            << text;
    }
}

TEST(RecordRulesTest, NestedFormsReadAndWriteBack) {
    // A tree holds trees of its own type in `children`. The input leaves out members at both
    // levels, and the output shows what fills them: an empty list, null, the three default widths
    // and an empty map.
    const auto tree = read_value<Record<Tree>>(parse(
        R"({"children": [{"range": [1, 2.5]}], "range": null, "arguments": {"b": 1, "a": "x"}})"));
    ASSERT_TRUE(tree.has_value()) << tree.error();
    // The map comes back sorted by key, `a` before `b`, though it was given the other way round.
    // The integers are written as 1.0, since they were read into floats.
    EXPECT_EQ(
        telemetry::json::write_json(write_value<Record<Tree>>(*tree)),
        R"({"children":[{"children":[],"range":[1.0,2.5],"extra":null,"widths":[1.0,2.0,3.0],)"
        R"("arguments":{}}],"range":null,"extra":null,"widths":[1.0,2.0,3.0],)"
        R"("arguments":{"a":"x","b":1.0}})");
    // `widths` has a fixed length and is not filled up in part: two elements do not borrow the
    // third from the default. Too few and too many get different endings.
    EXPECT_EQ(failure<Record<Tree>>(R"({"range": null, "widths": [1, 2]})"),
              "invalid length 2, expected an array of length 3");
    EXPECT_EQ(failure<Record<Tree>>(R"({"range": null, "widths": [1, 2, 3, 4]})"),
              "invalid length 4, expected fewer elements in array");
    // An empty array is not taken for an empty map, although a record may be given as an array.
    EXPECT_EQ(failure<Record<Tree>>(R"({"range": null, "arguments": []})"),
              "invalid type: sequence, expected a map");
}

// A 32-bit float goes into the value tree as the number it is, widened without rounding to a
// shorter decimal, and reads back as the same float; one that is not finite becomes null.
TEST(RecordRulesTest, A32BitFloatIsWrittenIntoTheTreeAsItsExactValue) {
    const Json written = write_value<kinds::F32>(0.1F);
    // 0.1F is not one tenth but the nearest 32-bit float, and a double holds that value exactly.
    EXPECT_EQ(written.get<double>(), 0.100000001490116119384765625);
    // The shortest text is that of the double now in the tree, so it runs to 17 digits and is not
    // `0.1`.
    EXPECT_EQ(telemetry::json::write_json(written), "0.10000000149011612");
    // Narrowing gives the starting float again, since the widening lost nothing.
    EXPECT_EQ(read_value<kinds::F32>(Json(written)).value(), 0.1F);
    EXPECT_TRUE(write_value<kinds::F32>(std::numeric_limits<float>::quiet_NaN()).is_null());
    EXPECT_TRUE(write_value<kinds::F32>(-std::numeric_limits<float>::infinity()).is_null());
}

TEST(RecordRulesTest, ReadFailureBecomesInvalidArgumentsWithTheMessageUnchanged) {
    // An operation's arguments fail with an error object and not a bare string; the checks below
    // take it apart field by field.
    const auto decoded = decode_operation_arguments<Record<Nothing>>(parse(R"({"a": 1})"));
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().code, ErrorCode::invalid_arguments);
    EXPECT_EQ(decoded.error().message, "unknown field `a`, there are no fields");
    // The code and the message are all that such a failure carries: no waiting time and no
    // details.
    EXPECT_FALSE(decoded.error().retry_after_ms.has_value());
    EXPECT_TRUE(decoded.error().details.empty());
    // The positional form of a record with no fields is an array with no elements, so it decodes.
    // For `Sample` the same text is a length fault.
    EXPECT_TRUE(decode_operation_arguments<Record<Nothing>>(parse("[]")).has_value());
}

}  // namespace
}  // namespace kelvanor::application

namespace kelvanor::application {
namespace {

TEST(RecordRulesTest, NumbersBuiltInCodeReadLikeParsedOnes) {
    // A document built in code holds a positive literal as a signed integer.
    const Json built = Json{{"by", 10'001}, {"mode", "time"}};
    // Confirms that the tree holds an integer, so that the read below says something about such a
    // value.
    ASSERT_TRUE(built["by"].is_number_integer());
    const auto read = read_value<Record<rules_fixture::Move>>(Json(built));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->by, 10'001u);
    // The range is judged by the number and not by where it came from: values built in code get
    // the wording that parsed ones get.
    EXPECT_EQ(read_value<kinds::U8>(Json(300)).error(),
              "invalid value: integer `300`, expected u8");
    EXPECT_EQ(read_value<kinds::U8>(Json(-1)).error(), "invalid value: integer `-1`, expected u8");
}

}  // namespace
}  // namespace kelvanor::application
