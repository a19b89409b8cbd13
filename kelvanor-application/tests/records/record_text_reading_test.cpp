/*
 * Reads JSON text into records by two roads, straight from the text and through a parsed value,
 * and requires both to give the same record or the same message. The tables of cases go through
 * one comparison helper that turns each result into a string, so a row needs just a text and its
 * expected outcome. The rows cover wrong shapes, nesting depth, scalar spellings and list endings.
 * The last test reads lists from JSON values already in memory and does not use the text roads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kelvanor-application/records/cloud_catalog/catalog_resources.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/settings_commands/settings_command_records.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application {
namespace {

using records::cloud_catalog::LapPage;
using records::cloud_catalog::SectorSummary;

// Folds a read into one string, the written JSON for a record or `error: ` plus the message for a
// failure, so two reads compare by plain string equality.
template <typename K>
std::string outcome(const std::expected<typename K::Value, std::string>& read) {
    return read ? telemetry::json::write_json(K::write(*read)) : "error: " + read.error();
}

// The fast road from text and the reader of the parsed text give the same
// record, or the same message.
template <typename R>
void expect_same_roads(const std::string& text, const std::string& expected) {
    using K = Record<R>;
    const std::string fast = outcome<K>(read_text_value<K>(text));
    EXPECT_EQ(fast, outcome<K>(read_parsed_text_value<K>(text))) << text;
    // An expected text starting with `error: ` is matched as a prefix. A bare `error: ` accepts
    // whatever message comes, though the check above still holds both roads to the same one.
    if (expected.starts_with("error: ")) {
        EXPECT_TRUE(fast.starts_with(expected)) << text << " gave " << fast;
    } else {
        EXPECT_EQ(fast, expected) << text;
    }
}

// nested_arrays(3) gives `[[[]]]`: a text twice as long as it is deep, which the column numbers
// expected further down count on.
std::string nested_arrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(RecordTextReading, TheFastRoadReadsWhatTheParsedTextReads) {
    const std::string sector = R"({"name":"S1","sectorIndex":0,"timeMs":20,"complete":true})";
    const std::string lap =
        R"({"id":"l","organization":{"id":"o","name":"T"},"name":"n","recordedAt":"r",)"
        R"("state":"s","sectors":[)" +
        sector + "," + sector + R"(],"createdAt":"c","updatedAt":"u","access":{"tier":"t"}})";
    // The input leaves out members such as tags and track. Writing names them all the same, an
    // absent list as `[]` and other absent members as null, so the expected text differs from the
    // input even when the read succeeds.
    const std::string lap_written =
        R"({"id":"l","organization":{"id":"o","name":"T","logoUrl":null},"name":"n","tags":[],)"
        R"("recordedAt":"r","state":"s","track":null,"lapTimeMs":null,"distanceM":null,)"
        R"("sectors":[)" +
        sector + "," + sector +
        R"(],"sourceOutingId":null,"createdAt":"c","updatedAt":"u",)"
        R"("access":{"tier":"t","capabilities":[],"sources":[]}})";
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // The array form fills members by position: items, nextCursor, previousCursor, revision, so
    // `"n",null,"r"` gives the last three. The row with a repeated member inside an element cuts
    // off the lap's closing brace to add a second name to the same object.
    const Case cases[] = {
        {"page in white space", " \n\t{ \"items\" : [ " + lap + " ] , \"revision\" : \"r\" } \r\n",
         R"({"items":[)" + lap_written +
             R"(],"nextCursor":null,"previousCursor":null,"revision":"r"})"},
        {"page as an array", "[[" + lap + R"(],"n",null,"r"])",
         R"({"items":[)" + lap_written +
             R"(],"nextCursor":"n","previousCursor":null,"revision":"r"})"},
        {"unknown members skipped at every level",
         R"({"x":{"y":[1,{"z":null}]},"items":[],"revision":"r","w":"\u00e9"})",
         R"({"items":[],"nextCursor":null,"previousCursor":null,"revision":"r"})"},
        {"trailing data", R"({"items":[],"revision":"r"} x)", "error: trailing characters"},
        {"trailing comma in the list", R"({"items":[)" + lap + R"(,],"revision":"r"})", "error: "},
        {"repeated member", R"({"items":[],"revision":"r","items":[]})",
         "error: duplicate field `items`"},
        {"repeated member inside an element",
         R"({"items":[)" + lap.substr(0, lap.size() - 1) + R"(,"name":"again"}],"revision":"r"})",
         "error: duplicate field `name`"},
        {"missing member", R"({"items":[]})", "error: missing field `revision`"},
        {"an element that fails", R"({"items":[{"id":"l"}],"revision":"r"})",
         "error: missing field `organization`"},
        {"null list", R"({"items":null,"revision":"r"})", "error: invalid type: null"},
        {"array too long", R"([[],null,null,"r",1])", "error: trailing characters"},
        {"array too short", R"([[],null])", "error: invalid length 2"},
        {"no record", "7", "error: invalid type: integer `7`"},
        {"empty text", "", "error: "},
        {"broken UTF-8 in a skipped member", "{\"x\":\"\xC3\",\"items\":[],\"revision\":\"r\"}",
         "error: "},
    };
    for (const Case& c : cases) {
        // The helper's own messages show the text but not the row, so the trace adds the row's
        // name.
        SCOPED_TRACE(c.name);
        expect_same_roads<LapPage>(c.text, c.expected);
    }
}

TEST(RecordTextReading, TheDepthLimitAndRefusedKeysHoldOnTheFastRoad) {
    // A member the record reads may nest as deep as the whole text allows, and no deeper.
    const auto with_items = [](const std::string& items) {
        return R"({"items":)" + items + R"(,"revision":"r"})";
    };
    // The page object is level 1 and its list level 2, so 126 more arrays make 128, which is still
    // allowed. The read then fails for the wrong type of an element, not for depth.
    expect_same_roads<LapPage>(with_items("[" + nested_arrays(126) + "]"),
                               "error: invalid type: sequence");
    const std::string too_deep = with_items("[" + nested_arrays(127) + "]");
    expect_same_roads<LapPage>(too_deep, "error: ");
    // The two roads were just required to agree, so pinning the full message on one pins it for
    // the other too.
    const auto refused = read_text_value<Record<LapPage>>(too_deep);
    ASSERT_FALSE(refused.has_value());
    // `{"items":` takes 9 columns and the object is level 1, so the 128th bracket opens level 129
    // at column 9 + 128 = 137, where the read stops.
    EXPECT_EQ(refused.error(), "recursion limit exceeded at line 1 column 137");

    using records::settings_commands::Patch;
    // Patch refuses a key it does not declare, where LapPage skips it.
    expect_same_roads<Patch>(R"({"mappings":[],"x":1})", "error: unknown field `x`");
    expect_same_roads<SectorSummary>(R"(["S",0,1,true])",
                                     R"({"name":"S","sectorIndex":0,"timeMs":1,"complete":true})");
}

// A value skipped under a key the record does not declare is never held, so
// its nesting does not count: it reads however deep it is, and the message of
// a text that fails elsewhere is that fault's, at its own place.
TEST(RecordTextReading, ValuesSkippedUnderUndeclaredKeysNestWithoutLimit) {
    const std::string read_page =
        R"({"items":[],"nextCursor":null,"previousCursor":null,"revision":"r"})";
    // This is 200,000 characters long, so the six-digit columns expected below are that length
    // plus the text around it on the same line.
    const std::string deep = nested_arrays(100'000);
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // These are 300 objects nested in one another, well past the 128 levels that a held value may
    // reach.
    std::string objects;
    for (int i = 0; i < 300; ++i) {
        objects += R"({"k":)";
    }
    objects += "1" + std::string(300, '}');
    const Case cases[] = {
        {"just past the limit", R"({"x":)" + nested_arrays(128) + R"(,"items":[],"revision":"r"})",
         read_page},
        {"far past it", R"({"x":)" + deep + R"(,"items":[],"revision":"r"})", read_page},
        {"objects with repeated keys, on several lines",
         "{\"x\":[\n" + objects + ",\n" + objects + "],\"items\":[],\"revision\":\"r\"}",
         read_page},
        {"in a list element", R"({"items":[{"x":)" + deep + R"(}],"revision":"r"})",
         "error: missing field `id` at line 1 column 200017"},
        {"before a fault", "{\"x\":\n" + deep + ",\"items\":7,\"revision\":\"r\"}",
         "error: invalid type: integer `7`, expected a sequence at line 2 column 200010"},
        {"after a fault", R"({"items":7,"x":)" + deep + R"(,"revision":"r"})",
         "error: invalid type: integer `7`, expected a sequence at line 1 column 10"},
        {"after a missing member", R"({"items":[],"x":)" + deep + "}",
         "error: missing field `revision` at line 1 column 200018"},
        {"with a syntax fault after it", R"({"x":)" + deep + R"(,"items":[],"revision":})",
         "error: invalid value at line 1 column 200029"},
        {"broken inside", R"({"x":[)" + deep + R"(,],"items":[],"revision":"r"})", "error: "},
        {"never closed", R"({"x":)" + deep.substr(0, 100'001), "error: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_same_roads<LapPage>(c.text, c.expected);
    }
    // A record that refuses unknown keys skips nothing: their values count.
    using records::settings_commands::Patch;
    // The object and its 200 arrays make 201 levels, so the depth message comes out here, where
    // the shallow `"x":1` gave an unknown field.
    const auto refused =
        read_text_value<Record<Patch>>(R"({"mappings":[],"x":)" + nested_arrays(200) + "}");
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().starts_with("recursion limit exceeded at line 1 column "))
        << refused.error();
}

// Strings, numbers and literals the fast road reads on its own must be held
// exactly as the JSON reader holds them, and refused where it refuses them.
TEST(RecordTextReading, ScalarsReadOnTheFastRoadAsTheParsedTextHoldsThem) {
    // Arguments are spliced in as raw JSON tokens, so a name brings its own quotes and a row can
    // place a malformed token such as `01` or `tru`.
    const auto sector = [](const std::string& name, const std::string& index,
                           const std::string& time, const std::string& complete) {
        return R"({"name":)" + name + R"(,"sectorIndex":)" + index + R"(,"timeMs":)" + time +
               R"(,"complete":)" + complete + "}";
    };
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {sector(R"("S1")", "0", "20", "true"), sector(R"("S1")", "0", "20", "true")},
        {sector(R"("")", "0", "18446744073709551615", "false"),
         sector(R"("")", "0", "18446744073709551615", "false")},
        {sector(R"("a\"b\\c\u00e9")", "1", "2", "true"),
         sector("\"a\\\"b\\\\c\u00e9\"", "1", "2", "true")},
        {sector("\"\xC3\xA9t\xC3\xA9\"", "1", "2", "true"),
         sector("\"\xC3\xA9t\xC3\xA9\"", "1", "2", "true")},
        {sector("\"a\tb\"", "1", "2", "true"), "error: "},
        {sector("\"\xC3\"", "1", "2", "true"), "error: "},
        {sector(R"("S")", "-0", "2", "true"), sector(R"("S")", "0", "2", "true")},
        {sector(R"("S")", "-1", "2", "true"), "error: invalid value: integer `-1`"},
        {sector(R"("S")", "1.0", "2", "true"), "error: invalid type: floating point `1.0`"},
        {sector(R"("S")", "1e0", "2", "true"), "error: invalid type: floating point `1.0`"},
        {sector(R"("S")", "18446744073709551616", "2", "true"),
         "error: invalid type: floating point `1.8446744073709552e19`"},
        {sector(R"("S")", "-9223372036854775809", "2", "true"),
         "error: invalid type: floating point"},
        {sector(R"("S")", "1e400", "2", "true"), "error: "},
        {sector(R"("S")", "1e-400", "2", "true"), "error: invalid type: floating point `0.0`"},
        {sector(R"("S")", "01", "2", "true"), "error: "},
        {sector(R"("S")", "1.", "2", "true"), "error: "},
        {sector(R"("S")", "-", "2", "true"), "error: "},
        {sector(R"("S")", "+1", "2", "true"), "error: "},
        {sector(R"("S")", "1", "2", "tru"), "error: "},
        {sector(R"("S")", "1", "2", "truex"), "error: "},
        {sector(R"("S")", "1", "2", "null"), "error: invalid type: null, expected a boolean"},
        {sector(R"("S")", "1", "2", "\"true\""),
         R"(error: invalid type: string "true", expected a boolean)"},
    };
    for (const Case& c : cases) {
        expect_same_roads<SectorSummary>(c.text, c.expected);
    }
}

// A list in text ends only at its closing bracket; the first element that fails is the whole
// read's fault, and no partial list is handed on.
TEST(RecordTextReading, AListEndsAtItsBracketAndFailsWithItsFirstFailingElement) {
    // The sectors are left out, which a lap allows, so these elements read and the failures below
    // come from what stands around or after them.
    const std::string lap =
        R"({"id":"l","organization":{"id":"o","name":"T"},"name":"n","recordedAt":"r",)"
        R"("state":"s","createdAt":"c","updatedAt":"u","access":{"tier":"t"}})";
    const auto page = [](const std::string& items) {
        return R"({"items":)" + items + R"(,"revision":"r"})";
    };
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // Where the text stops decides the message: after a whole element the list could still close,
    // so the list is unfinished, while after a comma a value is due, so the value is.
    const Case cases[] = {
        {"a comma before the bracket", page("[" + lap + ", ]"), "error: trailing comma at line 1"},
        {"two elements without a comma", page("[" + lap + " " + lap + "]"),
         "error: expected `,` or `]` at line 1"},
        {"text ending inside the list", R"({"items":[)" + lap, "error: EOF while parsing a list"},
        {"text ending after a comma", R"({"items":[)" + lap + ",",
         "error: EOF while parsing a value"},
        {"the third element fails", page("[" + lap + "," + lap + R"(,{"id":"x"}])"),
         "error: missing field `organization` at line 1"},
        {"an object where the list belongs", page("{}"),
         "error: invalid type: map, expected a sequence at line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_same_roads<LapPage>(c.text, c.expected);
    }
}

// Lists of plain values read each element themselves: identifiers, 32-bit fractions and counts.
TEST(RecordTextReading, ListsOfPlainValuesReadEachElementByItsKind) {
    using Fractions = kinds::List<kinds::F32>;
    // 0.25 and 0.75 are exact in binary, so the floats can be compared for equality.
    const auto fractions = read_value<Fractions>(Json::array({0.25, 0.75}));
    ASSERT_TRUE(fractions) << fractions.error();
    EXPECT_EQ(*fractions, (std::vector<float>{0.25F, 0.75F}));
    // A negative integer, a double and an integer above the signed 64-bit range are all taken as
    // fractions. 1e300 is past a float's range and becomes infinity, not an error. The last value
    // rounds to 2^64, as does the float literal it is compared with.
    const auto wide = read_value<Fractions>(Json::array({-3, 1e300, 18446744073709551615U}));
    ASSERT_TRUE(wide) << wide.error();
    EXPECT_EQ((*wide)[0], -3.0F);
    EXPECT_TRUE(std::isinf((*wide)[1]));
    EXPECT_EQ((*wide)[2], 18446744073709551615.0F);
    // The message gives the failing element's value and the expected kind, not its place in the
    // list.
    EXPECT_EQ(read_value<Fractions>(Json::array({0.25, "x"})).error(),
              R"(invalid type: string "x", expected f32)");

    using Counts = kinds::List<kinds::Usize>;
    EXPECT_EQ(read_value<Counts>(Json::array({3, -1})).error(),
              "invalid value: integer `-1`, expected usize");
    // A count with a fraction is refused, not cut down to 1.
    EXPECT_EQ(read_value<Counts>(Json::array({3, 1.5})).error(),
              "invalid type: floating point `1.5`, expected usize");

    using Identifiers = kinds::List<kinds::UuidText>;
    const std::string id = "6f1c2b9e-3d4a-4c5b-8e7f-0a1b2c3d4e5f";
    // The same identifier twice is accepted: the list does not ask for distinct elements.
    EXPECT_TRUE(read_value<Identifiers>(Json::array({id, id})));
    EXPECT_FALSE(read_value<Identifiers>(Json::array({id, "not a uuid"})));
    // A value that is no string fails by its type, before its form as an identifier can matter.
    EXPECT_EQ(read_value<Identifiers>(Json::array({id, 7})).error(),
              "invalid type: integer `7`, expected a formatted UUID string");
}

}  // namespace
}  // namespace kelvanor::application
