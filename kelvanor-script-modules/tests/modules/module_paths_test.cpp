/*
 * Checks path resolution with two tables, one of accepted paths with their full candidate lists
 * and one of refused paths with their exact messages, then checks the prefix and extension helpers
 * directly. Each table row goes through `resolve_require_path` on its own, and its path is printed
 * with a failure to show which row it was.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kelvanor-script-modules/module_paths.hpp"

namespace kelvanor::script_modules {
namespace {

using Paths = std::vector<std::string>;

// No value in `requiring` stands for a script that is not saved in the library.
struct Resolved {
    std::optional<std::string_view> requiring;
    std::string_view path;
    Paths expected;
};

TEST(ResolveRequirePath, CandidatesInOrder) {
    // The lists are compared whole, so order counts as well as content. "./x.luau" is the one row
    // with five candidates, since the path as written comes first. In "./.../Mixed" the three dots
    // are an ordinary folder name and the capital is kept.
    const std::vector<Resolved> cases = {
        {std::nullopt,
         "@lib/filters",
         {"lib/filters.luau", "lib/filters.lua", "lib/filters/init.luau", "lib/filters/init.lua"}},
        {"a/b.luau",
         "@LIB/filters",
         {"lib/filters.luau", "lib/filters.lua", "lib/filters/init.luau", "lib/filters/init.lua"}},
        {std::nullopt, "@lib", {"lib.luau", "lib.lua", "lib/init.luau", "lib/init.lua"}},
        {std::nullopt, "@lib/", {"lib.luau", "lib.lua", "lib/init.luau", "lib/init.lua"}},
        {"smoothed-speed.luau",
         "./filters",
         {"filters.luau", "filters.lua", "filters/init.luau", "filters/init.lua"}},
        {"a/b.luau",
         "./filters",
         {"a/filters.luau", "a/filters.lua", "a/filters/init.luau", "a/filters/init.lua"}},
        {"a/init.luau",
         "./filters",
         {"filters.luau", "filters.lua", "filters/init.luau", "filters/init.lua"}},
        {"a/b/c.luau", "../x", {"a/x.luau", "a/x.lua", "a/x/init.luau", "a/x/init.lua"}},
        {std::nullopt, "./x", {"x.luau", "x.lua", "x/init.luau", "x/init.lua"}},
        {"a/b.luau", "@self/x", {"a/b/x.luau", "a/b/x.lua", "a/b/x/init.luau", "a/b/x/init.lua"}},
        {"a/init.luau", "@Self/x", {"a/x.luau", "a/x.lua", "a/x/init.luau", "a/x/init.lua"}},
        {std::nullopt,
         "@lib/./x",
         {"lib/x.luau", "lib/x.lua", "lib/x/init.luau", "lib/x/init.lua"}},
        {std::nullopt, "@lib/../x", {"x.luau", "x.lua", "x/init.luau", "x/init.lua"}},
        {"a/b.luau",
         "./x.luau",
         {"a/x.luau", "a/x.luau.luau", "a/x.luau.lua", "a/x.luau/init.luau", "a/x.luau/init.lua"}},
        {"a/b.luau",
         "./.../Mixed",
         {"a/.../Mixed.luau", "a/.../Mixed.lua", "a/.../Mixed/init.luau", "a/.../Mixed/init.lua"}},
    };
    for (const auto& c : cases) {
        auto result = resolve_require_path(c.requiring, c.path);
        // The streamed `result.error()` is evaluated only when the assertion fails, which is when
        // an error is held. The assertion also ends the test before `*result` could be read
        // without a value.
        ASSERT_TRUE(result.has_value()) << c.path << ": " << result.error();
        EXPECT_EQ(*result, c.expected) << c.path;
    }
}

struct Refused {
    std::optional<std::string_view> requiring;
    std::string_view path;
    // A view, so the `foo` and `bare` strings it may point to have to outlive the table.
    std::string_view message;
};

// Rows that could fail in more than one way fix which check wins: "@lib\x" is refused for its
// backslash before its alias is looked at. ".", ".." and "..." lack the slash the relative
// prefixes need, so they get the hint.
TEST(ResolveRequirePath, RefusalsInCheckOrder) {
    // Repeats the text of `kStartHint`, which is local to the implementation; a change of wording
    // has to be made in both places.
    constexpr std::string_view hint = "start the path with ./, ../, @lib/ or @self/";
    const std::string foo = "unknown alias '@foo'; " + std::string(hint);
    const std::string bare = "unknown alias '@'; " + std::string(hint);
    const std::vector<Refused> cases = {
        {std::nullopt, "", "the path is empty"},
        {std::nullopt, "@lib\\x", "separate folders with '/'"},
        {std::nullopt, "@self", "@self needs a script saved in the library"},
        {std::nullopt, "@foo/x", foo},
        {std::nullopt, "@", bare},
        {std::nullopt, "x", hint},
        {std::nullopt, "/x", hint},
        {std::nullopt, ".", hint},
        {std::nullopt, "..", hint},
        {std::nullopt, "...", hint},
        {"main.luau", "../x", "the path leaves the script library"},
        {"a/b.luau", "../../x", "the path leaves the script library"},
        {std::nullopt, "../x", "the path leaves the script library"},
        {"init.luau", "./x", "the path leaves the script library"},
        {std::nullopt, "./a//b", "the path has an empty folder name"},
        {std::nullopt, "./a/", "the path has an empty folder name"},
        {std::nullopt, "@lib/x/", "the path has an empty folder name"},
        {std::nullopt, "./a/./b", "'.' may only start the path"},
        {std::nullopt, "@lib/..", "the path leaves the script library"},
    };
    for (const auto& c : cases) {
        auto result = resolve_require_path(c.requiring, c.path);
        // `error()` may be called only when no value is held, so an accepted path ends the test
        // here.
        ASSERT_FALSE(result.has_value()) << c.path;
        EXPECT_EQ(result.error(), c.message) << c.path;
    }
}

// The prefix needs its slash and exact case, while extensions match in any letter case.
TEST(ScriptPaths, LibPrefixAndExtensions) {
    EXPECT_FALSE(starts_with_lib_prefix("lib"));
    EXPECT_FALSE(starts_with_lib_prefix("lib.luau"));
    EXPECT_FALSE(starts_with_lib_prefix("Lib/x.luau"));
    EXPECT_FALSE(starts_with_lib_prefix("libx/y"));
    EXPECT_TRUE(starts_with_lib_prefix("lib/x.luau"));

    EXPECT_EQ(strip_script_extension("x.LUAU"), "x");
    EXPECT_EQ(strip_script_extension("x.Lua"), "x");
    // A bare extension strips to nothing: ".lua" has exactly the four bytes the size check asks
    // for. Without the dot, "lua" is a plain name and stays whole.
    EXPECT_EQ(strip_script_extension(".lua"), "");
    EXPECT_EQ(strip_script_extension(".luau"), "");
    EXPECT_EQ(strip_script_extension("lua"), "lua");
    EXPECT_EQ(strip_script_extension("x.txt"), "x.txt");
    EXPECT_EQ(strip_script_extension("a/b.luau"), "a/b");
}

}  // namespace
}  // namespace kelvanor::script_modules
