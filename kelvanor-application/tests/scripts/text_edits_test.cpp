/*
 * Tests apply_text_edits, which runs a list of search-and-replace edits over a script's text and
 * returns the new text with one replacement count per edit. The first table covers edits that
 * succeed, the second the exact wording of refusals. Each edit works on the result of the one
 * before, and its old text must occur exactly once unless it replaces all.
 */
#include "kelvanor-application/scripts/text_edits.hpp"

#include <gtest/gtest.h>

namespace kelvanor::application {
namespace {

TEST(TextEdits, EditsApplyInOrderAndCountTheirReplacements) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<TextEdit> edits;
        std::string expected;
        std::vector<std::uint64_t> counts;
    };
    // In "chained" the second edit finds the y that the first one wrote. In "non-overlapping" the
    // search goes on behind a match, so "aaa" holds "aa" once, the edit counts as unique and the
    // result is "ba". An edit with bare line feeds also matches CR LF text, and its new text takes
    // on CR LF. As soon as the old text contains a carriage return, both sides are used as
    // written, and "z\n" keeps its bare line feed.
    const Case cases[] = {
        {"one edit", "a = 1\nb = 2\n", {{"b = 2", "b = 3"}}, "a = 1\nb = 3\n", {1}},
        {"chained", "x\n", {{"x", "y"}, {"y", "z"}}, "z\n", {1, 1}},
        {"replace all", "k k k k k k k k k k", {{"k", "m", true}}, "m m m m m m m m m m", {10}},
        {"non-overlapping", "aaa", {{"aa", "b"}}, "ba", {1}},
        {"delete", "keep drop", {{" drop", ""}}, "keep", {1}},
        {"bare LF edit on CR LF text",
         "a\r\nb\r\nc\r\n",
         {{"a\nb", "x\ny"}},
         "x\r\ny\r\nc\r\n",
         {1}},
        {"carriage return taken literally", "a\r\nb\r\n", {{"a\r\n", "z\n"}}, "z\nb\r\n", {1}},
    };
    for (const Case& c : cases) {
        auto outcome = apply_text_edits(c.text, c.edits);
        ASSERT_TRUE(outcome) << c.name << ": " << outcome.error().message;
        EXPECT_EQ(outcome->text, c.expected) << c.name;
        EXPECT_EQ(outcome->replacements, c.counts) << c.name;
    }
}

TEST(TextEdits, RefusalsNameTheEditAndWhereItsCandidatesAre) {
    std::string ten_lines;
    // Ten matches on ten lines: more than the eight line numbers that a refusal lists before the
    // ellipsis.
    for (int i = 0; i < 10; ++i) {
        ten_lines += "x\n";
    }
    struct Case {
        std::string text;
        std::vector<TextEdit> edits;
        std::string message;
    };
    const Case cases[] = {
        {"a", {}, "Give 1–256 edits."},
        {"a", std::vector<TextEdit>(257, {"a", "b"}), "Give 1–256 edits."},
        {"a", {{"", "b"}}, "Edit 1: old_text is empty."},
        {"a",
         {{"q", "b"}},
         "Edit 1: old_text was not found. Read the script again and copy the text exactly, "
         "including whitespace."},
        {"a",
         {{"a", "b"}, {"a", "c"}},
         "Edit 2: old_text was not found after the earlier edits. Read the script again and copy "
         "the text exactly, including whitespace."},
        {"a\nx\nb\nc\nx\nd\ne\nf\nx\n",
         {{"x", "y"}},
         "Edit 1: old_text occurs 3 times (lines 2, 5, 9). Include more surrounding text to make "
         "it unique, or set replace_all."},
        {ten_lines,
         {{"x", "y"}},
         "Edit 1: old_text occurs 10 times (lines 1, 2, 3, 4, 5, 6, 7, 8, …). Include more "
         "surrounding text to make it unique, or set replace_all."},
        {"a\nb\n",
         {{"a\r\nb", "c"}},
         "Edit 1: old_text was not found. Read the script again and copy the text exactly, "
         "including whitespace."},
    };
    for (const Case& c : cases) {
        auto outcome = apply_text_edits(c.text, c.edits);
        ASSERT_FALSE(outcome) << c.message;
        // The refusals share one code, so only the message tells a caller what to correct.
        EXPECT_EQ(outcome.error().code, ErrorCode::invalid_arguments);
        EXPECT_EQ(outcome.error().message, c.message);
    }
    // 256 edits are the most allowed. Each replaces "a" with itself, so the next one still finds
    // its text.
    EXPECT_TRUE(apply_text_edits("a", std::vector<TextEdit>(256, {"a", "a", true})));
}

}  // namespace
}  // namespace kelvanor::application
