/*
 * Tests the JSON reader and writer together with the helpers that read or append single values.
 * Reading gives a document or an error with message, line and column, and options control
 * duplicate keys and depth. Writing gives compact or indented text, can stop past a byte limit, or
 * can hand pieces to a sink. Many tests run text through one side and back through the other,
 * because integers, floats and member order must survive the trip.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>

#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::telemetry::json {
namespace {

// Whole numbers from 0 to 18446744073709551615 are held unsigned and negative ones signed, down to
// the 64-bit minimum. A fraction or exponent makes a number floating even when its value is whole,
// as in 1.0 and 2e3. An integer too large for 64 bits becomes a float instead of an error.
TEST(JsonReader, KeepsNumberKindsApart) {
    const auto doc = read_json(R"([0, 18446744073709551615, -9223372036854775808, -1, 1.0, 2e3,
                                   18446744073709551616, -0])");
    ASSERT_TRUE(doc) << doc.error().text();
    const Json& a = *doc;
    EXPECT_TRUE(a[0].is_number_unsigned());
    EXPECT_EQ(a[1].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
    // is_number_integer() is also true for unsigned values, so the second condition is what shows
    // signed storage.
    EXPECT_TRUE(a[2].is_number_integer() && !a[2].is_number_unsigned());
    EXPECT_EQ(a[2].get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(a[3].get<std::int64_t>(), -1);
    EXPECT_TRUE(a[4].is_number_float());
    EXPECT_TRUE(a[5].is_number_float());
    EXPECT_EQ(a[5].get<double>(), 2000.0);
    EXPECT_TRUE(a[6].is_number_float());  // beyond 64 bits
    EXPECT_TRUE(a[7].is_number_integer());
}

// Files written before numbers took their present form keep reading: an
// exponent with a plus sign or leading zeros names the same float.
TEST(JsonReader, ExponentsReadWithOrWithoutSignAndLeadingZeros) {
    const auto doc = read_json("[1e+05, 100000.0, 1e-07, 1e-7, 3.4028235e+38, 3.4028235e38]");
    ASSERT_TRUE(doc) << doc.error().text();
    // The array holds pairs: an older spelling at each even index and its present form right after
    // it. Both must give the same float and the same written text.
    for (std::size_t i = 0; i < doc->size(); i += 2) {
        EXPECT_TRUE((*doc)[i].is_number_float()) << i;
        EXPECT_EQ((*doc)[i].get<double>(), (*doc)[i + 1].get<double>()) << i;
        EXPECT_EQ(write_json((*doc)[i]), write_json((*doc)[i + 1])) << i;
    }
}

TEST(JsonReader, FloatsAreCorrectlyRoundedAndUnderflowToZero) {
    // The second and third numbers lie below the smallest double and become zero instead of an
    // error. The last has an exponent too large for a 64-bit integer; its digits are all zero, so
    // the result must be zero whatever the exponent.
    const auto doc = read_json("[0.1, 1e-400, -1e-400, 0.000e-999999999999999999999]");
    ASSERT_TRUE(doc) << doc.error().text();
    EXPECT_EQ((*doc)[0].get<double>(), 0.1);
    EXPECT_EQ((*doc)[1].get<double>(), 0.0);
    // -0.0 compares equal to 0.0, so only the sign bit shows that the minus survived.
    EXPECT_TRUE(std::signbit((*doc)[2].get<double>()));
    EXPECT_EQ((*doc)[3].get<double>(), 0.0);
}

TEST(JsonReader, StringsAndEscapes) {
    const auto doc = read_json(R"(["a\"b\\c\/\b\f\n\r\t", "\u00e9\u20AC", "\ud83c\udfc1", "é"])");
    ASSERT_TRUE(doc) << doc.error().text();
    EXPECT_EQ((*doc)[0], "a\"b\\c/\b\f\n\r\t");
    EXPECT_EQ((*doc)[1], "\xC3\xA9\xE2\x82\xAC");
    // The two escapes form one surrogate pair: D83C and DFC1 combine to U+1F3C1, which takes four
    // bytes in UTF-8.
    EXPECT_EQ((*doc)[2], "\xF0\x9F\x8F\x81");
    EXPECT_EQ((*doc)[3], "\xC3\xA9");
}

TEST(JsonReader, RefusesMalformedDocuments) {
    struct Case {
        std::string text;
        std::string message;
    };
    // Several rows differ by one character to tell neighbouring errors apart: "[1" ends inside the
    // list, "[1," ends where a value is due, and "[1,]" has a trailing comma. A low surrogate that
    // comes first is refused even when a high one follows. NaN, Infinity and comments are not JSON
    // and count as invalid values.
    const Case cases[] = {
        {"", "EOF while parsing a value"},
        {"[1,]", "trailing comma"},
        {"[1, ]", "trailing comma"},
        {"{\"a\":1,}", "trailing comma"},
        {"[1 2]", "expected `,` or `]`"},
        {"[", "EOF while parsing a list"},
        {"[1", "EOF while parsing a list"},
        {"[1,", "EOF while parsing a value"},
        {"{", "EOF while parsing an object"},
        {"{\"a\"", "EOF while parsing an object"},
        {"{\"a\":1", "EOF while parsing an object"},
        {"{\"a\" 1}", "expected `:`"},
        {"{1:2}", "key must be a string"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}`"},
        {"01", "leading zero in number"},
        {"1.", "expected a digit after '.'"},
        {"1e", "expected a digit in the exponent"},
        {"NaN", "invalid value"},
        {"-Infinity", "invalid value"},
        {"1e400", "number out of range"},
        {"\"abc", "unterminated string"},
        {"\"a\tb\"", "control character in string"},
        {"\"\\x\"", "invalid escape"},
        {"\"\\u12g4\"", "invalid \\u escape"},
        {"\"\\ud800\"", "unpaired surrogate escape"},
        {"\"\\udc00\\ud800\"", "unpaired surrogate escape"},
        {"\"\xC0\xAF\"", "string is not valid UTF-8"},
        {"tru", "invalid literal"},
        {"{} x", "trailing characters"},
        {"[1] [2]", "trailing characters"},
        {"// comment\n1", "invalid value"},
        {"{\"a\":1,\"a\":2}", "duplicate key \"a\""},
    };
    for (const auto& c : cases) {
        const auto doc = read_json(c.text);
        ASSERT_FALSE(doc) << c.text;
        EXPECT_EQ(doc.error().message, c.message) << c.text;
    }
}

TEST(JsonReader, ErrorsTellLineAndColumn) {
    const auto doc = read_json("{\n  \"a\": 1,\n  \"a\": 2\n}");
    ASSERT_FALSE(doc);
    // The position is that of the repeated key, not of its value: the third line, after two
    // spaces.
    EXPECT_EQ(doc.error().text(), "duplicate key \"a\" at line 3 column 3");
}

TEST(JsonReader, DuplicateKeysCanBeAllowedLastWins) {
    const auto doc = read_json(R"({"a":1,"b":2,"a":3})", {.refuse_duplicate_keys = false});
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->size(), 2u);
    EXPECT_EQ((*doc)["a"], 3);
    // The repeated key takes the last value but keeps its first place, so "a" with the value 3
    // still comes before "b".
    EXPECT_EQ(doc->begin().key(), "a");
}

TEST(JsonReader, DuplicateKeysCanBeKeptForTheCallerToReport) {
    // Small objects search keys one by one, large ones through an index.
    for (const int extra_members : {0, 40}) {
        std::string text = R"({"a":1,)";
        for (int i = 0; i < extra_members; ++i)
            text += "\"k" + std::to_string(i) + "\":0,";
        text += R"("a":3})";
        const auto doc =
            read_json(text, {.refuse_duplicate_keys = false, .keep_duplicate_keys = true});
        ASSERT_TRUE(doc) << extra_members;
        // Lookup by key could show only one of the repeats, so both are checked by position, as
        // the first and the last member.
        ASSERT_EQ(doc->size(), 2u + static_cast<std::size_t>(extra_members));
        EXPECT_EQ(doc->begin().key(), "a");
        EXPECT_EQ(doc->begin().value(), 1);
        EXPECT_EQ(std::prev(doc->end()).key(), "a");
        EXPECT_EQ(std::prev(doc->end()).value(), 3);
    }
}

// A reader that checks only its own keys keeps their repeats; the values it hands on read as a
// plain reading gives them, the last value of a repeated key at its first place.
TEST(JsonReader, DuplicateKeysCanBeKeptInTheOuterObjectsOnly) {
    // A depth of 1 covers only the outermost object, so both members "a" stay. Inside the second
    // one, "b" and "d" are repeated too and are merged: "b" becomes 2 and stays ahead of "c".
    const auto doc = read_json(R"({"a":1,"a":{"b":1,"c":[{"d":0,"d":1}],"b":2}})",
                               {.refuse_duplicate_keys = false,
                                .keep_duplicate_keys = true,
                                .keep_duplicate_keys_depth = 1});
    ASSERT_TRUE(doc);
    EXPECT_EQ(write_json(*doc), R"({"a":1,"a":{"b":2,"c":[{"d":1}]}})");
}

TEST(JsonReader, LargeObjectsKeepOrderAndFindDuplicates) {
    std::string text = "{";
    for (int i = 0; i < 1000; ++i)
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    std::string unique = text;
    // Turns the trailing comma into the closing brace. The text itself keeps its comma, so a
    // repeated member can be appended to it below.
    unique.back() = '}';
    const auto doc = read_json(unique);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->size(), 1000u);
    EXPECT_EQ(std::next(doc->begin(), 500).key(), "k500");
    EXPECT_EQ((*doc)["k999"], 999);
    // The repeated key was first seen near the start, more than 900 members back, so a search of
    // only the recent keys would miss it.
    const auto repeated = read_json(text + "\"k17\":0}");
    ASSERT_FALSE(repeated);
    EXPECT_EQ(repeated.error().message, "duplicate key \"k17\"");
}

// Objects nested in objects and arrays, siblings at one depth and long objects of long keys read
// member for member as nlohmann's own parser reads them, in order.
TEST(JsonReader, NestedObjectsReadMemberForMemberInOrder) {
    std::string rows = "[";
    for (int r = 0; r < 40; ++r) {
        rows += std::string(r ? "," : "") + R"({"row_with_a_long_key_name":)" + std::to_string(r) +
                R"(,"channels":[{"id":"c)" + std::to_string(r) +
                R"(","axis":{"min":0.5,"max":{"auto":true,"pad":[1,{"deep":{}}]}}},{}],)" +
                R"("empty":{},"label":"r\u00e9")";
        // Rows get 0, 10 or 20 extra members in turn, so short and long objects stand side by side
        // at the same depth.
        for (int k = 0; k < (r % 3) * 10; ++k)
            rows += ",\"member_" + std::to_string(k) + "_of_a_longer_object\":[" +
                    std::to_string(k) + "]";
        rows += "}";
    }
    rows += "]";
    const std::string text =
        R"({"pages":[{"rows":)" + rows + R"(},{"rows":[]}],"after":{"a":{"b":1},"c":2}})";
    const auto doc = read_json(text);
    ASSERT_TRUE(doc);
    EXPECT_EQ(*doc, Json::parse(text));
    EXPECT_EQ(doc->dump(), Json::parse(text).dump()) << "the members keep their order";
}

TEST(JsonReader, DepthLimit) {
    // Each open array or object counts as one level and 128 is the default limit, so 129 is the
    // first depth refused.
    const std::string ok = std::string(128, '[') + std::string(128, ']');
    const std::string deep = std::string(129, '[') + std::string(129, ']');
    EXPECT_TRUE(read_json(ok));
    const auto refused = read_json(deep);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "nesting deeper than the limit");
    // A hostile depth is refused without exhausting the stack.
    EXPECT_FALSE(read_json(std::string(1'000'000, '[')));
    // The number inside adds no level: two nested arrays need a limit of exactly 2.
    EXPECT_TRUE(read_json("[[1]]", {.max_depth = 2}));
    EXPECT_FALSE(read_json("[[1]]", {.max_depth = 1}));
}

TEST(JsonReader, PrefixReadReportsWhereTheValueEnds) {
    const auto read = read_json_prefix("  {\"a\":[1]}\n{\"b\":2}");
    ASSERT_TRUE(read);
    // Two leading spaces and the nine bytes of the object. The line break and the second value are
    // left for the next read.
    EXPECT_EQ(read->consumed, 11u);
    EXPECT_EQ(read->value["a"][0], 1);
}

TEST(JsonValue, StrictNumberReads) {
    const auto doc = read_json(R"([7, -7, 7.5, 18446744073709551615, "7", true])");
    ASSERT_TRUE(doc);
    const Json& a = *doc;
    EXPECT_EQ(as_u64(a[0]), 7u);
    EXPECT_EQ(as_u64(a[1]), std::nullopt);
    EXPECT_EQ(as_u64(a[2]), std::nullopt);  // never truncated
    // An integer is accepted where a float is asked for, but not the other way round: as_u64
    // refuses 7.5.
    EXPECT_EQ(as_f64(a[0]), 7.0);
    EXPECT_EQ(as_f64(a[2]), 7.5);
    // A string of digits or a boolean is not converted to a number.
    EXPECT_EQ(as_f64(a[4]), std::nullopt);
    EXPECT_EQ(as_f64(a[5]), std::nullopt);
}

TEST(JsonWriter, CompactAndPrettyForms) {
    Json doc = Json::object();
    doc["name"] = "lap";
    doc["n"] = 3;
    doc["list"] = Json::array({1, -2, 0.5});
    doc["empty"] = Json::object();
    doc["none"] = nullptr;
    // Members are written in the order they were added, not sorted by key.
    EXPECT_EQ(write_json(doc), R"({"name":"lap","n":3,"list":[1,-2,0.5],"empty":{},"none":null})");
    // Empty objects stay on one line as {} even when the text is indented.
    EXPECT_EQ(
        write_json(doc, {.indent = 2}),
        "{\n  \"name\": \"lap\",\n  \"n\": 3,\n  \"list\": [\n    1,\n    -2,\n    0.5\n  ],\n"
        "  \"empty\": {},\n  \"none\": null\n}");
}

TEST(JsonWriter, FloatingNumbersAreShortestAndStayFloating) {
    struct Case {
        double value;
        std::string text;
    };
    // Positional from 1e-5 up to below 1e16, a whole value keeping ".0"; beyond,
    // an exponent without a plus sign or leading zeros.
    const Case cases[] = {
        {1.0, "1.0"},
        {0.1, "0.1"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {123456.5, "123456.5"},
        {100000.0, "100000.0"},
        {-3000000.0, "-3000000.0"},
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1234.5e10, "12345000000000.0"},
        {0.0001, "0.0001"},
        {1e-5, "0.00001"},
        {-2.5e-5, "-0.000025"},
        {1e16, "1e16"},
        {1e21, "1e21"},
        {-1.25e17, "-1.25e17"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {9.9e-6, "9.9e-6"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(write_json(Json(c.value)), c.text);
        const auto back = read_json(c.text);
        ASSERT_TRUE(back) << c.text;
        // This is why whole values keep ".0": a plain 1 would be read back as an integer.
        EXPECT_TRUE(back->is_number_float()) << c.text;
        EXPECT_EQ(back->get<double>(), c.value) << c.text;
    }
    // JSON has no form for NaN or infinity, so they are written as null and cannot be read back as
    // numbers.
    EXPECT_EQ(write_json(Json(std::nan(""))), "null");
    EXPECT_EQ(write_json(Json(-std::numeric_limits<double>::infinity())), "null");
}

TEST(JsonWriter, FloatsAreHeldAsTheirExactValueWidened) {
    // The float nearest to 0.1 is not the double nearest to 0.1. Widening keeps its exact value,
    // so the text needs the digits that identify that double.
    EXPECT_EQ(f32_number(0.1f).get<double>(), 0.100000001490116119384765625);
    EXPECT_EQ(write_json(f32_number(0.1f)), "0.10000000149011612");
    EXPECT_EQ(write_json(f32_number(0.5f)), "0.5");
    EXPECT_EQ(write_json(f32_number(16777216.0f)), "16777216.0");
    EXPECT_EQ(write_json(f32_number(3.4028235e38f)), "3.4028234663852886e38");
    EXPECT_EQ(write_json(f32_number(std::numeric_limits<float>::quiet_NaN())), "null");
    const auto back = read_json(write_json(f32_number(1.1f)));
    // Narrowing the value read back gives the original float, so the longer text loses nothing.
    EXPECT_EQ(static_cast<float>(back->get<double>()), 1.1f);
}

TEST(JsonWriter, FloatsWrittenAsTextTakeTheirOwnShortestDigits) {
    // Here the digits need only tell the float apart from other floats, so 0.1f is written as 0.1
    // and not as 0.10000000149011612.
    EXPECT_EQ(write_json(f32_text_number(0.1f)), "0.1");
    EXPECT_EQ(write_json(f32_text_number(0.12345679f)), "0.12345679");
    EXPECT_EQ(write_json(f32_text_number(800.1f)), "800.1");
    EXPECT_EQ(write_json(f32_text_number(16777216.0f)), "16777216.0");
    EXPECT_EQ(write_json(f32_text_number(3.4028235e38f)), "3.4028235e38");
    EXPECT_EQ(write_json(f32_text_number(-std::numeric_limits<float>::infinity())), "null");
    for (const float value : {0.1f, 21.928572f, 1e-45f, -3.0f}) {
        // The text names a slightly different double than the widened float, but narrowing it must
        // still land on the same float. 1e-45f tries this on the smallest positive float.
        const auto back = read_json(write_json(f32_text_number(value)));
        EXPECT_EQ(static_cast<float>(back->get<double>()), value);
    }
}

TEST(JsonWriter, StringsEscapeOnlyWhatJsonRequires) {
    // The slash, the two-byte letter and the byte 7F pass through unchanged; the quote, the
    // backslash and the control characters are escaped.
    EXPECT_EQ(write_json(Json("a\"\\\n\x01/\xC3\xA9\x7F")), "\"a\\\"\\\\\\n\\u0001/\xC3\xA9\x7F\"");
    // A byte that is not valid UTF-8 is replaced by U+FFFD, so the text written is valid even when
    // the string held is not.
    EXPECT_EQ(write_json(Json("bad\xFF")), "\"bad\xEF\xBF\xBD\"");
}

TEST(JsonWriter, SingleValuesAppendInTheDocumentForm) {
    std::string out = "[";
    for (const double value : {1.0, 1e-7, 1e21, -0.0, std::nan("")}) {
        append_json_number(out, value);
        out += ',';
    }
    append_json_string(out, "bad\xFF\n");
    out += ',';
    // The verbatim form still escapes the line break but leaves the byte FF as it is, so a caller
    // that needs valid UTF-8 must pass valid text.
    append_json_string_verbatim(out, "bad\xFF\n");
    EXPECT_EQ(out, "[1.0,1e-7,1e21,-0.0,null,\"bad\xEF\xBF\xBD\\n\",\"bad\xFF\\n\"");
}

TEST(JsonWriter, RoundTripsThroughTheReader) {
    const std::string text =
        R"({"u":18446744073709551615,"i":-5,"f":2.5,"s":"x\u0000y","a":[true,false,null],"o":{"k":[]}})";
    const auto doc = read_json(text);
    ASSERT_TRUE(doc) << doc.error().text();
    EXPECT_EQ(write_json(*doc), text);
}

TEST(JsonWriter, ByteArrayFastPath) {
    std::string out;
    const std::uint8_t bytes[] = {0, 7, 255};
    append_byte_array(out, bytes);
    EXPECT_EQ(out, "[0,7,255]");
    out.clear();
    // An empty range must still give both brackets.
    append_byte_array(out, {});
    EXPECT_EQ(out, "[]");
}

TEST(JsonWriter, VerbatimTextIsWrittenAsItIsAndOtherBinaryAsBytes) {
    // The text goes into the output as it is, without quotes or escapes, so the caller must pass a
    // complete JSON value.
    const Json answer = {{"id", 1}, {"result", verbatim_json(R"({"tools":[{"name":"a"}]})")}};
    EXPECT_EQ(write_json(answer), R"({"id":1,"result":{"tools":[{"name":"a"}]}})");
    EXPECT_EQ(verbatim_text(answer["result"]), R"({"tools":[{"name":"a"}]})");
    const Json bytes = Json::binary({1, 2});
    // Plain binary is not taken for verbatim text; the writer relies on this difference to write
    // it as an array of numbers.
    EXPECT_FALSE(verbatim_text(bytes).has_value());
    EXPECT_EQ(write_json(Json{{"b", bytes}}), R"({"b":[1,2]})");
    EXPECT_FALSE(verbatim_text(Json("text")).has_value());
}

// A writer told to stop past a limit gives the whole text when it fits and
// otherwise a text longer than the limit, so a caller can tell the two apart.
TEST(JsonWriter, StopsOncePastTheLimitAndNeverBefore) {
    const Json document = {{"points", Json::array({1.5, 2.5, 3.5})}, {"names", {{"a", "xy"}}}};
    const std::string whole = write_json(document);
    // One byte too few, an exact fit and one to spare: a text exactly as long as the limit counts
    // as fitting.
    for (const std::size_t limit : {whole.size() - 1, whole.size(), whole.size() + 1}) {
        const std::string text = write_json(document, {.stop_after_bytes = limit});
        if (whole.size() <= limit) {
            EXPECT_EQ(text, whole) << limit;
        } else {
            EXPECT_GT(text.size(), limit);
        }
    }
    Json large = Json::array();
    for (int i = 0; i < 100'000; ++i) {
        large.push_back(i);
    }
    // The full text is several hundred thousand bytes, so a result this short shows that writing
    // stopped soon after the limit.
    EXPECT_LT(write_json(large, {.stop_after_bytes = 64}).size(), 80u);
}

// One long string, key or payload past the limit is never copied whole, and a
// limit of 0 is a limit like any other: refusing costs about the limit.
TEST(JsonWriter, APieceThatCannotFitIsNotCopied) {
    const std::string long_text(1'000'000, 'x');
    struct Case {
        const char* name;
        Json document;
    };
    const Case cases[] = {
        {"a string", Json(long_text)},
        {"a member's string", Json{{"name", long_text}}},
        {"a key", Json{{long_text, 1}}},
        {"verbatim text", Json::array({verbatim_json("[" + long_text + "]")})},
        {"a byte payload", Json{{"bytes", Json::binary(std::vector<std::uint8_t>(500'000, 7))}}},
        {"many elements", Json::array({1, 2, 3, long_text})},
    };
    for (const Case& c : cases) {
        for (const std::size_t limit : {std::size_t{0}, std::size_t{64}}) {
            const std::string text = write_json(c.document, {.stop_after_bytes = limit});
            EXPECT_GT(text.size(), limit) << c.name << " within " << limit;
            // The text must pass the limit to signal the refusal, but only by a few bytes: at most
            // 68 for a limit of 64, although the piece itself is far longer.
            EXPECT_LE(text.size(), limit + 4) << c.name << " within " << limit;
        }
    }
    // A string that just fits is written whole; its escapes count against the limit.
    const Json quoted = Json::array({"a\"b"});  // ["a\"b"] is 8 bytes
    EXPECT_EQ(write_json(quoted, {.stop_after_bytes = 8}), R"(["a\"b"])");
    EXPECT_GT(write_json(quoted, {.stop_after_bytes = 7}).size(), 7u);
    // The two quotes alone fill the limit of 2 exactly, so the empty string is written whole.
    EXPECT_EQ(write_json(Json(""), {.stop_after_bytes = 2}), R"("")");
}

// A writer with a sink hands the same text on in pieces of a few KiB and
// stops at the first piece the sink refuses.
TEST(JsonWriter, SinkTakesTheTextInPiecesAndCanStopIt) {
    Json large = Json::array();
    for (int i = 0; i < 100'000; ++i) {
        large.push_back({{"i", i}, {"name", "sample"}});
    }
    std::string joined;
    std::size_t largest_piece = 0;
    // The result is true when the sink accepted all pieces, and the pieces joined in order must
    // equal the text written in one go.
    EXPECT_TRUE(write_json_to(
        [&](std::string_view piece) {
            joined += piece;
            largest_piece = std::max(largest_piece, piece.size());
            return true;
        },
        large));
    EXPECT_EQ(joined, write_json(large));
    EXPECT_LT(largest_piece, 8'192u);

    std::size_t offered = 0;
    int pieces = 0;
    EXPECT_FALSE(write_json_to(
        [&](std::string_view piece) {
            offered += piece.size();
            // Accepts two pieces and refuses the third. A count of exactly 3 afterwards shows that
            // the sink is not called again once it has refused.
            return ++pieces < 3;
        },
        large));
    EXPECT_EQ(pieces, 3);
    EXPECT_LT(offered, 3 * 8'192u);

    std::string small;
    // The comma expression appends the piece and then gives true. The whole text is shorter than
    // one full piece, so it arrives only if the remainder is handed on at the end.
    EXPECT_TRUE(write_json_to([&](std::string_view piece) { return small += piece, true; },
                              Json{{"a", 1}}, {.indent = 2}));
    EXPECT_EQ(small, write_json(Json{{"a", 1}}, {.indent = 2}));
}

}  // namespace
}  // namespace kelvanor::telemetry::json
