// A code editor given a text prepared elsewhere (off the UI thread) with its parse.
#include <gtest/gtest.h>

#include <string>

#include "input/input_fixture.hpp"
#include "orsolt-ui/highlighter/syntax_highlighter.hpp"
#include "support/syntax_tree_text.hpp"

namespace orsolt::ui {
namespace {

std::string long_script(int lines) {
    std::string s;
    for (int i = 0; i < lines; ++i)
        s += "local v" + std::to_string(i) + " = " + std::to_string(i) + "\nfunction f" +
             std::to_string(i) + "()\n  return 1\nend\n";
    return s;
}

std::string fresh_tree(std::string_view text) {
    auto h = SyntaxHighlighter::make("lua");
    EXPECT_TRUE(h.update(std::nullopt, text, std::nullopt));
    return tree_text(first_tree(h));
}

// A long text typed in by `default_value` is not parsed before it is drawn; the same text
// prepared with its parse opens whole, its folds found, with nothing left to parse.
TEST(InputPreparedValue, APreparedParseOpensALongTextWholeWithItsFolds) {
    const std::string text = long_script(2000);
    auto prepared = prepare_code_document(BuiltinLanguage::lua, text, std::nullopt);
    ASSERT_TRUE(prepared.has_value()) << prepared.error();

    testing::InputWindow adopted;
    adopted.open([&](InputState s) {
        return std::move(s).code_editor("lua").prepared_value(std::move(*prepared));
    });
    EXPECT_EQ(adopted.s().text(), text);
    ASSERT_TRUE(adopted.s().highlighting);
    EXPECT_TRUE(adopted.s().highlighting->highlighter().parse_complete());
    EXPECT_EQ(tree_text(first_tree(adopted.s().highlighting->highlighter())), fresh_tree(text));
    EXPECT_EQ(adopted.s().folds.foldable().size(), 2000U);

    testing::InputWindow typed;
    typed.open([&](InputState s) {
        s = std::move(s).code_editor("lua").default_value(text);
        EXPECT_TRUE(s.highlighting->highlighter().pieces().empty());
        return s;
    });
}

// A prepared document makes the input it is given to a code editor of the document's language,
// whatever the input was before.
TEST(InputPreparedValue, APreparedDocumentMakesItsInputACodeEditorOfItsLanguage) {
    const std::string text = "local v = 1\nfunction f()\n  return v\nend\n";
    for (const bool multi_line : {false, true}) {
        SCOPED_TRACE(multi_line ? "a text area" : "a field");
        auto prepared = prepare_code_document(BuiltinLanguage::lua, text, std::nullopt);
        ASSERT_TRUE(prepared.has_value()) << prepared.error();
        testing::InputWindow w;
        w.open([&](InputState s) {
            if (multi_line)
                s = std::move(s).multi_line(4, 4, 4);
            return std::move(s).prepared_value(std::move(*prepared));
        });
        const InputState& s = w.s();
        EXPECT_EQ(s.mode.kind, InputModeKind::code_editor);
        EXPECT_EQ(s.mode.language, "lua");
        EXPECT_TRUE(s.is_multi_line());
        EXPECT_EQ(s.text(), text);
        ASSERT_TRUE(s.highlighting);
        EXPECT_TRUE(s.highlighting->highlighter().parse_complete());
        EXPECT_EQ(tree_text(first_tree(s.highlighting->highlighter())), fresh_tree(text));
        EXPECT_EQ(s.folds.foldable().size(), 1U);
    }
}

}  // namespace
}  // namespace orsolt::ui
