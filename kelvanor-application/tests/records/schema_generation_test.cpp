/*
 * Pins the JSON Schema text generated for built-in kinds, records and enums, then checks that the
 * schemas accept the same inputs as the record readers. Most expectations compare written text, so
 * the order of keywords counts as well as their values. The last test sends whole documents with
 * their probe values to the external validator and compares its verdicts with those of
 * `read_value`. The fixture records supply the types, save for three local ones that provoke a
 * clash of schema names.
 */
#include <gtest/gtest.h>

#include "records/rules_fixture.hpp"
#include "records/schema_check.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application {
namespace {

using namespace rules_fixture;
using telemetry::json::write_json;

// Text that does not parse is recorded as a failure and gives a null value, so the calling test
// goes on and may report a second mismatch that follows from the first.
Json parse(std::string_view text) {
    auto value = telemetry::json::read_json(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value ? *value : Json();
}

// Each call makes its own generator, so no definition or name reached by one kind can affect the
// text of the next. What comes back is the subschema alone: for an enum such as `Mode` that is a
// `$ref`, without the definition it points to.
template <typename K>
std::string subschema_text() {
    SchemaGenerator generator;
    return write_json(generator.request_subschema(K::schema_type()));
}

using ThreeFloatsKind = kinds::FixedArray<kinds::F32, 3>;
using DoublePairKind = kinds::Pair<kinds::F64, kinds::F64>;

// Forms with a single `type` become nullable by turning it into a list, so U64 gives
// `["integer","null"]` and keeps its format and minimum. A reference has no `type` to extend and
// is wrapped in `anyOf` instead. AnyValue is `true`, which already admits null, so its optional
// form is the same text.
TEST(SchemaGenerationTest, BuiltInFormsAreWrittenInPlaceMemberForMember) {
    struct Case {
        std::string got;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {subschema_text<kinds::F32>(), R"({"type":"number","format":"float"})"},
        {subschema_text<kinds::F64>(), R"({"type":"number","format":"double"})"},
        {subschema_text<kinds::I64>(), R"({"type":"integer","format":"int64"})"},
        {subschema_text<kinds::U32>(), R"({"type":"integer","format":"uint32","minimum":0})"},
        {subschema_text<kinds::U64>(), R"({"type":"integer","format":"uint64","minimum":0})"},
        {subschema_text<kinds::Usize>(), R"({"type":"integer","format":"uint","minimum":0})"},
        {subschema_text<kinds::Bool>(), R"({"type":"boolean"})"},
        {subschema_text<kinds::Text>(), R"({"type":"string"})"},
        {subschema_text<kinds::UuidText>(), R"({"type":"string","format":"uuid"})"},
        {subschema_text<kinds::AnyValue>(), "true"},
        {subschema_text<kinds::Optional<kinds::AnyValue>>(), "true"},
        {subschema_text<kinds::Optional<kinds::U64>>(),
         R"({"type":["integer","null"],"format":"uint64","minimum":0})"},
        {subschema_text<kinds::Optional<kinds::List<kinds::Text>>>(),
         R"({"type":["array","null"],"items":{"type":"string"}})"},
        {subschema_text<kinds::Optional<kinds::UuidText>>(),
         R"({"type":["string","null"],"format":"uuid"})"},
        {subschema_text<kinds::Optional<UnitEnum<Mode>>>(),
         R"({"anyOf":[{"$ref":"#/$defs/Mode"},{"type":"null"}]})"},
        {subschema_text<ThreeFloatsKind>(),
         R"({"type":"array","items":{"type":"number","format":"float"},"minItems":3,"maxItems":3})"},
        {subschema_text<DoublePairKind>(),
         R"({"type":"array","prefixItems":[{"type":"number","format":"double"},)"
         R"({"type":"number","format":"double"}],"minItems":2,"maxItems":2})"},
        {subschema_text<kinds::Map<kinds::F64>>(),
         R"({"type":"object","additionalProperties":{"type":"number","format":"double"}})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.expected);
    }
    using DoublePair = kinds::Pair<kinds::F64, kinds::F64>;
    using ThreeFloats = kinds::FixedArray<kinds::F32, 3>;
    // These names are put together from the schema names of the parts, so they use `double` and
    // `float` rather than the names of the kinds.
    EXPECT_EQ(DoublePair::schema_type().schema_name, "Tuple_of_double_and_double");
    EXPECT_EQ(ThreeFloats::schema_type().schema_name, "Array_size_3_of_float");
    EXPECT_EQ(kinds::Optional<kinds::Text>::schema_type().schema_name, "Nullable_string");
}

// Each line is one rule of `make_nullable`: `false` accepts nothing, so only null remains; a type
// that already admits null gains no second one; a type list is extended in place; a schema built
// on `oneOf` is wrapped in `anyOf`.
TEST(SchemaGenerationTest, NullableFormsFollowTheSchemaTheyWrap) {
    EXPECT_EQ(make_nullable(Json(false)), parse(R"({"type":"null"})"));
    EXPECT_EQ(make_nullable(parse(R"({"type":"null"})")), parse(R"({"type":"null"})"));
    EXPECT_EQ(write_json(make_nullable(parse(R"({"type":["a","null"]})"))),
              R"({"type":["a","null"]})");
    EXPECT_EQ(write_json(make_nullable(parse(R"({"type":["a"]})"))), R"({"type":["a","null"]})");
    EXPECT_EQ(write_json(make_nullable(parse(R"({"oneOf":[]})"))),
              R"({"anyOf":[{"oneOf":[]},{"type":"null"}]})");
    // Without a `type` or a choice, the schema sets no limit on the type and null already passes,
    // so it is returned as it was.
    EXPECT_EQ(write_json(make_nullable(parse(R"({"description":"x"})"))), R"({"description":"x"})");
}

// Two escapings are combined, since the name is a JSON Pointer token inside a URI fragment. In
// `a/b~c d` the slash becomes `~1`, the tilde `~0` and the space `%20`. The last line lists
// punctuation that a fragment may hold as it is, so none of it may be percent-encoded.
TEST(SchemaGenerationTest, ReferenceNamesAreEscaped) {
    EXPECT_EQ(encode_reference_name("Tab_2"), "Tab_2");
    EXPECT_EQ(encode_reference_name("a/b~c d"), "a~1b~0c%20d");
    EXPECT_EQ(encode_reference_name("x!$&'()*+,-.:;=?@"), "x!$&'()*+,-.:;=?@");
}

// `required` leaves out `snapshot`, which is optional, and `tags`, `flag` and `mode`, which show a
// default. The initializers of `offset`, `small` and `gain` in the struct do not make them
// optional: those three stay required and show no default.
TEST(SchemaGenerationTest, RecordDocumentListsFieldsDefaultsAndRequiredMembers) {
    // The keywords in their published order: `$schema`, `title`, `description`, `type`,
    // `format`, `properties`, the others as generated, `$defs` last; nested schemas likewise.
    EXPECT_EQ(write_json(root_schema_document<Record<Sample>>()),
              R"({"$schema":"https://json-schema.org/draft/2020-12/schema","title":"Sample",)"
              R"("type":"object","properties":{)"
              R"("source":{"type":"string","format":"uuid"},)"
              R"("snapshot":{"type":["string","null"],"format":"uuid"},)"
              R"("offset":{"type":"integer","format":"uint","minimum":0},)"
              R"("small":{"type":"integer","format":"uint8","minimum":0},)"
              R"("gain":{"description":"Gain factor","type":"number","format":"float"},)"
              R"("tags":{"type":"array","items":{"type":"string"},"default":["all"]},)"
              R"("flag":{"type":"boolean","default":true},)"
              R"("mode":{"$ref":"#/$defs/Mode","default":"time"}},)"
              R"("additionalProperties":false,"required":["source","offset","small","gain"],)"
              R"("$defs":{"Mode":{"type":"string","enum":["time","distance","track_distance"]}}})");
}

// The root type is never filed under `$defs`, so the children of a Tree refer to `#`. `Argument`
// is filed there once, while the record among its alternatives is written in place and gets no
// definition of its own.
TEST(SchemaGenerationTest, DocumentRootRefersToItselfAndFilesOtherNamedTypesOnce) {
    const Json document = root_schema_document<Record<Tree>>();
    EXPECT_EQ(document["properties"]["children"]["items"], parse(R"({"$ref":"#"})"));
    EXPECT_EQ(document["properties"]["extra"], parse(R"({"default":null})"));
    ASSERT_TRUE(document.contains("$defs"));
    EXPECT_FALSE(document["$defs"].contains("Tree"));
    EXPECT_EQ(
        write_json(document["$defs"]),
        R"({"Argument":{"anyOf":[{"type":"number","format":"double"},{"type":"string"},)"
        R"({"type":"object","properties":)"
        R"({"named":{"type":"string"}},"additionalProperties":false,"required":["named"]}]}})");
    // A record without fields has neither `properties` nor `required`, yet still refuses unknown
    // members.
    EXPECT_EQ(write_json(root_schema_document<Record<Nothing>>()),
              R"({"$schema":"https://json-schema.org/draft/2020-12/schema","title":"Nothing",)"
              R"("type":"object","additionalProperties":false})");
    EXPECT_EQ(write_json(root_schema_document<kinds::AnyValue>()),
              R"({"$schema":"https://json-schema.org/draft/2020-12/schema","title":"AnyValue"})");
}

// The tag comes last in `properties` but first in `required`. For `move` the list is `operation`,
// `by`: `mode` has a default and stays out. The alternative without data has its own keyword
// order, with `required` ahead of `additionalProperties`, and the text comparison holds that too.
TEST(SchemaGenerationTest, InternallyTaggedEnumPutsTheTagFirstInRequired) {
    EXPECT_EQ(write_json(root_schema_document<TaggedEnum<Action>>()["oneOf"]),
              R"([{"type":"object","properties":{)"
              R"("target":{"type":"string","format":"uuid"},"name":{"type":"string"},)"
              R"("operation":{"type":"string","const":"rename"}},"additionalProperties":false,)"
              R"("required":["operation","target","name"]},)"
              R"({"type":"object","properties":{)"
              R"("by":{"type":"integer","format":"uint64","minimum":0},)"
              R"("mode":{"$ref":"#/$defs/Mode","default":"time"},)"
              R"("operation":{"type":"string","const":"move"}},"additionalProperties":false,)"
              R"("required":["operation","by"]},)"
              R"({"description":"Start again","type":"object",)"
              R"("properties":{"operation":{"type":"string","const":"reset"}},)"
              R"("required":["operation"],"additionalProperties":false}])");
}

// Shares the schema name `Tab` with the next type and differs in `identity`, so the generator must
// tell the two apart by identity and not by name.
struct TabA {
    static const RecordSpec<TabA>& spec() {
        static const auto spec = declare_record<TabA>({.name = "Tab", .identity = "a::Tab"}, {});
        return spec;
    }
};
struct TabB {
    static const RecordSpec<TabB>& spec() {
        static const auto spec = declare_record<TabB>({.name = "Tab", .identity = "b::Tab"}, {});
        return spec;
    }
};
// The third field repeats the type of the first, to show that a type met again gets the name it
// already has instead of a new number.
struct BothTabs {
    TabA first;
    TabB second;
    TabA again;
    static const RecordSpec<BothTabs>& spec() {
        static const auto spec =
            declare_record<BothTabs>({.name = "BothTabs", .identity = "BothTabs"},
                                     {field<&BothTabs::first, Record<TabA>>("first"),
                                      field<&BothTabs::second, Record<TabB>>("second"),
                                      field<&BothTabs::again, Record<TabA>>("again")});
        return spec;
    }
};

// Fields are reached in declaration order: `first` takes `Tab`, `second` finds that name in use
// and becomes `Tab2`, and `again` goes back to `Tab`. Three fields therefore leave two
// definitions.
TEST(SchemaGenerationTest, TypesSharingASchemaNameAreNumberedInFirstReachedOrder) {
    const Json document = root_schema_document<Record<BothTabs>>();
    EXPECT_EQ(document["properties"]["first"], parse(R"({"$ref":"#/$defs/Tab"})"));
    EXPECT_EQ(document["properties"]["second"], parse(R"({"$ref":"#/$defs/Tab2"})"));
    EXPECT_EQ(document["properties"]["again"], parse(R"({"$ref":"#/$defs/Tab"})"));
    EXPECT_EQ(document["$defs"].size(), 2u);
    // A second document starts its names afresh.
    EXPECT_EQ(root_schema_document<Record<TabB>>()["title"], "Tab");
    EXPECT_FALSE(root_schema_document<Record<TabB>>().contains("$defs"));
}

// No expected verdict is written down here: schema and reader are each asked about the same values
// and must agree. A change that loosens or tightens both alike passes this test, so exact rules
// belong in the tests above.
TEST(SchemaGenerationTest, ValidatorAcceptsTheDocumentsAndAgreesWithTheReaders) {
    struct Probe {
        Json document;
        std::vector<Json> values;
        std::vector<bool> reader_accepts;
    };
    // The `type_identity` argument carries no data; it lets the lambda deduce which kind to use.
    // The reader is given a copy of each parsed value, because the original is still needed for
    // the validator.
    auto probe = [](auto kind_tag, std::vector<std::string> texts) {
        using K = typename decltype(kind_tag)::type;
        Probe p{root_schema_document<K>(), {}, {}};
        for (const auto& text : texts) {
            p.values.push_back(parse(text));
            p.reader_accepts.push_back(read_value<K>(Json(p.values.back())).has_value());
        }
        return p;
    };
    const std::string id = "\"6f1c2a4e-8b3d-4f5a-9c7e-1d2b3c4d5e6f\"";
    // The inputs go past the edges of the rules: an unknown member, a negative or fractional
    // `offset`, an unlisted `mode`, a missing field, an unknown or absent tag, a pair of three.
    // `Published` also gets an unknown member, which its reader skips, so its schema must let it
    // through.
    std::vector<Probe> probes = {
        probe(std::type_identity<Record<Sample>>{},
              {"{\"source\":" + id + ",\"offset\":1,\"small\":2,\"gain\":0.5}",
               "{\"source\":" + id + ",\"offset\":1,\"small\":2,\"gain\":0.5,\"x\":1}",
               "{\"source\":" + id + ",\"offset\":-1,\"small\":2,\"gain\":0.5}",
               "{\"source\":" + id + ",\"offset\":1.5,\"small\":2,\"gain\":0.5}",
               "{\"source\":" + id + ",\"offset\":1,\"small\":2,\"gain\":0.5,\"mode\":\"lap\"}",
               "{\"source\":" + id + ",\"small\":2,\"gain\":0.5}"}),
        probe(std::type_identity<TaggedEnum<Action>>{},
              {R"({"operation":"move","by":1})", R"({"operation":"reset"})",
               R"({"operation":"move"})", R"({"operation":"jump"})", R"({"by":1})"}),
        probe(std::type_identity<Record<Tree>>{},
              {R"({"range":null})", R"({"range":[1,2],"children":[{"range":null}]})",
               R"({"range":[1,2,3]})", R"({"range":null,"arguments":{"a":{"named":"x"}}})",
               R"({"range":null,"arguments":{"a":[1]}})"}),
        probe(std::type_identity<Record<Published>>{}, {R"({"revision":1,"more":2})", "{}"}),
    };
    std::vector<testing::SchemaCase> cases;
    for (const auto& p : probes) {
        cases.push_back({p.document, p.values});
    }
    const auto verdicts = testing::check_with_validator(cases);
    // This and the size check inside the loop must stop the test, since the indexing below would
    // otherwise run past the end when the validator returned too little.
    ASSERT_EQ(verdicts.size(), probes.size());
    for (std::size_t i = 0; i < probes.size(); ++i) {
        EXPECT_TRUE(verdicts[i].schema_valid) << verdicts[i].errors;
        ASSERT_EQ(verdicts[i].accepted.size(), probes[i].values.size());
        for (std::size_t v = 0; v < probes[i].values.size(); ++v) {
            EXPECT_EQ(verdicts[i].accepted[v], probes[i].reader_accepts[v])
                << write_json(probes[i].values[v]);
        }
    }
}

}  // namespace
}  // namespace kelvanor::application
