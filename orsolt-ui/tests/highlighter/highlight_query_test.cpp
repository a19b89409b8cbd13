// What a compiled highlight query records of the predicates the library leaves to its callers.

#include <gtest/gtest.h>

#include <vector>

#include "highlighter/highlight_query.hpp"
#include "orsolt-ui/highlighter/language_registry.hpp"

namespace orsolt::ui {
namespace {

// Patterns are numbered in source order from 0. A flag is set by the negated predicate with the
// bare word local, so patterns 0 and 4 have it. Setting a property, negating "other" or asking for
// local positively does not count.
TEST(HighlightQuery, PatternsNegatingTheLocalPropertyAreFlaggedOverARange) {
    const auto lua = LanguageRegistry::language("lua");
    ASSERT_TRUE(lua.has_value());
    const auto query = compile_highlight_query(lua->language, R"(
((identifier) @variable (#is-not? local))
((identifier) @constant (#set! "priority" "2"))
((identifier) @global (#is-not? "other"))
((number) @number (#is? local))
((string) @string (#is-not? local) (#eq? @string "\"x\""))
)");
    ASSERT_TRUE(query.has_value()) << query.error();
    EXPECT_EQ(non_local_pattern_flags(**query, 0, 5),
              (std::vector<bool>{true, false, false, false, true}));
    // The end is exclusive and the flags count from the start of the range, so element 0 is
    // pattern 3.
    EXPECT_EQ(non_local_pattern_flags(**query, 3, 5), (std::vector<bool>{false, true}));
    // An end of 99 is cut to the five patterns there are, which leaves pattern 4.
    EXPECT_EQ(non_local_pattern_flags(**query, 4, 99), (std::vector<bool>{true})) << "clamped";
    EXPECT_TRUE(non_local_pattern_flags(**query, 5, 5).empty());
}

}  // namespace
}  // namespace orsolt::ui
