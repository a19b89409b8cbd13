#include <gtest/gtest.h>

#include <QRawFont>

#include "text/shaped_line_data.hpp"
#include "ui-framework/test_app.hpp"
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

}  // namespace
}  // namespace kui
