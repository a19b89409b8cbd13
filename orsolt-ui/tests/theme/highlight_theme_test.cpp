/*
 * Checks how a highlight theme is read from JSON and how a capture name is resolved to a style.
 * The built-in theme is compared with literal values; hand-made JSON then goes through the
 * `from_json_value` readers of the whole style, the syntax colours and a single style, and through
 * `read_highlight_theme` for complete documents. A reader gives either a value or an error text,
 * and many cases compare that text word for word, so rewording a message breaks them. Expected
 * colours pass through the colour parser too, so the letter case of a hex literal makes no
 * difference.
 */
#include "orsolt-ui/theme/highlight_theme.hpp"
#include "orsolt-ui/design/design_color.hpp"
#include "orsolt-ui/design/design_tokens.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace orsolt::ui {
namespace {

using Json = nlohmann::ordered_json;

// For literals known to be readable: the parser's result is unwrapped here with no failure message
// of its own.
kui::Hsla hex(const char* text) {
    return design::parse_design_color(text).value();
}

TEST(HighlightTheme, TheBuiltInThemeComesFromTheDocument) {
    auto theme = registry_highlight_theme();
    EXPECT_EQ(theme->name, "Orsolt");
    EXPECT_EQ(theme->mode, 1);
    const HighlightThemeStyle& s = theme->style;
    EXPECT_EQ(s.editor[0], hex("#2F2F2F"));
    EXPECT_EQ(s.editor[1], hex("#FFFFFF"));
    // 0.4 has no exact binary form, hence a tolerance instead of equality.
    EXPECT_NEAR(s.editor[5]->a, 0.4f, 1e-6);
    EXPECT_FALSE(s.editor[6]);
    EXPECT_EQ(s.status.colors[1], hex("#46190C"));   // error.background
    EXPECT_FALSE(s.status.colors[0]);                // error
    EXPECT_EQ(s.status.colors[12], hex("#b283f8"));  // hint
    int styled = 0;
    for (const auto& style : s.syntax.styles)
        styled += style.has_value();
    // 25 of the 41 captures carry a style of their own. Styling one more capture in the document
    // changes this number.
    EXPECT_EQ(styled, 25);
    // The document's "comment.doc" is no key of the format: the capture takes the comment's
    // style through the fall-back.
    EXPECT_FALSE(*s.syntax.find("comment.doc"));
    EXPECT_EQ(theme->capture_style("comment.doc"), (ThemeStyle{hex("#9E9E9E"), {}, {}}));
    EXPECT_EQ(*s.syntax.find("title"), (ThemeStyle{hex("#fdd888"), {}, 600}));
    EXPECT_EQ(*s.syntax.find("link_uri"), (ThemeStyle{hex("#7faef9"), ThemeFontStyle::italic, {}}));
    EXPECT_EQ(*s.syntax.find("emphasis.strong"), (ThemeStyle{{}, {}, 700}));
    // `find` tells two kinds of absence apart. A known capture without a style gives a pointer to
    // an empty optional, as here; a name that is no capture gives a null pointer, as on the next
    // line, and must not be dereferenced.
    EXPECT_FALSE(*s.syntax.find("predictive"));
    EXPECT_EQ(s.syntax.find("comment_doc"), nullptr);

    // A second thread must get the very same object, not an equal copy, so the pointers are
    // compared. The join ends the write to `other` before it is read.
    std::shared_ptr<const HighlightTheme> other;
    std::thread([&] { other = registry_highlight_theme(); }).join();
    EXPECT_EQ(other.get(), theme.get());
}

TEST(HighlightTheme, CaptureStylesFallBackToTheNameBeforeTheFirstFullStop) {
    HighlightTheme theme;
    // Fills a slot by name: `styles` runs parallel to `syntax_capture_names`, so the index of the
    // name is the index of its style. A name that is not in the list sets nothing.
    const auto set = [&](std::string_view name, ThemeStyle style) {
        for (std::size_t i = 0; i < syntax_capture_names.size(); ++i) {
            if (syntax_capture_names[i] == name)
                theme.style.syntax.styles[i] = style;
        }
    };
    set("constant", {hex("#111111"), {}, {}});
    set("string", {hex("#222222"), {}, {}});
    set("link_uri", {{}, ThemeFontStyle::underline, {}});
    // Everything from the first full stop on is dropped: "string.special.key" ends at "string" and
    // takes its #222222.
    EXPECT_EQ(theme.capture_style("constant.builtin"), (ThemeStyle{hex("#111111"), {}, {}}));
    EXPECT_EQ(theme.capture_style("string.special.key"), (ThemeStyle{hex("#222222"), {}, {}}));
    // The slot holds underline, yet the lookup gives normal. The slot was filled directly, without
    // a reader, so the change happens in `capture_style`.
    EXPECT_EQ(theme.capture_style("link_uri"), (ThemeStyle{{}, ThemeFontStyle::normal, {}}));
    // No style was set for "variable", so the fall-back finds nothing. In ".constant" nothing
    // stands before the stop, so the fall-back name is empty and "constant" is not reached.
    EXPECT_FALSE(theme.capture_style("variable.member"));
    EXPECT_FALSE(theme.capture_style(""));
    EXPECT_FALSE(theme.capture_style(".constant"));
}

TEST(HighlightTheme, ReadingRules) {
    // An empty `syntax` object reads as a default-constructed style. The cases below use this
    // result as the measure of "nothing was taken from the document".
    auto empty = HighlightThemeStyle::from_json_value(Json{{"syntax", Json::object()}});
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, HighlightThemeStyle{});
    // Every member is optional: without syntax styles no capture is styled.
    auto no_syntax = HighlightThemeStyle::from_json_value(Json{{"editor.background", "#fff"}});
    ASSERT_TRUE(no_syntax) << no_syntax.error();
    EXPECT_EQ(no_syntax->editor[0], hex("#fff"));
    EXPECT_EQ(no_syntax->syntax, SyntaxColors{});
    const HighlightTheme unstyled{"Orsolt", 1, *no_syntax};
    for (std::string_view capture : syntax_capture_names)
        EXPECT_FALSE(unstyled.capture_style(capture)) << capture;
    // The two keys carry different colours, so the result shows which of them was read.
    auto doc = SyntaxColors::from_json_value(Json{{"comment_doc", Json{{"color", "#111111"}}},
                                                  {"comment.doc", Json{{"color", "#222"}}}});
    ASSERT_TRUE(doc);
    EXPECT_EQ(*doc->find("comment.doc"), (ThemeStyle{hex("#111111"), {}, {}}))
        << "the underscore key styles the documentation comment, the dotted one is ignored";
    // A null value, a key in another letter case and the key "conflict" each leave the style empty
    // without being an error. Whole results are compared, so a failed read would not equal `empty`
    // either.
    EXPECT_EQ(HighlightThemeStyle::from_json_value(
                  Json{{"editor.background", nullptr}, {"syntax", Json::object()}}),
              empty);
    EXPECT_EQ(HighlightThemeStyle::from_json_value(
                  Json{{"Editor.Background", "#fff"}, {"syntax", Json::object()}}),
              empty);
    EXPECT_EQ(HighlightThemeStyle::from_json_value(
                  Json{{"conflict", "#fff"}, {"syntax", Json::object()}}),
              empty);
    auto error =
        HighlightThemeStyle::from_json_value(Json{{"syntax", Json::object()}, {"error", "#f00"}});
    ASSERT_TRUE(error);
    // Status colours stand beside `syntax`, not inside it. Pure red has a highest channel of 1 and
    // a lowest of 0, so its lightness is (1 + 0) / 2 = 0.5, with hue 0 and full saturation.
    EXPECT_EQ(error->status.colors[0], (kui::Hsla{0, 1, 0.5f, 1}));

    // The short form doubles each digit, letter case does not count and spaces around the text are
    // dropped.
    for (const char* same : {"#abc", "#aabbcc", "#AABBCC", "  #aabbcc "}) {
        auto s = HighlightThemeStyle::from_json_value(
            Json{{"editor.invisible", same}, {"syntax", Json::object()}});
        ASSERT_TRUE(s) << same;
        EXPECT_EQ(s->editor[5], hex("#aabbcc")) << same;
    }
    // In turn: no leading #, five digits, seven digits, and two characters of two bytes each. The
    // last has four bytes after the #, as #rgba has, so its length alone would not rule it out.
    for (const char* bad : {"aabbcc", "#abcde", "#aabbccd", "#\xc3\xa9\xc3\xa9"})
        EXPECT_FALSE(HighlightThemeStyle::from_json_value(
            Json{{"editor.invisible", bad}, {"syntax", Json::object()}}))
            << bad;
}

// A colour text that does not read fails with the colour parser's own message, also when it
// holds characters beyond ASCII.
TEST(HighlightTheme, AColourThatDoesNotReadGivesTheColourParsersMessage) {
    struct Case {
        const char* text;
        std::string error;
    };
    // The length is counted in bytes, and é takes two. "#aé" has three bytes after the #, like
    // #rgb, and the green digit would cut é in half. "#ééé" has six, like #rrggbb, and each pair
    // is a whole character that is no hex digit. "#é" has two, which fits no form.
    const Case cases[] = {
        {"#12", "invalid RGBA hex color: '#12'. Expected #rgb, #rgba, #rrggbb, or #rrggbbaa"},
        {"#a\xc3\xa9",
         "invalid unicode characters in color: g component of #rgb/#rgba for value: "
         "'#a\xc3\xa9'"},
        {"#\xc3\xa9\xc3\xa9\xc3\xa9", "invalid digit found in string"},
        {"#\xc3\xa9",
         "invalid RGBA hex color: '#\xc3\xa9'. Expected #rgb, #rgba, #rrggbb, or "
         "#rrggbbaa"},
    };
    for (const Case& c : cases) {
        auto read = HighlightThemeStyle::from_json_value(
            Json{{"editor.invisible", c.text}, {"syntax", Json::object()}});
        ASSERT_FALSE(read) << c.text;
        // The parser's message comes through unchanged, with no prefix, from the whole style as
        // well as from a single one.
        EXPECT_EQ(read.error(), c.error);
        EXPECT_EQ(ThemeStyle::from_json_value(Json{{"color", c.text}}).error(), c.error);
    }
}

TEST(HighlightTheme, StyleValues) {
    EXPECT_EQ(ThemeStyle::from_json_value(Json{{"font_weight", 700}})->font_weight, 700);
    EXPECT_EQ(ThemeStyle::from_json_value(Json{{"font_weight", 650}}).error(),
              "invalid value: 650, expected one of: 100, 200, 300, 400, 500, 600, 700, 800, 900");
    // 700.0 fails although it equals a permitted weight: a number written as floating point is not
    // taken for an integer. -100 and 70000 are integers outside the list.
    for (Json bad : {Json(700.0), Json(700.5), Json(-100), Json(70000)})
        EXPECT_FALSE(ThemeStyle::from_json_value(Json{{"font_weight", bad}})) << bad.dump();
    EXPECT_EQ(ThemeStyle::from_json_value(Json{{"font_style", "oblique"}}).error(),
              "unknown variant `oblique`, expected one of `normal`, `italic`, `underline`");
    // A font style may also be a map with the variant as its single key. An unknown key gives the
    // same message as an unknown string, and two keys fail even when both are known variants.
    EXPECT_EQ(
        ThemeStyle::from_json_value(Json{{"font_style", Json{{"italic", nullptr}}}})->font_style,
        ThemeFontStyle::italic);
    EXPECT_EQ(ThemeStyle::from_json_value(Json{{"font_style", Json{{"oblique", nullptr}}}}).error(),
              "unknown variant `oblique`, expected one of `normal`, `italic`, `underline`");
    EXPECT_EQ(ThemeStyle::from_json_value(
                  Json{{"font_style", Json{{"italic", nullptr}, {"normal", nullptr}}}})
                  .error(),
              "invalid type: map, expected map with a single key");
    EXPECT_EQ(ThemeStyle::from_json_value(Json{{"font_style", 3}}).error(),
              "invalid type: integer `3`, expected string or map");
    // A style can also be given by position: colour, font style, weight. All three places must be
    // there; one element is too few and four are too many.
    EXPECT_EQ(ThemeStyle::from_json_value(Json::array({"#fff", "italic", 400})),
              (ThemeStyle{hex("#fff"), ThemeFontStyle::italic, 400}));
    EXPECT_EQ(ThemeStyle::from_json_value(Json::array({"#fff"})).error(),
              "invalid length 1, expected struct ThemeStyle with 3 elements");
    EXPECT_EQ(ThemeStyle::from_json_value(Json::array({"#fff", "italic", 400, 1})).error(),
              "invalid length 4, expected fewer elements in array");
    // The length is what fails here, not the null, which is a permitted value for a capture.
    EXPECT_EQ(SyntaxColors::from_json_value(Json::array({nullptr})).error(),
              "invalid length 1, expected struct SyntaxColors with 41 elements");
    // `std::vector<Json>(42)` is 42 nulls, one more than there are captures.
    EXPECT_EQ(SyntaxColors::from_json_value(Json(std::vector<Json>(42))).error(),
              "invalid length 42, expected fewer elements in array");
    EXPECT_EQ(ThemeStyle::from_json_value(Json{{"underline", true}, {"color", "#fff"}}),
              (ThemeStyle{hex("#fff"), {}, {}}))
        << "a member that is no field is skipped";
    // A default `Json` is null, so every capture but number 12 is left unstyled. Taking the size
    // from the name list gives the array exactly the length the reader demands.
    std::vector<Json> by_capture(syntax_capture_names.size());
    by_capture[12] = Json::array({"#fff", nullptr, 700});  // keyword
    auto positional = SyntaxColors::from_json_value(Json(by_capture));
    ASSERT_TRUE(positional) << positional.error();
    EXPECT_EQ(*positional->find("keyword"), (ThemeStyle{hex("#fff"), {}, 700}));
    EXPECT_FALSE(*positional->find("comment"));
    auto nulls = SyntaxColors::from_json_value(Json{{"keyword", nullptr}});
    ASSERT_TRUE(nulls);
    EXPECT_FALSE(*nulls->find("keyword"));
}

// Of two members that do not read, the one written first is named; the status colours are read
// only after the editor colours and the syntax styles.
TEST(HighlightTheme, TheFirstMemberThatDoesNotReadIsNamedAndStatusColoursComeLast) {
    const std::string bad_colour =
        "invalid RGBA hex color: '#12'. Expected #rgb, #rgba, #rrggbb, or #rrggbbaa";
    const std::string bad_weight =
        "invalid value: 650, expected one of: 100, 200, 300, 400, 500, 600, 700, 800, 900";
    const std::string bad_style =
        "unknown variant `oblique`, expected one of `normal`, `italic`, `underline`";
    const std::string bad_type =
        "invalid type: integer `5`, expected a string in the format "
        "#rrggbb or #rrggbbaa";
    struct Case {
        const char* name;
        const char* syntax;
        std::string error;
    };
    // Swapped pairs tell the two rules apart. Within one style the order written decides: weight
    // 650 before "#12" names the weight, the reverse names the colour. Between the groups it does
    // not: "warning": 5 stands before the bad "editor.background", yet the editor colour's message
    // is the one given.
    const std::vector<Case> cases = {
        {"a weight before a colour",
         R"({"syntax": {"keyword": {"font_weight": 650, "color": "#12"}}})", bad_weight},
        {"a colour before a weight",
         R"({"syntax": {"keyword": {"color": "#12", "font_weight": 650}}})", bad_colour},
        {"a style before a colour",
         R"({"syntax": {"keyword": {"font_style": "oblique", "color": "#12"}}})", bad_style},
        {"a status colour before the syntax styles",
         R"({"error": "#12", "syntax": {"keyword": {"font_style": "oblique"}}})", bad_style},
        {"the syntax styles before a status colour",
         R"({"syntax": {"keyword": {"font_style": "oblique"}}, "error": "#12"})", bad_style},
        {"a status colour before an editor colour",
         R"({"warning": 5, "editor.background": "#12", "syntax": {}})", bad_colour},
        {"an editor colour before a status colour",
         R"({"editor.background": "#12", "warning": 5, "syntax": {}})", bad_colour},
        {"a status colour and no syntax styles", R"({"info.border": 5})", bad_type},
        {"a status colour and an editor colour, no syntax styles",
         R"({"hint": "#12", "editor.invisible": 5})", bad_type},
        {"two status colours, the second one bad", R"({"error": "#f00", "hint": 5, "syntax": {}})",
         bad_type},
    };
    for (const Case& c : cases) {
        // The style is itself the value of the document's `syntax` member, so that key appears at
        // two levels. `read_highlight_theme` puts its own prefix before the message of the reader.
        auto theme = read_highlight_theme(std::string(R"({"syntax": )") + c.syntax + "}");
        ASSERT_FALSE(theme) << c.name;
        EXPECT_EQ(theme.error(), "valid syntax tokens: " + c.error) << c.name;
    }
}

TEST(HighlightTheme, ADocumentWithoutSyntaxFails) {
    // Starting from the real document and removing one member leaves the missing `syntax` as the
    // only cause of failure.
    Json doc = Json::parse(design::design_token_document());
    doc.erase("syntax");
    auto theme = read_highlight_theme(doc.dump());
    ASSERT_FALSE(theme);
    EXPECT_TRUE(theme.error().starts_with("valid syntax tokens")) << theme.error();
    // `{}` alone is valid JSON, but the text left after it is not, and that gives a different
    // prefix from a missing `syntax`.
    EXPECT_TRUE(read_highlight_theme("{} x").error().starts_with("valid design tokens"));
}

}  // namespace
}  // namespace orsolt::ui
