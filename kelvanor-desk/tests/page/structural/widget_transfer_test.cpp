/*
 * Writes a widget's move between two pages as a recovery record and reads it back. A sample move
 * is encoded once, and the tests then change copies of that JSON to show which other forms are
 * read and which are refused. Both directions must agree on the key names and their order, because
 * an edit and its positions can also be given as plain arrays.
 */
#include "kelvanor-desk/page/structural/widget_transfer.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk::structural {
namespace {

// The identities are random but fixed for the run, so separate calls of a_move give equal moves.
const Uuid widget = Uuid::random_v4();
const Uuid page_a = Uuid::random_v4();
const Uuid page_b = Uuid::random_v4();
const Uuid row_a = Uuid::random_v4();
const Uuid row_b = Uuid::random_v4();

// The models and views are not real pages on purpose: null, a number, a string and an array must
// all come back unchanged, so the record is shown to carry them as plain JSON.
WidgetMove a_move() {
    return WidgetMove{
        .target = widget,
        .from = {.page = page_a, .row = row_a, .index = 1},
        .to = {.page = page_b, .row = row_b, .index = 0},
        .before = {{.model = Json{{"id", page_a.to_string()}}, .view = Json::object()},
                   {.model = Json{{"id", page_b.to_string()}}, .view = nullptr}},
        .after = {{.model = Json{{"id", page_a.to_string()}, {"rows", Json::array()}},
                   .view = Json::array({1, 2})},
                  {.model = 3, .view = "v"}}};
}

// The move edit's recovery record: written with its keys in order, read back through its
// declaration, whose refusals are the record's own messages.
TEST(WidgetTransfer, AMoveIsRecordedInItsKeyOrderAndReadBackByItsDeclaration) {
    const Json written = widget_move_to_json(a_move());
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"target", "from", "to", "before", "after"}));
    EXPECT_EQ(written["from"],
              (Json{{"page", page_a.to_string()}, {"row", row_a.to_string()}, {"index", 1}}));
    const auto read = decode_widget_move(written);
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(*read, a_move());

    // Unknown keys are skipped both at the top and inside a position.
    Json extra = written;
    extra["note"] = "skipped";
    extra["to"]["extra"] = 0;
    ASSERT_TRUE(decode_widget_move(extra).has_value());
    // A position given as page, row and index in this order reads as the same move.
    Json positional = written;
    positional["to"] = Json::array({page_b.to_string(), row_b.to_string(), 0});
    ASSERT_TRUE(decode_widget_move(positional).has_value());
    EXPECT_EQ(*decode_widget_move(positional), a_move());

    struct Refusal {
        const char* name;
        Json value;
        std::string message;
    };
    // Changes a fresh copy of the good record, so no case inherits the fault of another.
    auto changed = [&](auto change) {
        Json value = written;
        change(value);
        return value;
    };
    // A missing view is refused, although a null view, as in the sample move, is a value like any
    // other. Arrays must have their full length, and the message gives the length found: one
    // element in place of 3 for a position or 5 for the edit.
    const Refusal refusals[] = {
        {"a position without its index", changed([](Json& v) { v["from"].erase("index"); }),
         "missing field `index`"},
        {"a negative index", changed([](Json& v) { v["to"]["index"] = -1; }),
         "invalid value: integer `-1`, expected usize"},
        {"a short position", changed([](Json& v) { v["to"] = Json::array({v["to"]["page"]}); }),
         "invalid length 1, expected struct Position with 3 elements"},
        {"a version without its view", changed([](Json& v) { v["after"][1].erase("view"); }),
         "missing field `view`"},
        {"no versions after", changed([](Json& v) { v.erase("after"); }), "missing field `after`"},
        {"a short edit", Json::array({widget.to_string()}),
         "invalid length 1, expected struct Edit with 5 elements"},
    };
    for (const Refusal& r : refusals) {
        const auto refused = decode_widget_move(r.value);
        ASSERT_FALSE(refused.has_value()) << r.name;
        EXPECT_EQ(refused.error().code, application::ErrorCode::invalid_arguments) << r.name;
        EXPECT_EQ(refused.error().message, r.message) << r.name;
    }
}

}  // namespace
}  // namespace kelvanor::desk::structural
