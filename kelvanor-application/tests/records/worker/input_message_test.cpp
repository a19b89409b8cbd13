// The messages that stream a source into the worker, read by key or by
// position, and each refusal with the text the sender sees.
#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/worker/input_message.hpp"

namespace kelvanor::application::records::worker {
namespace {

using Message = TaggedEnum<InputMessage>;

// Reads JSON messages into the variant InputMessage and checks both sides of the contract: the
// exact error for each malformed message, and the fields that come out of valid ones. Two helpers
// supply well-formed fragments, and a third changes one key at a time, so that a refusal can be
// traced to a single fault. The second test shows that keyed and positional messages give the same
// values and which fields may be left out. This id is shared by the messages, and one case spells
// it differently on purpose.
constexpr const char* id = "6f1c2a4e-8b3d-4f5a-9c7e-1d2b3c4d5e6f";

// A complete fragment by key. Its bytes are the lowest and highest a u8 can hold, so the case with
// 256 is just one past the limit.
Json fragment() {
    return {{"kind", "fragment"},   {"source", id}, {"ordinal", 1}, {"decision", "accepted"},
            {"native_revision", 4}, {"offset", 0},  {"total", 2},   {"bytes", {0, 255}}};
}

// Unlike a fragment, this kind has neither a decision nor a native revision, and its list of
// expected fields is shorter by those two.
Json raw_fragment() {
    return {{"kind", "raw_fragment"}, {"source", id}, {"ordinal", 1}, {"offset", 0}, {"total", 2},
            {"bytes", {1, 2}}};
}

// Adds the key or replaces its value. The message is taken by value, so the caller's own stays as
// it was.
Json with(Json message, const std::string& key, Json value) {
    message[key] = std::move(value);
    return message;
}

TEST(InputMessageForm, EachRefusalNamesItsFault) {
    struct Case {
        const char* what;
        Json message;
        std::string error;
    };
    // Unknown keys are errors in these messages. In the positional form the kind comes first and
    // is not counted: fragment, id, 1, accepted has four elements but is reported as length 3
    // against 7 expected. Too many elements get a different text from too few, as the two retain
    // cases show. Kinds and decisions are matched with their letter case.
    const std::vector<Case> cases = {
        {"a number", 5, "invalid type: integer `5`, expected internally tagged enum InputMessage"},
        {"no kind", {{"source", id}}, "missing field `kind`"},
        {"a kind that is no text",
         {{"kind", 2}},
         "invalid type: integer `2`, expected variant identifier"},
        {"a capitalised kind",
         {{"kind", "Begin"}},
         "unknown variant `Begin`, expected one of `raw_fragment`, `retain`, `begin`, "
         "`fragment`"},
        {"an extra key of a begin",
         {{"kind", "begin"}, {"source", id}, {"header", nullptr}, {"through", 0}, {"note", 1}},
         "unknown field `note`, expected one of `source`, `header`, `through`, "
         "`context_revision`"},
        {"an extra key of a fragment", with(fragment(), "note", 1),
         "unknown field `note`, expected one of `source`, `ordinal`, `decision`, "
         "`native_revision`, `offset`, `total`, `bytes`"},
        {"an extra key of a raw fragment", with(raw_fragment(), "note", 1),
         "unknown field `note`, expected one of `source`, `ordinal`, `offset`, `total`, `bytes`"},
        {"an extra key of a retain",
         {{"kind", "retain"}, {"sources", Json::array()}, {"note", 1}},
         "unknown field `note`, expected `sources`"},
        {"a short fragment",
         {"fragment", id, 1, "accepted"},
         "invalid length 3, expected struct variant InputMessage::Fragment with 7 elements"},
        {"a short begin",
         {"begin", id},
         "invalid length 1, expected struct variant InputMessage::Begin with 4 elements"},
        {"a short raw fragment",
         {"raw_fragment", id},
         "invalid length 1, expected struct variant InputMessage::RawFragment with 5 elements"},
        {"an empty retain",
         {"retain"},
         "invalid length 0, expected struct variant InputMessage::Retain with 1 element"},
        {"a long retain",
         {"retain", Json::array(), 1},
         "invalid length 2, expected 1 element in sequence"},
        {"a byte above 255", with(fragment(), "bytes", {0, 256}),
         "invalid value: integer `256`, expected u8"},
        {"bytes as text", with(fragment(), "bytes", "AP8="),
         "invalid type: string \"AP8=\", expected a sequence"},
        {"a fragment offset below zero", with(fragment(), "offset", -1),
         "invalid value: integer `-1`, expected u64"},
        {"a fragment total as a float", with(fragment(), "total", 2.0),
         "invalid type: floating point `2.0`, expected u64"},
        {"a raw fragment offset below zero", with(raw_fragment(), "offset", -1),
         "invalid value: integer `-1`, expected u64"},
        {"a raw fragment total as text", with(raw_fragment(), "total", "2"),
         "invalid type: string \"2\", expected u64"},
        {"an ordinal below zero", with(fragment(), "ordinal", -1),
         "invalid value: integer `-1`, expected u64"},
        {"an unknown decision", with(fragment(), "decision", "Accepted"),
         "unknown variant `Accepted`, expected one of `connected`, `accepted`, `skipped`, "
         "`checkpoint_required`, `abandoned`"},
        {"a decision with a value", with(fragment(), "decision", {{"accepted", 1}}),
         "invalid type: integer `1`, expected unit"},
        {"a decision without a key", with(fragment(), "decision", Json::object()),
         "invalid value: map, expected map with a single key"},
        {"a decision as a number", with(fragment(), "decision", 1),
         "invalid type: integer `1`, expected string or map"},
        {"a source that is no UUID", with(fragment(), "source", "6f1c2a4e"),
         "UUID parsing failed: invalid length: found 8"},
    };
    // The first message that is wrongly accepted ends the test, as there is no error to compare; a
    // differing text is only recorded and the loop goes on.
    for (const Case& c : cases) {
        // The cases are const, so read_value is handed a temporary copy.
        const auto read = read_value<Message>(Json(c.message));
        ASSERT_FALSE(read) << c.what;
        EXPECT_EQ(read.error(), c.error) << c.what;
    }
}

TEST(InputMessageForm, TheKeyedAndPositionalFormsReadTheSameMessage) {
    // The context revision is left out and must read as absent. The header is given as null, which
    // counts as present and is kept as a JSON null.
    const auto begin = read_value<Message>(
        {{"kind", "begin"}, {"source", id}, {"header", nullptr}, {"through", 0}});
    ASSERT_TRUE(begin) << begin.error();
    const auto& keyed = std::get<BeginInput>(begin->value);
    EXPECT_TRUE(keyed.header.is_null());
    EXPECT_FALSE(keyed.context_revision);
    // Three elements follow the kind although begin has four fields: the last one, the context
    // revision, may be missing at the end. The id is in braces and capitals and must still equal
    // the plain lower-case one.
    const auto positional =
        read_value<Message>({"begin", "{6F1C2A4E-8B3D-4F5A-9C7E-1D2B3C4D5E6F}", Json::object(), 3});
    ASSERT_TRUE(positional) << positional.error();
    const auto& begun = std::get<BeginInput>(positional->value);
    EXPECT_EQ(begun.source, keyed.source);
    EXPECT_EQ(begun.through, 3u);
    EXPECT_FALSE(begun.context_revision);

    // Three spellings of one decision: the bare name, a key with null and a key with an empty
    // object. A number in that place is refused in the test above.
    for (const Json& decision :
         {Json("accepted"), Json{{"accepted", nullptr}}, Json{{"accepted", Json::object()}}}) {
        Json message = with(fragment(), "decision", decision);
        // The native revision is optional even for an accepted fragment, and must come out empty
        // rather than as zero.
        message.erase("native_revision");
        const auto read = read_value<Message>(Json(message));
        ASSERT_TRUE(read) << decision.dump() << ": " << read.error();
        const auto& taken = std::get<FragmentInput>(read->value);
        EXPECT_EQ(taken.decision, InputDecision::accepted);
        EXPECT_FALSE(taken.native_revision);
        // Both ends of the byte range must arrive unchanged.
        EXPECT_EQ(taken.bytes, (std::vector<std::uint8_t>{0, 255}));
    }
    // An empty list of sources is a valid retain; leaving the list out altogether is refused in
    // the cases above.
    const auto kept = read_value<Message>({{"kind", "retain"}, {"sources", Json::array()}});
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_TRUE(std::get<RetainInput>(kept->value).sources.empty());
}

}  // namespace
}  // namespace kelvanor::application::records::worker
