#include <gtest/gtest.h>

#include <QRawFont>
#include <algorithm>

#include "support/test_app.hpp"
#include "text/shaped_line_data.hpp"
#include "ui-framework/text_system.hpp"

namespace kui {
namespace {

// The families of the fonts that drew the line's glyphs, and whether any glyph is missing.
struct Drawn {
    std::vector<std::string> families;
    bool missing = false;
};

Drawn drawn_by(const ShapedLine& line) {
    Drawn out;
    for (const detail::ShapedSegment& seg : line.data()->segments)
        for (const QGlyphRun& run : seg.glyphs) {
            out.families.push_back(run.rawFont().familyName().toStdString());
            for (quint32 glyph : run.glyphIndexes())
                out.missing = out.missing || glyph == 0;
        }
    return out;
}

TEST(FontFallback, CjkTextIsDrawnByThePackagedNotoCjkFont) {
    TestApp t;
    TextRun run;
    run.len = 0;
    run.font.family = "Noto Sans";
    for (const char* text : {"圈速 1:42.317", "最快一圈", "ラップ", "랩"}) {
        ShapedLine line = t.app().text_system().shape_line(text, 14, std::span(&run, 1));
        Drawn d = drawn_by(line);
        EXPECT_FALSE(d.missing) << text;
        bool cjk = false;
        for (const std::string& f : d.families)
            cjk = cjk || f.find("CJK") != std::string::npos;
        EXPECT_TRUE(cjk) << text;
        EXPECT_GT(line.width(), 0) << text;
    }
}

// The fallback is read on the first text that needs it: texts shaped before it stay drawn by the
// embedded font alone, and the first text with CJK characters, in either embedded family and in
// a wrapped paragraph, is drawn by the Simplified Chinese face, as when it was read at start.
TEST(FontFallback, CjkTextAfterLatinTextIsDrawnByTheSimplifiedChineseFace) {
    TestApp t;
    TextSystem& texts = t.app().text_system();
    for (const char* family : {"Noto Sans", "Noto Sans Mono"}) {
        TextRun run;
        run.len = 0;
        run.font.family = family;
        Drawn latin = drawn_by(texts.shape_line("Lap 12 °C 1:42.317", 14, std::span(&run, 1)));
        EXPECT_FALSE(latin.missing) << family;
        for (const std::string& f : latin.families)
            EXPECT_EQ(f, family);
        Drawn mixed = drawn_by(texts.shape_line("Lap 圈速 12", 14, std::span(&run, 1)));
        EXPECT_FALSE(mixed.missing) << family;
        EXPECT_NE(std::find(mixed.families.begin(), mixed.families.end(), "Noto Sans CJK SC"),
                  mixed.families.end())
            << family;
        auto wrapped = texts.shape_text("最快一圈 最快一圈 最快一圈", 14, std::span(&run, 1), 60.f);
        ASSERT_GT(wrapped.size(), 1u) << family;
        for (const WrappedLine& line : wrapped)
            EXPECT_FALSE(drawn_by(line.line).missing) << family;
    }
}

}  // namespace
}  // namespace kui
