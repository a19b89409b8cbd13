/*
 * Checks how channels, scripted math channels and script argument bindings are read from JSON,
 * written back and refused. Three tables pair an input with its written form or its error message,
 * and each table is used twice: by a test of the reader, and by the test that compares the
 * schemas' verdicts. A case added to a table must therefore hold for both. The other tests build
 * their own values to check shared texts, ordering, the exact bits of numbers, and the limits on
 * nesting and text size.
 */
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "kelvanor-application/records/channels/channel_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "records/record_table.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application::records::channels {
namespace {

using namespace kelvanor::application::testing;

// Leaves out unit_label, file_name, input_context, explicit_numbers, modules and settings, and
// still reads.
const std::string scripted_minimal =
    R"({"name":"Grip","description":"d","unit":"Acceleration","source":"return 1","args":{}})";
// Absent members come back in two ways: unit_label, file_name, input_context and explicit_numbers
// are written with their defaults, while modules and settings are left out altogether.
const std::string scripted_minimal_written =
    R"({"name":"Grip","description":"d","unit":"Acceleration","unit_label":"","source":"return 1","file_name":null,"args":{},"input_context":{},"explicit_numbers":false})";

// A channel is an object with exactly one key. No key and two keys get the same message, and a
// bare "Base" is refused because it names a variant without its content. Inside "Extra" the order
// of members is free and an extra member such as `unit` is dropped, but the written form puts
// `system` first.
const std::vector<RecordCase>& channel_cases() {
    // Built on the first call, from a running test, when the strings above already exist. The
    // smoothing parameter is a u64: 18446744073709551615 comes back digit for digit, and one more
    // is seen as the floating point 1.8446744073709552e19 and refused by type. -1 is still an
    // integer, so it is refused by value instead.
    static const std::vector<RecordCase> cases = {
        reads(R"({"Base":"Speed"})", R"({"Base":"Speed"})"),
        reads(R"({"Computed":"LateralG"})", R"({"Computed":"LateralG"})"),
        reads(R"({"Mandatory":"LateralG"})", R"({"Mandatory":"LateralG"})"),
        reads(R"({"Mandatory":{"Rpm":null}})", R"({"Mandatory":"Rpm"})", unit_object_form),
        reads(R"({"Extra":{"name":"Brake Pressure Front","system":"Logger","unit":"bar"}})",
              R"({"Extra":{"system":"Logger","name":"Brake Pressure Front"}})"),
        reads(R"({"Extra":["Logger","Oil"]})", R"({"Extra":{"system":"Logger","name":"Oil"}})",
              positional_form),
        reads(R"({"Extra":{"system":"","name":""}})", R"({"Extra":{"system":"","name":""}})"),
        reads(R"({"Math":{"Smoothed":{"channel":{"Base":"Speed"},"parameter":0}}})",
              R"({"Math":{"Smoothed":{"parameter":0,"channel":{"Base":"Speed"}}}})"),
        reads(
            R"({"Math":{"Smoothed":{"parameter":9223372036854775808,"channel":{"Math":{"Smoothed":{"parameter":18446744073709551615,"channel":{"Math":{"Scripted":)" +
                scripted_minimal + "}}}}}}}}",
            R"({"Math":{"Smoothed":{"parameter":9223372036854775808,"channel":{"Math":{"Smoothed":{"parameter":18446744073709551615,"channel":{"Math":{"Scripted":)" +
                scripted_minimal_written + "}}}}}}}}"),
        fails(R"("Speed")",
              "unknown variant `Speed`, expected one of `Computed`, `Base`, "
              "`Mandatory`, `Extra`, `Math`"),
        fails(R"("Base")", "invalid type: unit variant, expected newtype variant"),
        fails(R"({"Base":"speed"})",
              "unknown variant `speed`, expected one of `Speed`, "
              "`Heading`, `Time`, `Latitude`, `Longitude`"),
        fails(R"({"Base":"Distance"})",
              "unknown variant `Distance`, expected one of `Speed`, "
              "`Heading`, `Time`, `Latitude`, `Longitude`"),
        fails(R"({"Base":{"Speed":1}})", "invalid type: integer `1`, expected unit"),
        fails(R"({"Base":"Speed","Mandatory":"Gear"})",
              "invalid value: map, expected map with a single key"),
        fails("{}", "invalid value: map, expected map with a single key"),
        fails("null", "invalid type: null, expected string or map"),
        fails(R"([{"Base":"Speed"}])", "invalid type: sequence, expected string or map"),
        fails(R"({"Extra":{"system":"Logger"}})", "missing field `name`"),
        fails(R"({"Extra":{}})", "missing field `system`"),
        fails(R"({"Extra":{"system":1,"name":"x"}})",
              "invalid type: integer `1`, expected a string"),
        fails(R"({"Extra":["Logger"]})",
              "invalid length 1, expected struct ChannelName with 2 elements"),
        fails(R"({"Extra":["a","b","c"]})", "invalid length 3, expected fewer elements in array"),
        fails(R"({"Math":"Smoothed"})", "invalid type: unit variant, expected newtype variant"),
        fails(R"({"Math":{"smoothed":{}}})",
              "unknown variant `smoothed`, expected `Smoothed` or `Scripted`"),
        fails(R"({"Math":{"Smoothed":{"channel":{"Base":"Speed"}}}})", "missing field `parameter`"),
        fails(
            R"({"Math":{"Smoothed":{"parameter":18446744073709551616,"channel":{"Base":"Speed"}}}})",
            "invalid type: floating point `1.8446744073709552e19`, expected u64", integer_width),
        fails(R"({"Math":{"Smoothed":{"parameter":-1,"channel":{"Base":"Speed"}}}})",
              "invalid value: integer `-1`, expected u64"),
        fails(R"({"Math":{"Smoothed":{"parameter":0.5,"channel":{"Base":"Speed"}}}})",
              "invalid type: floating point `0.5`, expected u64"),
        fails(R"({"Math":{"Smoothed":[0]}})",
              "invalid length 1, expected struct SmoothedMathChannel with 2 elements"),
    };
    return cases;
}

// In the positional form the array may end after its seventh element, `args`, and the later
// members take their defaults. Five or six elements are refused, with a message that counts all
// 11. unit_label and file_name come before `args`, so an array has to fill their places even
// though an object may omit them.
const std::vector<RecordCase>& scripted_cases() {
    // substr(1) drops the opening brace of the minimal text so that a new start with an unknown
    // `comment` member can replace it. The next case gives `args` as z, a and gets them back as a,
    // z; its `modules` has a main but no sources and is not written, whereas the one with sources
    // is. When `unit` and `source` are both missing, `unit` is the one reported.
    static const std::vector<RecordCase> cases = {
        reads(scripted_minimal, scripted_minimal_written),
        reads(R"({"comment":[1],)" + scripted_minimal.substr(1), scripted_minimal_written),
        reads(
            R"({"name":"n","description":"","unit":"None","source":"","file_name":"lib/a.luau","args":{"z":{"Number":4607182418800017408},"a":{"Channel":{"Base":"Time"}}},"modules":{"main":"lib/a.luau"},"explicit_numbers":true,"settings":{"k":{"value":2}}})",
            R"({"name":"n","description":"","unit":"None","unit_label":"","source":"","file_name":"lib/a.luau","args":{"a":{"Channel":{"Base":"Time"}},"z":{"Number":4607182418800017408}},"input_context":{},"explicit_numbers":true,"settings":{"k":{"value":2.0}}})"),
        reads(
            R"({"name":"n","description":"","unit":"Speed","source":"s","args":{},"modules":{"main":"a","sources":{"b":"x"}},"input_context":{"q":{"optional":true,"default_needs_reference":false}}})",
            R"({"name":"n","description":"","unit":"Speed","unit_label":"","source":"s","file_name":null,"args":{},"input_context":{"q":{"optional":true,"default_needs_reference":false}},"modules":{"main":"a","sources":{"b":"x"}},"explicit_numbers":false})"),
        reads(
            R"(["n","d","Time","u","s",null,{}])",
            R"({"name":"n","description":"d","unit":"Time","unit_label":"u","source":"s","file_name":null,"args":{},"input_context":{},"explicit_numbers":false})"),
        fails(R"(["n","d","Time","u","s"])",
              "invalid length 5, expected struct ScriptedMathChannel with 11 elements"),
        fails(R"(["n","d","Time","u","s",null])",
              "invalid length 6, expected struct ScriptedMathChannel with 11 elements"),
        fails(R"({"name":"n","description":"d","unit":"Time","source":"s"})",
              "missing field `args`"),
        fails(R"({"description":"d","unit":"Time","source":"s","args":{}})",
              "missing field `name`"),
        fails(R"({"name":"n","description":"d","source":"s","args":{}})", "missing field `unit`"),
        fails(R"({"name":"n","description":"d","args":{}})", "missing field `unit`"),
        fails(R"({"name":1,"description":"d","unit":"Time","source":"s","args":{}})",
              "invalid type: integer `1`, expected a string"),
        fails(R"({"name":"n","description":"d","unit":"Time","source":"s","args":null})",
              "invalid type: null, expected a map"),
        fails(
            R"({"name":"n","description":"d","unit":"Time","source":"s","args":{},"explicit_numbers":"yes"})",
            R"(invalid type: string "yes", expected a boolean)"),
        fails(R"({"name":"n","description":"d","unit":{"Time":"Seconds"},"source":"s","args":{}})",
              R"(invalid type: string "Seconds", expected unit)"),
    };
    return cases;
}

// "Number" carries the 64 bits of a double as an unsigned integer, not its decimal value. That is
// why 1.0 and 1e3 are refused although they are whole numbers, and why the accepted cases run from
// 0 up to 18446744073709551615, the largest u64.
const std::vector<RecordCase>& binding_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"Number": 4607182418800017408})", R"({"Number":4607182418800017408})"),
        reads(R"({"Number": 0})", R"({"Number":0})"),
        reads(R"({"Number": 18446744073709551615})", R"({"Number":18446744073709551615})"),
        reads(R"({"Channel":{"Extra":["a","b"]}})",
              R"({"Channel":{"Extra":{"system":"a","name":"b"}}})", positional_form),
        fails(R"({"Number": 1.0})", "invalid type: floating point `1.0`, expected u64",
              whole_float),
        fails(R"({"Number": 1e3})", "invalid type: floating point `1000.0`, expected u64",
              whole_float),
        fails(R"({"Number": 0.5})", "invalid type: floating point `0.5`, expected u64"),
        fails(R"({"Number": -1})", "invalid value: integer `-1`, expected u64"),
        fails(R"({"number": 1})", "unknown variant `number`, expected `Channel` or `Number`"),
        fails(R"("Number")", "invalid type: unit variant, expected newtype variant"),
        fails("{}", "invalid value: map, expected map with a single key"),
        fails(R"({"Number":1,"Channel":{"Base":"Speed"}})",
              "invalid value: map, expected map with a single key"),
    };
    return cases;
}

TEST(ChannelRecords, ChannelsReadInTheirOneMemberFormAndRefuseOthers) {
    expect_record_cases<Channel>(channel_cases());
}

TEST(ChannelRecords, ScriptedMathChannelsTakeTheirDefaultsAndLeaveEmptyPartsOut) {
    expect_record_cases<ScriptedMathChannel>(scripted_cases());
}

// Every trace, undo step and published snapshot holds its own copy of a definition; they hold
// its texts once. Definitions read apart hold texts of their own and still match by what they say.
TEST(ChannelRecords, CopiesOfAScriptedChannelShareItsTextsAndDefinitionsMatchByThem) {
    // The adjacent literals join into one JSON text. It sets file_name, which is optional, so that
    // the handle inside it can be compared below.
    const std::string text =
        R"({"name":"Grip","description":"d","unit":"Custom","unit_label":"Nm/deg",)"
        R"("source":"return 1","file_name":"lib/grip.luau","args":{}})";
    // Two separate reads, one from a parsed value and one straight from text, give definitions
    // with equal content.
    const auto from_value = read_value<ScriptedMathChannel>(parse_input(text));
    const auto from_text = read_text_value<ScriptedMathChannel>(text);
    // The loop takes pointers so that the results are not copied. `**read` goes through the
    // pointer first and then through the result, which is valid only after the assertion has
    // passed.
    for (const auto* read : {&from_value, &from_text}) {
        ASSERT_TRUE(*read) << read->error();
        const ts::ScriptedMathChannel& definition = **read;
        EXPECT_EQ(*definition.name, "Grip");
        EXPECT_EQ(*definition.description, "d");
        EXPECT_EQ(*definition.unit_label, "Nm/deg");
        EXPECT_EQ(definition.file_name_text(), "lib/grip.luau");
        const ts::ScriptedMathChannel copy = definition;
        // Comparing the pointers shows that the copy refers to the very same string. Comparing the
        // texts would also pass for a copy that had duplicated them.
        EXPECT_EQ(copy.name.get(), definition.name.get());
        EXPECT_EQ(copy.description.get(), definition.description.get());
        EXPECT_EQ(copy.unit_label.get(), definition.unit_label.get());
        // file_name is an optional holding a handle, so this goes through the optional to reach
        // the shared string.
        EXPECT_EQ(copy.file_name->get(), definition.file_name->get());
    }
    // The equality checks below depend on this: if both reads shared one string, a comparison of
    // pointers alone would pass them.
    ASSERT_NE(from_value->name.get(), from_text->name.get());
    EXPECT_EQ(*from_value, *from_text);
    const ts::Channel first = ts::MathChannel::scripted(*from_value);
    const ts::Channel second = ts::MathChannel::scripted(*from_text);
    EXPECT_EQ(first, second);
    // Equality and ordering have to agree. With neither channel less than the other, an ordered
    // set or map using this ordering treats them as one key.
    EXPECT_FALSE(first < second);
    EXPECT_FALSE(second < first);
    EXPECT_EQ(first.key_text(), second.key_text());

    // A definition that differs in one text alone is another definition, ordered by that text.
    const auto text_handle = [](const char* t) { return std::make_shared<const std::string>(t); };
    // Each entry swaps a whole handle for a new one. The text behind a handle is const and may be
    // shared with other copies, so an edit never goes through it. The last entry compares an
    // absent file_name with a present one.
    const std::vector<std::pair<std::string, std::function<void(ts::ScriptedMathChannel&)>>>
        changes = {
            {"name", [&](auto& d) { d.name = text_handle("Grip 2"); }},
            {"description", [&](auto& d) { d.description = text_handle("e"); }},
            {"unit_label", [&](auto& d) { d.unit_label = text_handle("Nm/rad"); }},
            {"file_name", [&](auto& d) { d.file_name = text_handle("lib/grip2.luau"); }},
            {"no file_name", [&](auto& d) { d.file_name.reset(); }},
        };
    for (const auto& [what, change] : changes) {
        // A fresh copy for each entry keeps the changes from piling up, so each round differs from
        // the original in one member.
        ts::ScriptedMathChannel other = *from_text;
        change(other);
        EXPECT_FALSE(other == *from_value) << what;
        const ts::Channel changed = ts::MathChannel::scripted(other);
        EXPECT_NE(changed, first) << what;
        // Both operands are bools, so this asks that exactly one of the two orders holds. If
        // neither did, an ordered set would take two different channels for the same one and drop
        // the second.
        EXPECT_NE(first < changed, changed < first) << what;
    }
}

TEST(ChannelRecords, NumberBindingsKeepTheExactBitsOfTheirDouble) {
    expect_record_cases<ScriptArgBinding>(binding_cases());
    // -0.0 equals 0.0 under ==, and JSON has no number for infinity, so these values show that the
    // bits are kept and not just a printed number.
    for (const double number : {1.0, -1.0, 0.5, -0.0, std::numeric_limits<double>::infinity()}) {
        const ts::ScriptArgBinding binding{number};
        const Json written = write_value<ScriptArgBinding>(binding);
        EXPECT_EQ(written["Number"].get<std::uint64_t>(), std::bit_cast<std::uint64_t>(number));
        const auto read = read_value<ScriptArgBinding>(Json(written));
        ASSERT_TRUE(read.has_value());
        // Bits are compared instead of doubles, because == could not tell a lost sign of zero.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*read->number()),
                  std::bit_cast<std::uint64_t>(number));
    }
    // For 0.5 the sign and fraction bits are zero and the stored exponent is 1022, which gives
    // 1022 * 2^52 = 4602678819172646912.
    EXPECT_EQ(written_text(write_value<ScriptArgBinding>(ts::ScriptArgBinding{0.5})),
              R"({"Number":4602678819172646912})");
}

TEST(ChannelRecords, EveryBuiltInChannelRoundTrips) {
    // The names come from the specs, so a channel added to one of them is covered without a change
    // here. Only kinds that are a plain list of names fit this check; Extra and Math carry content
    // of their own. An assertion that fails inside the lambda ends that call, and the remaining
    // kinds are still checked.
    const auto check = [](const UnitEnumSpec& spec, std::string_view kind) {
        for (const auto name : spec.names) {
            const std::string text =
                "{\"" + std::string(kind) + "\":\"" + std::string(name) + "\"}";
            const auto read = read_value<Channel>(parse_input(text));
            ASSERT_TRUE(read.has_value()) << text;
            EXPECT_EQ(written_text(write_value<Channel>(*read)), text);
        }
    };
    check(computed_channel_spec(), "Computed");
    check(base_channel_spec(), "Base");
    check(mandatory_channel_spec(), "Mandatory");
}

// {"Math":{"Smoothed":{"parameter":0,"channel": ... {"Base":"Speed"} ... }}}, built
// without recursion so that the value itself can be deeper than any stack.
Json smoothed_chain(std::size_t depth) {
    // Starts from the innermost channel and wraps outwards, so depth 0 gives {"Base":"Speed"}.
    Json value = Json::object();
    value["Base"] = "Speed";
    // One turn adds one channel level but three nested objects: the channel, its "Math" content
    // and the "Smoothed" body.
    for (std::size_t i = 0; i < depth; ++i) {
        Json smoothed = Json::object();
        smoothed["parameter"] = 0;
        // Moving keeps each turn cheap; a copy would walk the whole chain built so far.
        smoothed["channel"] = std::move(value);
        Json math = Json::object();
        math["Smoothed"] = std::move(smoothed);
        // The old content was moved into `smoothed`, so value starts again as an empty object
        // before it takes the new outer level.
        value = Json::object();
        value["Math"] = std::move(math);
    }
    return value;
}

TEST(ChannelRecords, NestingBeyondTheLimitIsRefusedBeforeDescending) {
    // The innermost Base channel counts too. A chain of max_channel_nesting - 1 wrappers holds
    // max_channel_nesting channels and is the deepest one accepted; one more wrapper is refused.
    EXPECT_TRUE(read_value<Channel>(smoothed_chain(max_channel_nesting - 1)).has_value());
    const auto at_limit = read_value<Channel>(smoothed_chain(max_channel_nesting));
    EXPECT_FALSE(at_limit.has_value());
    // The message must be the same just past the limit and far beyond it, since a reader that
    // descended first could run out of stack on the longer chain.
    for (const std::size_t depth : {max_channel_nesting, std::size_t{10'000}}) {
        const auto read = read_value<Channel>(smoothed_chain(depth));
        ASSERT_FALSE(read.has_value()) << depth;
        EXPECT_EQ(read.error(), "recursion limit exceeded") << depth;
    }
    // The same nesting as text stops at the JSON reader's own depth limit.
    const std::string deep = telemetry::json::write_json(smoothed_chain(200));
    // 200 turns make 3 * 200 + 1 = 601 nested objects. The refusal comes from read_json itself,
    // before any channel reader is involved.
    EXPECT_FALSE(telemetry::json::read_json(deep).has_value());
}

TEST(ChannelRecords, SchemasAgreeWithTheReaders) {
    expect_schema_verdicts({probe<Channel>(channel_cases()),
                            probe<ScriptedMathChannel>(scripted_cases()),
                            probe<ScriptArgBinding>(binding_cases())});
}

}  // namespace
}  // namespace kelvanor::application::records::channels

namespace kelvanor::application::records::channels {
namespace {

TEST(ChannelRecordText, TextOverTheLimitIsRefusedBeforeParsingAndRepeatedKeysAreReported) {
    // A 100 MB source text inside a saved channel, and the same limit scaled down.
    const std::size_t huge_bytes = std::size_t{100} << 20;
    std::string huge =
        R"({"Math":{"Scripted":{"name":"n","description":"","unit":"None","source":")";
    huge.append(huge_bytes, 'x');
    // Closes the string and the objects properly, so the text is a well-formed channel and its
    // size is the one reason left to refuse it.
    huge += R"(","args":{}}}})";
    const auto refused = read_text_value<Channel>(huge);
    ASSERT_FALSE(refused.has_value());
    // The message reports the size of the whole input, not of the source member, next to the
    // limit.
    EXPECT_EQ(refused.error(), oversized_text_message(huge.size(), max_record_text_bytes));

    const std::string small = R"({"Extra":{"system":"a","name":"b"}})";
    // The second argument sets the limit for this call. One byte under the text's size refuses it
    // and the exact size accepts it, so the limit is inclusive.
    EXPECT_EQ(read_text_value<Channel>(small, small.size() - 1).error(),
              oversized_text_message(small.size(), small.size() - 1));
    EXPECT_TRUE(read_text_value<Channel>(small, small.size()).has_value());
    // Counting columns from 1, the repeated key ends at 31 and its colon is at 32, so column 33 is
    // where the second value begins.
    EXPECT_EQ(
        read_text_value<Channel>(R"({"Extra":{"system":"a","system":"b","name":"c"}})").error(),
        "duplicate field `system` at line 1 column 33");
}

}  // namespace
}  // namespace kelvanor::application::records::channels
