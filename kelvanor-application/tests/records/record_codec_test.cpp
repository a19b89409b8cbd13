// Decoding consumes the value it is given: the texts, free values and elements of the value
// move into the record, so the record holds the very buffers the value held.

#include "kelvanor-application/records/record_codec.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "kelvanor-application/records/cloud_catalog/cloud_catalog_records.hpp"
#include "records/rules_fixture.hpp"

namespace kelvanor::application {
namespace {

namespace fixture = rules_fixture;

// Longer than any short-string buffer, so that a copy would need a buffer of its own.
std::string long_text(char letter) {
    return std::string(200, letter);
}

const char* buffer_at(const Json& value, const char* pointer) {
    return value.at(Json::json_pointer(pointer)).get_ref<const std::string&>().data();
}

TEST(RecordCodec, AnArgumentRecordTakesTheTextsOutOfItsArguments) {
    Json arguments = {{"resource", "outings"},
                      {"id", long_text('i')},
                      {"artifact_id", long_text('a')},
                      {"destination", long_text('d')}};
    const char* id = buffer_at(arguments, "/id");
    const char* destination = buffer_at(arguments, "/destination");
    auto download =
        decode_operation_arguments<Record<records::cloud_catalog::Download>>(std::move(arguments));
    ASSERT_TRUE(download) << download.error().message;
    EXPECT_EQ(download->resource, records::cloud_catalog::Resource::outings);
    EXPECT_EQ(download->id, long_text('i'));
    EXPECT_EQ(download->artifact_id, long_text('a'));
    EXPECT_EQ(download->destination, long_text('d'));
    EXPECT_EQ(download->id.data(), id);
    EXPECT_EQ(download->destination.data(), destination);
}

// Each nested form moves what it holds: list elements, a free value, map values, the text
// variant of an untagged enum, the fields of a tagged enum's variant and an optional text.
TEST(RecordCodec, NestedFormsTakeWhatTheyHoldOutOfTheValue) {
    Json tree = {{"children", Json::array({{{"extra", long_text('c')}}})},
                 {"extra", {{"blob", long_text('x')}}},
                 {"arguments", {{"text", long_text('t')}, {"named", {{"named", long_text('n')}}}}}};
    const char* child = buffer_at(tree, "/children/0/extra");
    const char* blob = buffer_at(tree, "/extra/blob");
    const char* text = buffer_at(tree, "/arguments/text");
    auto read = read_value<Record<fixture::Tree>>(std::move(tree));
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->children.size(), 1U);
    EXPECT_EQ(buffer_at(read->children[0].extra, ""), child);
    EXPECT_EQ(buffer_at(read->extra, "/blob"), blob);
    const auto& as_text = std::get<std::string>(read->arguments.at("text").value);
    EXPECT_EQ(as_text, long_text('t'));
    EXPECT_EQ(as_text.data(), text);
    // The text variant before it may have taken part of the object, so the record variant
    // reads what was kept of it.
    EXPECT_EQ(std::get<fixture::Named>(read->arguments.at("named").value).named, long_text('n'));

    Json action = {{"operation", "rename"},
                   {"target", "0b7e7c58-5c4e-4a0c-9d43-0f6d5f0c1a2b"},
                   {"name", long_text('r')}};
    const char* name = buffer_at(action, "/name");
    auto rename = read_value<TaggedEnum<fixture::Action>>(std::move(action));
    ASSERT_TRUE(rename) << rename.error();
    EXPECT_EQ(std::get<fixture::Rename>(rename->value).name.data(), name);

    Json published = {{"revision", 3}, {"label", long_text('l')}, {"other", long_text('o')}};
    const char* label = buffer_at(published, "/label");
    auto kept = read_value<Record<fixture::Published>>(std::move(published));
    ASSERT_TRUE(kept) << kept.error();
    ASSERT_TRUE(kept->label);
    EXPECT_EQ(kept->label->data(), label);
}

// Two variants that read the same text: the first takes it and then fails on its count.
struct Counted {
    std::string text;
    std::uint64_t count = 0;
    static const RecordSpec<Counted>& spec() {
        static const auto spec = declare_record<Counted>(
            {.name = "Counted", .identity = "test::Counted", .unknown_keys = UnknownKeys::skip},
            {field<&Counted::text, kinds::Text>("text"),
             field<&Counted::count, kinds::U64>("count")});
        return spec;
    }
};

struct Plain {
    std::string text;
    static const RecordSpec<Plain>& spec() {
        static const auto spec = declare_record<Plain>(
            {.name = "Plain", .identity = "test::Plain", .unknown_keys = UnknownKeys::skip},
            {field<&Plain::text, kinds::Text>("text")});
        return spec;
    }
};

struct Either {
    using Alternatives = std::variant<Counted, Plain>;
    Alternatives value;
    static const UntaggedEnumSpec<Alternatives>& spec() {
        static const UntaggedEnumSpec<Alternatives> spec{
            .name = "Either",
            .identity = "test::Either",
            .variants = {untagged_struct<Alternatives, 0>(), untagged_struct<Alternatives, 1>()}};
        return spec;
    }
};

TEST(RecordCodec, AVariantThatFailsLeavesTheWholeValueToTheNext) {
    auto read = read_value<UntaggedEnum<Either>>(Json{{"text", long_text('e')}, {"count", "x"}});
    ASSERT_TRUE(read) << read.error();
    ASSERT_TRUE(std::holds_alternative<Plain>(read->value));
    EXPECT_EQ(std::get<Plain>(read->value).text, long_text('e'));

    auto neither = read_value<UntaggedEnum<Either>>(Json{{"count", 1}});
    ASSERT_FALSE(neither);
    EXPECT_EQ(neither.error(), "data did not match any variant of untagged enum Either");
}

}  // namespace
}  // namespace kelvanor::application
