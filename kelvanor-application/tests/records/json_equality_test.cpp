/*
 * Checks same_json on parsed pairs: key order is ignored, also in objects inside arrays, while
 * array order and a number's integer or floating class count.
 */
#include <gtest/gtest.h>

#include "kelvanor-application/json_equality.hpp"

namespace kelvanor::application {
namespace {

TEST(JsonEquality, ObjectsMatchWhateverTheirKeyOrderAndNumbersOnlyWithinTheirClass) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // An absent key is not a null one, so {"a":1} and {"a":1,"b":null} differ. The text "0"
    // differs from the number 0 as well.
    const Case cases[] = {
        {R"({"name":"T","sectors":[{"lat":1.5}]})", R"({"sectors":[{"lat":1.5}],"name":"T"})",
         true},
        {R"({"a":1})", R"({"a":1,"b":null})", false},
        {R"({"a":1})", R"({"b":1})", false},
        {"[1,2]", "[2,1]", false},
        {"0", "0.0", false},
        {"1", "1.0", false},
        {"-1", "-1.0", false},
        {"-1", "-1", true},
        {"4096", "4096", true},
        {R"("0")", "0", false},
        {"null", R"({})", false},
        {R"({"a":[{"x":1,"y":2}]})", R"({"a":[{"y":2,"x":1}]})", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(same_json(Json::parse(c.a), Json::parse(c.b)), c.same) << c.a << " / " << c.b;
    // An unsigned count equals the same signed one.
    EXPECT_TRUE(same_json(Json(std::uint64_t{7}), Json(std::int64_t{7})));
}

}  // namespace
}  // namespace kelvanor::application
