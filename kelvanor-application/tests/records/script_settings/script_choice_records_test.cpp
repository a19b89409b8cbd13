/*
 * Checks the saved forms of script choices, detectors and aggregations: what each reader accepts,
 * what it writes back and which message it gives on refusal. Tables of cases cover the plain forms
 * and are used again for the schema comparison at the end. The tests in between deal with
 * detectors that carry their script inline: reading one fills in its script name and arguments
 * from that script and takes the declaration again from the source. Several of them run once from
 * text and once from a parsed tree, since both ways of reading must give the same result.
 */
#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/script_settings/saved_detector_configuration.hpp"
#include "kelvanor-application/records/script_settings/script_choice_records.hpp"
#include "kelvanor-application/uuid_text.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records::script_settings {
namespace {

using namespace kelvanor::application::testing;
namespace ts = ::kelvanor::telemetry::scripting;

// A bare number is written as floating point, so `2` and `2.0` come back alike. An object that
// mixes the members of two forms fits neither, and the error then names the enum as a whole, not
// the member that was in the way.
const std::vector<RecordCase>& argument_cases() {
    static const std::vector<RecordCase> cases = {
        reads("2", "2.0"),
        reads("2.0", "2.0"),
        reads(R"({"predefined":"speed"})", R"({"predefined":"speed"})"),
        reads(R"({"channel":"Oil","system":"Logger"})", R"({"system":"Logger","channel":"Oil"})"),
        fails(R"({"predefined":"speed","channel":"x"})",
              "data did not match any variant of untagged enum ArgumentChoice"),
        fails(R"("speed")", "data did not match any variant of untagged enum ArgumentChoice"),
    };
    return cases;
}

// Leaving out `arguments` gives an empty map, but an explicit null is refused. Arguments are
// written in the order of their names, so `b`, `a` comes back as `a`, `b`, and each value goes
// through the rules for an argument choice, which turns 1 into `1.0`.
const std::vector<RecordCase>& channel_choice_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"predefined":"speed"})", R"({"predefined":"speed"})"),
        reads(R"({"script":"m/a.luau","script_revision":"r"})",
              R"({"script":"m/a.luau","script_revision":"r","arguments":{}})"),
        reads(
            R"({"script":"m/a.luau","script_revision":"r","arguments":{"b":1,"a":{"predefined":"rpm"}}})",
            R"({"script":"m/a.luau","script_revision":"r","arguments":{"a":{"predefined":"rpm"},"b":1.0}})"),
        fails(R"({"script":"m/a.luau","script_revision":"r","arguments":null})",
              "data did not match any variant of untagged enum ChannelChoice"),
        fails("[]", "data did not match any variant of untagged enum ChannelChoice"),
    };
    return cases;
}

// The first case must stay first: it has no `id`, gets a random one, and so has no fixed written
// form. Two tests skip it by starting at `begin() + 1`. Empty `script_name` and `script` members
// are left out when written, while `arguments` is written even if empty. A missing `id` is filled
// in, but a null in its place in the positional form is an error, as is a missing `enabled` in
// either form.
const std::vector<RecordCase>& detector_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"enabled":true})", R"({"id":$1,"arguments":{},"enabled":true})",
              "a new identity is generated"),
        reads(R"({"id":$1,"script_name":"ev","arguments":{"x":{"Number":0}},"enabled":false})",
              R"({"id":$1,"script_name":"ev","arguments":{"x":{"Number":0}},"enabled":false})"),
        fails(R"([$1,null,{},null])", "invalid length 4, expected struct Saved with 5 elements"),
        fails(R"({"id":$1})", "missing field `enabled`"),
        reads(R"({"id":$1,"script_name":null,"arguments":{},"script":null,"enabled":true})",
              R"({"id":$1,"arguments":{},"enabled":true})"),
        fails(R"({"id":$1,"arguments":null,"enabled":true})", "invalid type: null, expected a map"),
        reads(
            R"({"id":$1,"arguments":{"threshold":{"Number":1},"channel":{"Number":2}},"enabled":true})",
            R"({"id":$1,"arguments":{"channel":{"Number":2},"threshold":{"Number":1}},"enabled":true})"),
        reads(R"([$1,null,{},null,true])", R"({"id":$1,"arguments":{},"enabled":true})",
              positional_form),
        fails(R"({"script_name":"ev"})", "missing field `enabled`"),
        fails(R"({"enabled":"yes"})", R"(invalid type: string "yes", expected a boolean)"),
        fails(R"({"arguments":[],"enabled":true})", "invalid type: sequence, expected a map"),
        fails(R"({"arguments":{"threshold":"Number"},"enabled":true})",
              "invalid type: unit variant, expected newtype variant"),
        fails(R"({"script_name":3,"enabled":true})",
              "invalid type: integer `3`, expected a string"),
        fails(R"([null,null,null,null,true])",
              "invalid type: null, expected a formatted UUID string"),
    };
    return cases;
}

// The value is either the name of a built-in aggregation or an object whose one member is
// `script`. Members left out get defaults, such as `value` for `unit`. A missing file name is
// written as null, whereas missing `channels`, `modules` and `settings` are not written at all.
// The positional form needs all nine elements. An unknown name is answered with the full list of
// names, so adding an aggregation changes that message.
const std::vector<RecordCase>& saved_aggregation_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"("mean")", R"("mean")"),
        reads(
            R"({"script":{"name":"A","source":"s"}})",
            R"({"script":{"name":"A","description":"","unit":"value","source":"s","file_name":null,"args":{}}})"),
        // Modules that name a main script but hold no source are no modules: left out whole.
        reads(
            R"({"script":{"name":"A","source":"s","modules":{"main":"a.luau","sources":{}}}})",
            R"({"script":{"name":"A","description":"","unit":"value","source":"s","file_name":null,"args":{}}})"),
        reads(
            R"({"script":["A","d","value*s","s","a.luau",{"k":4607182418800017408},{"c":{"Base":"Speed"}},{"sources":{"m":"x"}},{"w":{"value":1}}]})",
            R"({"script":{"name":"A","description":"d","unit":"value*s","source":"s","file_name":"a.luau","args":{"k":4607182418800017408},"channels":{"c":{"Base":"Speed"}},"modules":{"sources":{"m":"x"}},"settings":{"w":{"value":1.0}}}})",
            positional_form),
        fails(R"({"script":["A","d","value"]})",
              "invalid length 3, expected struct ScriptedAggregation with 9 elements"),
        fails(R"({"name":"A","source":"s"})", "unknown field `name`, expected `script`"),
        fails(R"({})", "missing field `script`"),
        fails("3",
              R"(invalid type: integer `3`, expected an aggregation name or {"script": {...}})"),
        fails(R"("avg")",
              "unknown variant `avg`, expected one of `current`, `first`, `last`, "
              "`change`, `mean`, `integral`, `median`, `min`, `max`"),
    };
    return cases;
}

// Both tables check an untagged enum, where the shape of the value alone selects the form.
TEST(ScriptChoiceRecords, ChoicesAreTriedFormByFormInOrder) {
    expect_record_cases<UntaggedEnum<ArgumentChoice>>(argument_cases());
    expect_record_cases<UntaggedEnum<ChannelChoice>>(channel_choice_cases());
}

TEST(ScriptChoiceRecords, DetectorsAndSavedAggregationsReadTheirForms) {
    // A detector without an identity gets a fresh one; the cases give it one
    // wherever the written form is compared.
    const auto fresh = read_value<Record<SavedDetector>>(parse_input(R"({"enabled":true})"));
    ASSERT_TRUE(fresh.has_value());
    // A generated identity must not be the nil UUID; its exact value cannot be predicted.
    EXPECT_FALSE(fresh->id.is_nil());
    expect_record_cases<Record<SavedDetector>>(
        {detector_cases().begin() + 1, detector_cases().end()});
    expect_record_cases<SavedAggregationKind>(saved_aggregation_cases());
    // Unlike a saved detector, a configuration may leave out `enabled`, which then counts as true.
    // The second case shows that the error inside the nested script record reaches the caller
    // unchanged.
    expect_record_cases<Record<DetectorConfiguration>>(
        {reads(
             R"({"script":{"script":"e.luau","script_revision":"r"}})",
             R"({"script":{"script":"e.luau","script_revision":"r","arguments":{}},"enabled":true})"),
         fails(R"({"script":{"script":"e.luau"}})", "missing field `script_revision`")});
}

// Missing optional members are written as null and `arguments` as an empty map, in declaration
// order whatever the order of the input. An unknown member is refused rather than skipped, and the
// message lists the four that are allowed.
TEST(ScriptChoiceRecords, ALibraryAggregationReadsOnlyItsFourMembers) {
    expect_record_cases<Record<ScriptAggregationSetting>>(
        {reads(R"({"script":"agg/max.luau"})",
               R"({"script":"agg/max.luau","script_revision":null,"arguments":{},"name":null})"),
         reads(R"({"name":null,"arguments":{"w":2},"script_revision":null,"script":"a.luau"})",
               R"({"script":"a.luau","script_revision":null,"arguments":{"w":2.0},"name":null})"),
         fails(R"({"script":"a.luau","label":"Peak"})",
               "unknown field `label`, expected one of `script`, `script_revision`, `arguments`, "
               "`name`"),
         fails(R"({"script":3})", "invalid type: integer `3`, expected a string"),
         fails(R"({"name":"Peak"})", "missing field `script`")});
    // A parsed tree cannot hold a member twice, so the repeat is read from text.
    const auto repeated =
        read_text_value<Record<ScriptAggregationSetting>>(R"({"script":"a.luau","script":"b"})");
    ASSERT_FALSE(repeated.has_value());
    // Only the start is compared, which leaves the text reader free to add to the message.
    EXPECT_TRUE(repeated.error().starts_with("duplicate field `script`")) << repeated.error();
}

// A detector as older pages saved it: its script inline, no library script named.
constexpr const char* braking_source = R"luau(
return { name = "Late braking", kind = "events", description = "brakes after the marker",
    inputs = { { name = "threshold", kind = "number", default = 1 } },
    on_sample = function(state, sample, emit) end }
)luau";

// Builds the old form of a saved detector: `script` is inline, and `script_name` and `arguments`
// are absent from the record itself. The script is called `stale name` although `braking_source`
// declares `Late braking`, so a test can tell from the name whether the declaration was read
// again. `enabled` is false so that a reader that merely assumed true would be noticed. Without a
// file name the script has none, and no script name can be derived from it.
Json inline_detector(const char* source, std::optional<std::string> file_name) {
    ts::ScriptedMathChannel script;
    script.name = std::make_shared<const std::string>("stale name");
    script.source = std::make_shared<const std::string>(source);
    if (file_name)
        script.file_name = std::make_shared<const std::string>(std::move(*file_name));
    ts::ScriptArgs args;
    args["threshold"] = {2.5};
    script.args = std::make_shared<const ts::ScriptArgs>(std::move(args));
    Json record = Json::object();
    record["id"] = "00000000-0000-4000-8000-000000000001";
    record["script"] = write_value<channels::ScriptedMathChannel>(script);
    record["enabled"] = false;
    return record;
}

// Collects the names alone, in the order of the map. Tests that use it therefore say nothing about
// the bound values.
std::vector<std::string> argument_names(const ts::ScriptArgs& args) {
    std::vector<std::string> names;
    for (const auto& [name, binding] : args) {
        names.push_back(name);
    }
    return names;
}

// The script name comes from the inline script's file name and the arguments from the script's own
// bindings, while `id` and `enabled` are kept as saved.
TEST(ScriptChoiceRecords, AnInlineScriptDetectorIsConvertedToItsLibraryScript) {
    const Json old = inline_detector(braking_source, "events/braking.luau");
    for (const bool from_text : {false, true}) {
        SCOPED_TRACE(from_text ? "from text" : "from a parsed value");
        const auto read = from_text ? read_text_value<Record<SavedDetector>>(written_text(old))
                                    : read_value<Record<SavedDetector>>(Json(old));
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(read->id.to_string(), "00000000-0000-4000-8000-000000000001");
        EXPECT_FALSE(read->enabled);
        // The record held no `script_name`; this is the file name of the inline script.
        EXPECT_EQ(read->script_name, "events/braking.luau");
        EXPECT_EQ(argument_names(read->arguments), std::vector<std::string>{"threshold"});
        ASSERT_TRUE(read->script.has_value());
        // The declaration is read again from the source; the arguments stay.
        EXPECT_EQ(*read->script->name, "Late braking");
        EXPECT_EQ(*read->script->description, "brakes after the marker");
        EXPECT_EQ(read->script->file_name_text(), "events/braking.luau");
        EXPECT_EQ(argument_names(*read->script->args), std::vector<std::string>{"threshold"});
        // Written back, it names its script and reads unchanged.
        const Json written = write_value<Record<SavedDetector>>(*read);
        const auto again = read_value<Record<SavedDetector>>(Json(written));
        ASSERT_TRUE(again.has_value()) << again.error();
        // Conversion must settle after one pass. The second read meets a record that already names
        // its script and must leave it alone, so writing it again gives the same JSON.
        EXPECT_EQ(write_value<Record<SavedDetector>>(*again), written);
    }
}

// Bindings of the inline script are used only when the record has no `arguments` member. An empty
// map counts as given and stays empty, and a map with `gain` replaces `threshold` instead of being
// merged with it.
TEST(ScriptChoiceRecords, AnInlineScriptDetectorKeepsTheArgumentsItsRecordGives) {
    struct Case {
        const char* name;
        std::optional<Json> arguments;  // nothing: the member is absent
        std::optional<std::string> file_name;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"an empty map given", Json::object(), "b.luau", {}},
        {"a map of its own", Json{{"gain", {{"Number", 0}}}}, "b.luau", {"gain"}},
        {"absent, without a file name", std::nullopt, std::nullopt, {"threshold"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json record = inline_detector(braking_source, c.file_name);
        // The member is added only if the case has one, because absent and empty must remain two
        // different inputs.
        if (c.arguments) {
            record["arguments"] = *c.arguments;
        }
        for (const bool from_text : {false, true}) {
            const auto read = from_text
                                  ? read_text_value<Record<SavedDetector>>(written_text(record))
                                  : read_value<Record<SavedDetector>>(Json(record));
            ASSERT_TRUE(read.has_value()) << read.error();
            EXPECT_EQ(argument_names(read->arguments), c.expected) << from_text;
            // Both sides are optional, so the case without a file name expects a script name that
            // is absent, not an empty text.
            EXPECT_EQ(read->script_name, c.file_name) << from_text;
        }
    }
    // Only an object gives arguments: null is no way of leaving them out.
    Json null_arguments = inline_detector(braking_source, "b.luau");
    null_arguments["arguments"] = nullptr;
    // Null is neither taken as an absent member nor replaced by the script's bindings; it fails
    // like any other value that is not a map.
    const auto refused = read_value<Record<SavedDetector>>(Json(null_arguments));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "invalid type: null, expected a map");
    // The positional form carries its arguments by place.
    const Json old = inline_detector(braking_source, "b.luau");
    const auto positional = read_value<Record<SavedDetector>>(
        Json::array({old["id"], nullptr, Json::object(), old["script"], true}));
    ASSERT_TRUE(positional.has_value()) << positional.error();
    // The third element is an empty map and counts as given, so `threshold` is not taken over from
    // the script.
    EXPECT_TRUE(positional->arguments.empty());
    // The null in second place does not prevent the script name from being filled in from the file
    // name.
    EXPECT_EQ(positional->script_name, "b.luau");
}

// A detector with its own `script_name` is not converted at all: the name stays although the
// inline script has another file name, the missing arguments stay empty, and the script keeps its
// stale name.
TEST(ScriptChoiceRecords, ADetectorNamingItsScriptOrWithAnUnreadableOneIsTakenAsItIs) {
    Json named = inline_detector(braking_source, "events/braking.luau");
    named["script_name"] = "events/other.luau";
    const auto as_named = read_value<Record<SavedDetector>>(Json(named));
    ASSERT_TRUE(as_named.has_value()) << as_named.error();
    EXPECT_EQ(as_named->script_name, "events/other.luau");
    EXPECT_TRUE(as_named->arguments.empty());
    EXPECT_EQ(*as_named->script->name, "stale name");

    // A source whose declaration cannot be read keeps the script as saved.
    const auto unreadable = read_value<Record<SavedDetector>>(
        inline_detector("return { kind = ", "events/broken.luau"));
    // A declaration that cannot be read does not make the detector unreadable. Script name and
    // arguments are still filled in, as neither depends on the source; name and source stay as
    // they were saved.
    ASSERT_TRUE(unreadable.has_value()) << unreadable.error();
    EXPECT_EQ(unreadable->script_name, "events/broken.luau");
    EXPECT_EQ(argument_names(unreadable->arguments), std::vector<std::string>{"threshold"});
    EXPECT_EQ(*unreadable->script->name, "stale name");
    EXPECT_EQ(*unreadable->script->source, "return { kind = ");
}

// The same configuration is turned into a detector twice, since one result could not show that
// each call makes a new identity.
TEST(ScriptChoiceRecords, EachDetectorMadeOfAScriptIsNewAndEnabledWithTheScriptsBindings) {
    ts::ScriptedMathChannel script;
    script.source = std::make_shared<const std::string>(braking_source);
    script.args = std::make_shared<const ts::ScriptArgs>(ts::ScriptArgs{{"threshold", {2.5}}});
    const SavedDetector first =
        saved_detector_from_configuration({.script_name = "events/braking.luau", .script = script});
    const SavedDetector second =
        saved_detector_from_configuration({.script_name = "events/braking.luau", .script = script});
    EXPECT_NE(first.id, second.id);
    // In the text form of a UUID the character at index 14 is the first of the third group and
    // gives the version; 4 is the random one.
    EXPECT_EQ(first.id.to_string()[14], '4');
    for (const SavedDetector& made : {first, second}) {
        EXPECT_TRUE(made.enabled);
        EXPECT_EQ(made.script_name, "events/braking.luau");
        // The configuration gives no arguments of its own, so these are the script's bindings,
        // carried over to the detector.
        EXPECT_EQ(argument_names(made.arguments), std::vector<std::string>{"threshold"});
        ASSERT_TRUE(made.script.has_value());
        EXPECT_EQ(*made.script->source, braking_source);
    }
    // An empty configuration still gives an enabled detector, with no script name and no
    // arguments.
    const SavedDetector bare = saved_detector_from_configuration({});
    EXPECT_FALSE(bare.script_name.has_value());
    EXPECT_TRUE(bare.arguments.empty());
    EXPECT_TRUE(bare.enabled);
}

// Each list has its bad record between two good ones, so the test would notice a reader that
// skipped it or returned the records before it.
TEST(ScriptChoiceRecords, AListOfDetectorsIsRefusedWholeAtItsFirstBadRecord) {
    Json missing = inline_detector(braking_source, "b.luau");
    missing.erase("enabled");
    Json bad_id = inline_detector(braking_source, "b.luau");
    bad_id["id"] = "not-a-uuid";
    const Json good = inline_detector(braking_source, "b.luau");
    using Detectors = kinds::List<Record<SavedDetector>>;
    // The first message is made a `std::string` explicitly because both pairs must have the same
    // type for the braced list to compile. The second takes its wording from `parse_uuid_text`, so
    // it follows that function if its messages change.
    for (const auto& [second, message] :
         {std::pair{missing, std::string("missing field `enabled`")},
          std::pair{bad_id, "UUID parsing failed: " + parse_uuid_text("not-a-uuid").error()}}) {
        const Json list = Json::array({good, second, good});
        for (const bool from_text : {false, true}) {
            const auto read = from_text ? read_text_value<Detectors>(written_text(list))
                                        : read_value<Detectors>(Json(list));
            ASSERT_FALSE(read.has_value()) << from_text;
            EXPECT_TRUE(read.error().starts_with(message)) << read.error();
        }
    }
}

// The detector table is again used without its first case, as in the reading test above.
TEST(ScriptChoiceRecords, SchemasAgreeWithTheReaders) {
    expect_schema_verdicts(
        {probe<UntaggedEnum<ArgumentChoice>>(argument_cases(), false),
         probe<UntaggedEnum<ChannelChoice>>(channel_choice_cases(), false),
         probe<Record<SavedDetector>>({detector_cases().begin() + 1, detector_cases().end()}),
         probe<SavedAggregationKind>(saved_aggregation_cases())});
}

}  // namespace
}  // namespace kelvanor::application::records::script_settings
