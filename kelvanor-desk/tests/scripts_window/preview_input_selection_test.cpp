// What a preview channel input reads for its override, the automatic channel or neither, and
// when an override matches a choice the worker offered.
#include "kelvanor-desk/scripts_window/preview_input_selection.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kelvanor::desk {
namespace {

using application::Json;

// How a number is stored counts, not just its value: 1.0, 1 and 1u are three different values
// here, also deep inside an object. Array order and extra members count too. NaN does not match
// even another NaN, as it is unequal to itself.
TEST(PreviewInputSelection, AnOverrideMatchesAChoiceOnlyAsTheSameValueStoredTheSameWay) {
    const struct {
        const char* name;
        Json a;
        Json b;
        bool match;
    } cases[] = {
        {"equal objects", Json::parse(R"({"Base":"Speed"})"), Json::parse(R"({"Base":"Speed"})"),
         true},
        {"floating against integer", Json(1.0), Json(1), false},
        {"signed against unsigned", Json(1), Json(1u), false},
        {"nested floating against integer", Json::parse(R"({"Math":{"id":1.0}})"),
         Json::parse(R"({"Math":{"id":1}})"), false},
        {"arrays in order", Json::parse("[1,2]"), Json::parse("[1,2]"), true},
        {"arrays out of order", Json::parse("[1,2]"), Json::parse("[2,1]"), false},
        {"a member more", Json::parse(R"({"a":1})"), Json::parse(R"({"a":1,"b":2})"), false},
        {"null", Json(nullptr), Json(nullptr), true},
        {"not a number", Json(std::nan("")), Json(std::nan("")), false},
        {"text against number", Json("1"), Json(1), false},
    };
    // The case's name is printed on failure, since the values alone would not tell which rule
    // broke.
    for (const auto& c : cases)
        EXPECT_EQ(preview_values_match(c.a, c.b), c.match) << c.name;
}

// An override is looked up among the choices' bindings and shown by its label. Without one, the
// automatic channel's name comes first, then "Optional", and last the prompt to choose.
TEST(PreviewInputSelection, TheDropdownReadsTheChoiceTheAutomaticChannelOrAPrompt) {
    const Json control = Json::parse(R"({"name":"dt","kind":"channel","choices":[
        {"label":"Speed","binding":{"Base":"Speed"}},
        {"label":"Script 1","binding":{"Script":{"index":1}}}]})");
    EXPECT_EQ(preview_channel_selection_text(control, Json::parse(R"({"Base":"Speed"})")), "Speed");
    EXPECT_EQ(preview_channel_selection_text(control, Json::parse(R"({"Script":{"index":1.0}})")),
              "Unavailable selection")
        << "a floating index is not the choice's integer one";
    EXPECT_EQ(preview_channel_selection_text(control, std::nullopt), "Choose channel");
    // A copy, so that `control` stays the required input without an automatic channel.
    Json optional = control;
    optional["optional"] = true;
    EXPECT_EQ(preview_channel_selection_text(optional, std::nullopt), "Optional");
    // Added while `optional` is still set, which shows that the automatic channel takes precedence
    // over the plain "Optional".
    optional["automatic"] = "Throttle";
    EXPECT_EQ(preview_channel_selection_text(optional, std::nullopt), "Automatic: Throttle");
}

}  // namespace
}  // namespace kelvanor::desk
