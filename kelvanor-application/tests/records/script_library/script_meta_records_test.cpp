/*
 * Checks how script declarations, registry entries and preview controls are read and written back,
 * using tables that pair an input text with its written form or its error message. The tables are
 * functions because the reading tests and the schema test at the end share most of them. The
 * written forms show the filled-in defaults and the fixed order of members, so a changed default
 * or a reordered field shows up here.
 */
#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/script_library/script_meta_records.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records::script_library {
namespace {

using namespace kelvanor::application::testing;

// The members of the chosen kind lie beside `name` and `description` instead of in an object of
// their own. Whole numbers are written back as floating point, 100 as `100.0`, and the unknown
// member `note` is dropped. A number input writes `unit`, `canonical_unit`, `setting` and
// `required` when they are given, whereas a channel input writes its empty members as null. The
// tag may also be an index: here 1 means `number`, as `channel` is listed first. The array form is
// refused for this type.
const std::vector<RecordCase>& input_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"name":"limit","kind":"number","default":100})",
            R"({"name":"limit","description":null,"kind":"number","default":100.0,"min":null,"max":null})"),
        reads(
            R"({"kind":"number","name":"fuel","default":2,"unit":"l","canonical_unit":"Volume","setting":"Fuel","required":true,"note":1})",
            R"({"name":"fuel","description":null,"kind":"number","default":2.0,"min":null,"max":null,"unit":"l","canonical_unit":"Volume","setting":"Fuel","required":true})"),
        reads(
            R"({"name":"speed","description":"car speed","kind":"channel"})",
            R"({"name":"speed","description":"car speed","kind":"channel","unit":null,"canonical_unit":null,"default":null,"optional":false})"),
        reads(
            R"({"name":"s","kind":"channel","default":{"predefined":"speed"},"optional":true})",
            R"({"name":"s","description":null,"kind":"channel","unit":null,"canonical_unit":null,"default":{"predefined":"speed"},"optional":true})"),
        reads(
            R"({"name":"s","kind":"channel","default":{"channel":"Speed"}})",
            R"({"name":"s","description":null,"kind":"channel","unit":null,"canonical_unit":null,"default":{"channel":"Speed","system":null},"optional":false})"),
        fails(R"({"name":"s","kind":"channel","default":{"channel":"Speed","predefined":"speed"}})",
              "data did not match any variant of untagged enum ChannelDefault"),
        reads(
            R"({"name":"n","kind":1,"default":2})",
            R"({"name":"n","description":null,"kind":"number","default":2.0,"min":null,"max":null})",
            "the schema lists the tag's names only"),
        fails(R"({"name":"n","kind":2,"default":2})",
              "invalid value: integer `2`, expected variant index 0 <= i < 2"),
        fails(R"({"name":"n","kind":-1,"default":2})",
              "invalid type: integer `-1`, expected variant identifier"),
        fails(R"({"name":"n","kind":1.0,"default":2})",
              "invalid type: floating point `1.0`, expected variant identifier"),
        fails(R"({"name":"s","kind":"Number","default":1})",
              "unknown variant `Number`, expected `channel` or `number`"),
        fails(R"({"name":"s","kind":"number"})", "missing field `default`"),
        fails(R"({"name":"s"})", "missing field `kind`"),
        fails(R"({"kind":"channel"})", "missing field `name`"),
        fails(R"(["s",null,"channel"])", "invalid type: sequence, expected struct ScriptInputDecl"),
    };
    return cases;
}

// Besides the object form the record can be read from an array that holds its members by position,
// with `kind` first; it is written back as an object either way. The nested input declarations get
// their own defaults in the process. An array that is too short is refused with the length found
// and the length expected.
const std::vector<RecordCase>& meta_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"name":"Brake bias","description":"","unit":"%","canonical_unit":"Percentage","inputs":[]})",
            R"({"kind":"math","name":"Brake bias","description":"","unit":"%","canonical_unit":"Percentage","inputs":[]})"),
        reads(
            R"(["events","Lockups","d","","None",[{"name":"b","kind":"channel"}]])",
            R"({"kind":"events","name":"Lockups","description":"d","unit":"","canonical_unit":"None","inputs":[{"name":"b","description":null,"kind":"channel","unit":null,"canonical_unit":null,"default":null,"optional":false}]})",
            positional_form),
        fails(R"(["math"])", "invalid length 1, expected struct ScriptMeta with 6 elements"),
        fails(
            R"({"kind":"lap","name":"a","description":"","unit":"","canonical_unit":"None","inputs":[]})",
            "unknown variant `lap`, expected one of `math`, `events`, `aggregation`"),
    };
    return cases;
}

// Only `file_name` and `source` are given in the first case; the rest is filled in, with `math` as
// the kind and false for both flags. Those defaults do not help the positional form, which must
// hold all seven elements.
const std::vector<RecordCase>& definition_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"file_name":"math/a.luau","source":"return {}"})",
            R"({"file_name":"math/a.luau","source":"return {}","meta":null,"kind":"math","error":null,"read_failed":false,"module":false})"),
        reads(
            R"(["lib/u.luau","return 1",null,"math",null,false,true])",
            R"({"file_name":"lib/u.luau","source":"return 1","meta":null,"kind":"math","error":null,"read_failed":false,"module":true})"),
        fails(R"(["lib/u.luau","return 1"])",
              "invalid length 2, expected struct PersistedMathChannelDefinition with 7 elements"),
        fails(R"({"file_name":"a.luau"})", "missing field `source`"),
    };
    return cases;
}

// The alternatives stand in the opposite order to those of the declared inputs: index 0 is
// `number` here, and the error text names `number` first. Reordering them would change what a
// stored index means. A binding is kept as it was read, so within it 1 stays `1` and 1.0 stays
// `1.0`, unlike `default`, which is always written as floating point. `choices_truncated` has no
// default and must be present.
const std::vector<RecordCase>& control_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"name":"gain","kind":"number","default":1})",
            R"({"name":"gain","description":null,"kind":"number","default":1.0,"min":null,"max":null,"canonical_unit":null})"),
        reads(
            R"({"name":"s","kind":"channel","optional":false,"choices":[{"binding":{"recorded":{"system":"ibt","n":1,"x":1.0}},"label":"Speed"}],"choices_truncated":true})",
            R"({"name":"s","description":null,"kind":"channel","unit":null,"optional":false,"automatic":null,"choices":[{"binding":{"recorded":{"system":"ibt","n":1,"x":1.0}},"label":"Speed"}],"choices_truncated":true})"),
        fails(R"({"name":"s","kind":"channel","optional":false,"choices":[]})",
              "missing field `choices_truncated`"),
        reads(
            R"({"name":"g","kind":0,"default":1})",
            R"({"name":"g","description":null,"kind":"number","default":1.0,"min":null,"max":null,"canonical_unit":null})",
            "the schema lists the tag's names only"),
        fails(R"({"name":"g","kind":-1,"default":1})",
              "invalid type: integer `-1`, expected variant identifier"),
        fails(R"({"name":"s","kind":"Channel"})",
              "unknown variant `Channel`, expected `number` or `channel`"),
        fails(R"(["s"])", "invalid type: sequence, expected struct InputControl"),
    };
    return cases;
}

// These cases are read and written here but are not part of the schema comparison at the end.
TEST(ScriptMetaRecords, PreviewInputsKeepTheirChoicesBindingsAsRead) {
    expect_record_cases<InputControlKind>(control_cases());
}

// A copied control must refer to the same list of choices as the control it came from, not to a
// second one. The size and label are checked through the copy, to show that the shared list is the
// one that was read.
TEST(ScriptMetaRecords, CopiesOfAChannelControlShareItsChoices) {
    auto read = read_value<InputControlKind>(Json::parse(
        R"({"name":"s","kind":"channel","optional":false,"choices":[{"binding":null,"label":"A"}],"choices_truncated":false})"));
    // The accesses below dereference the result, so the test has to stop here if the read failed.
    ASSERT_TRUE(read);
    const InputControl copy = *read;
    const auto& channel = std::get<ChannelControl>(copy.kind.value);
    EXPECT_EQ(channel.choices, std::get<ChannelControl>(read->kind.value).choices);
    ASSERT_EQ(channel.choices->size(), 1u);
    EXPECT_EQ(channel.choices->front().label, "A");
}

TEST(ScriptMetaRecords, DeclaredInputsHoldTheirKindsKeysBesideTheirOwn) {
    expect_record_cases<ScriptInputDeclKind>(input_cases());
}

// The list of definitions is covered by its two outer forms alone, an empty list and a map in its
// place, as the cases before it already cover the elements.
TEST(ScriptMetaRecords, DeclarationsAndRegistryEntriesReadWithTheirDefaults) {
    expect_record_cases<Record<ScriptMeta>>(meta_cases());
    expect_record_cases<Record<PersistedMathChannelDefinition>>(definition_cases());
    expect_record_cases<MathChannelDefinitions>(
        {reads("[]", "[]"), fails("{}", "invalid type: map, expected a sequence")});
}

// The same tables are put to the schemas. An integer tag is read although the schema lists the
// names alone, which is why those cases carry a note saying so; a new case that the reader takes
// and the schema does not needs a note as well.
TEST(ScriptMetaRecords, SchemasAgreeWithTheReaders) {
    expect_schema_verdicts({
        probe<ScriptInputDeclKind>(input_cases()),
        probe<Record<ScriptMeta>>(meta_cases()),
        probe<Record<PersistedMathChannelDefinition>>(definition_cases()),
    });
}

}  // namespace
}  // namespace kelvanor::application::records::script_library
