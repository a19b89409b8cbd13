/*
 * Checks the text system of a running app: font registration, measuring, shaping, wrapping,
 * truncation and the caches that live across frames. Each test builds its own TestApp and works on
 * the text system it holds. Most expected positions are multiples of the advance that em_advance
 * gives for the monospace face, so a layout can be stated in characters instead of pixels. The
 * cache tests end frames by hand and compare pointers and counters, so the order of their calls is
 * part of what they check.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFontDatabase>
#include <QRawFont>
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_app.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/text_system.hpp"

using namespace kui;

namespace kui::detail {
// Declared by hand, so the signature has to be kept equal to the definition; a differing return
// type need not be reported by the linker.
std::span<const std::span<const unsigned char>> embedded_fonts();
}

namespace {

// The length counts bytes of UTF-8, not characters, and normally equals the size of the text the
// run is passed with.
TextRun run(std::size_t len, Font font = {}) {
    return TextRun{len, font, black(), false, {}};
}

Font mono() {
    return Font{"Noto Sans Mono", {}, FontStyle::normal};
}

// fromRawData wraps the bytes without copying them, so they have to outlive the returned font.
QRawFont raw_font(std::span<const unsigned char> bytes) {
    return QRawFont(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<qsizetype>(bytes.size())),
                    12);
}

// The bytes of the table `tag` of a TrueType file.
std::span<unsigned char> font_table(std::vector<unsigned char>& font, std::string_view tag) {
    // TrueType numbers are big-endian: the bytes 01 02 read as 0x0102, or 258. Widening to size_t
    // before the shift keeps the high byte.
    auto u16 = [&](std::size_t at) { return std::size_t{font[at]} << 8 | font[at + 1]; };
    auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
    for (std::size_t i = 0; i < u16(4); ++i) {
        // The table directory starts at byte 12 with 16 bytes an entry, so entry 2 is at byte 44.
        // Within an entry the tag comes first, the table's offset at byte 8 and its length at byte
        // 12.
        const std::size_t entry = 12 + 16 * i;
        if (std::string_view(reinterpret_cast<const char*>(&font[entry]), 4) == tag)
            return std::span(font).subspan(u32(entry + 8), u32(entry + 12));
    }
    // An absent tag gives an empty span, in which a search finds nothing.
    return {};
}

// A copy of the embedded monospace face whose names say `family` (as long as "Noto Sans Mono"),
// so that text in that family is set in this copy and no other.
std::vector<unsigned char> mono_face_named(std::string_view family) {
    const std::string_view from = "Noto Sans Mono";
    for (auto face : detail::embedded_fonts()) {
        const QRawFont raw = raw_font(face);
        // Comparing with from.data() works because the view covers a whole literal, which ends in
        // a null. The style check passes over the other weights of the family.
        if (raw.familyName() != from.data() || raw.styleName() != "Regular")
            continue;
        // The embedded bytes are const, so the edit is made in a copy. The span below points into
        // that copy, which must not be resized while the span is in use.
        std::vector<unsigned char> copy(face.begin(), face.end());
        std::span<unsigned char> names = font_table(copy, "name");
        for (std::size_t width : {1, 2}) {  // names in one or two bytes a character
            std::vector<unsigned char> find, put;
            for (std::size_t i = 0; i < from.size(); ++i) {
                // At width 2 a zero goes before each letter, so N becomes 00 4E as in big-endian
                // UTF-16; at width 1 nothing is inserted.
                find.insert(find.end(), width - 1, 0);
                find.push_back(static_cast<unsigned char>(from[i]));
                put.insert(put.end(), width - 1, 0);
                // Reads one letter of family for each of the 14 in the old name, so a shorter
                // family would be read past its end. Equal length also keeps the offsets and
                // lengths in the name table valid.
                put.push_back(static_cast<unsigned char>(family[i]));
            }
            // Each replacement returns the position just past itself, where the next search
            // starts, so every occurrence is renamed and the loop ends when none is left.
            for (auto at = names.begin();
                 (at = std::search(at, names.end(), find.begin(), find.end())) != names.end();)
                at = std::copy(put.begin(), put.end(), at);
        }
        return copy;
    }
    return {};
}

}  // namespace

TEST(TextSystem, BuiltInFontsAreRegistered) {
    // The app has to exist before QFontDatabase is asked, since Qt's font database needs a GUI
    // application.
    TestApp t;
    const QStringList families = QFontDatabase::families();
    EXPECT_TRUE(families.contains("Noto Sans"));
    EXPECT_TRUE(families.contains("Noto Sans Mono"));
}

TEST(TextSystem, RejectsBytesThatAreNoFont) {
    TestApp t;
    static const unsigned char junk[] = {1, 2, 3, 4, 5};
    const std::span<const unsigned char> fonts[] = {junk};
    auto r = t.app().text_system().add_fonts(fonts);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "the font data could not be read");
}

// Font files are megabytes: the text system reads registered bytes where they lie, so a change
// made to them after registering is what it draws. Here the face's units per em are doubled,
// which halves every advance.
TEST(TextSystem, RegisteredFontBytesAreReadInPlace) {
    TestApp t;
    TextSystem& ts = t.app().text_system();
    // Kept for the rest of the process, as registered bytes must be.
    static std::vector<unsigned char>& face =
        *new std::vector<unsigned char>(mono_face_named("Qoto Sans Mono"));
    // Stops the test if no face was found or the rename did not take; otherwise the widths below
    // could come from another font.
    ASSERT_EQ(raw_font(face).familyName(), "Qoto Sans Mono");
    const std::span<const unsigned char> fonts[] = {face};
    // Registration has to come before the edit below: a text system that copied the bytes would
    // then still draw the old advances and fail the test.
    ASSERT_TRUE(ts.add_fonts(fonts));
    std::span<unsigned char> head = font_table(face, "head");
    // Units per em is a big-endian 16-bit number at byte 18 of the head table. Doubling 1000 turns
    // the bytes 03 E8 into 07 D0.
    const std::uint16_t units = static_cast<std::uint16_t>(head[18] << 8 | head[19]);
    head[18] = static_cast<unsigned char>((2 * units) >> 8);
    head[19] = static_cast<unsigned char>(2 * units);

    const float cell = ts.em_advance(mono(), 20);
    EXPECT_NEAR(ts.em_advance(Font{"Qoto Sans Mono", {}, FontStyle::normal}, 20), cell / 2, 0.05);
}

TEST(TextSystem, MonospaceWidthsAreCellMultiples) {
    TestApp t;
    TextSystem& ts = t.app().text_system();
    float cell = ts.em_advance(mono(), 20);
    // Noto Sans Mono advances 600 units of 1000 per cell.
    EXPECT_NEAR(cell, 12, 0.05);
    std::string s = "0123456789";
    auto r = run(s.size(), mono());
    ShapedLine line = ts.shape_line(s, 20, std::span(&r, 1));
    EXPECT_NEAR(line.width(), 10 * cell, 0.1);
    EXPECT_NEAR(line.x_for_index(4), 4 * cell, 0.1);
    // One pixel past four cells, about 49, lies inside the fifth character, whose index is 4. A
    // position far beyond the end gives the text's length.
    EXPECT_EQ(line.index_for_x(4 * cell + 1), 4u);
    EXPECT_EQ(line.index_for_x(1e6), s.size());
}

TEST(TextSystem, WidthScalesWithSizeAndBoldIsWider) {
    TestApp t;
    TextSystem& ts = t.app().text_system();
    std::string s = "Sector times";
    auto r = run(s.size());
    float w14 = ts.shape_line(s, 14, std::span(&r, 1)).width();
    float w28 = ts.shape_line(s, 28, std::span(&r, 1)).width();
    EXPECT_GT(w14, 60);
    EXPECT_LT(w14, 100);
    EXPECT_NEAR(w28, 2 * w14, 0.02 * w28);
    auto bold = run(s.size(), Font{"Noto Sans", {FontWeight::bold}, FontStyle::normal});
    EXPECT_GT(ts.shape_line(s, 14, std::span(&bold, 1)).width(), w14);
}

// Weight 500 has a face of its own, between Regular and Bold, not Regular standing in for it.
TEST(TextSystem, MediumWeightTextIsSetInTheMediumFace) {
    TestApp t;
    TextSystem& ts = t.app().text_system();
    std::string s = "Sector times and lap deltas";
    auto width_at = [&](int weight) {
        auto r = run(s.size(), Font{"Noto Sans", {weight}, FontStyle::normal});
        return ts.shape_line(s, 40, std::span(&r, 1)).width();
    };
    float regular = width_at(400);
    float medium = width_at(500);
    float bold = width_at(700);
    // A face standing in for weight 500 would give exactly the width of one of its neighbours, so
    // the margin of one pixel on either side rules that out. The large size keeps the differences
    // above it.
    EXPECT_GT(medium, regular + 1);
    EXPECT_LT(medium, bold - 1);
}

TEST(TextSystem, RunsOfSeveralFontsLayEndToEnd) {
    TestApp t;
    TextSystem& ts = t.app().text_system();
    std::string s = "ab12";
    TextRun runs[] = {run(2), run(2, mono())};
    ShapedLine line = ts.shape_line(s, 16, runs);
    auto a = run(2), b = run(2, mono());
    float first = ts.shape_line("ab", 16, std::span(&a, 1)).width();
    float second = ts.shape_line("12", 16, std::span(&b, 1)).width();
    EXPECT_NEAR(line.width(), first + second, 0.01);
    // Byte 2 is the boundary between the runs, so its position is the full width of the first.
    EXPECT_NEAR(line.x_for_index(2), first, 0.01);
    EXPECT_EQ(line.runs().size(), 2u);
}

TEST(TextSystem, NonAsciiIndicesAreBytes) {
    TestApp t;
    TextSystem& ts = t.app().text_system();
    std::string s = "\xC3\xA9t\xC3\xA9";  // "été": 5 bytes, 3 characters
    auto r = run(s.size(), mono());
    ShapedLine line = ts.shape_line(s, 20, std::span(&r, 1));
    float cell = ts.em_advance(mono(), 20);
    // The first character takes bytes 0 and 1, so byte 2 is one cell in and byte 3, after the t,
    // two cells in.
    EXPECT_NEAR(line.x_for_index(2), cell, 0.1);
    EXPECT_NEAR(line.x_for_index(3), 2 * cell, 0.1);
    EXPECT_EQ(line.index_for_x(2 * cell + 1), 3u);
}

TEST(TextSystem, WrapsAtSpacesAndNewlines) {
    TestApp t;
    TextSystem& ts = t.app().text_system();
    std::string s = "aaaa bbbb cccc\ndd";
    auto r = run(s.size(), mono());
    float cell = ts.em_advance(mono(), 10);
    // "aaaa bbbb" takes 9 cells and fits in 9.5; adding " cccc" would need 14.
    auto lines = ts.shape_text(s, 10, std::span(&r, 1), 9.5f * cell);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].line.text(), "aaaa bbbb");
    // The space at byte 9 where the line breaks belongs to neither line's text, and likewise the
    // newline at byte 14.
    EXPECT_EQ(lines[1].start, 10u);
    EXPECT_EQ(lines[1].line.text(), "cccc");
    EXPECT_EQ(lines[2].line.text(), "dd");
    EXPECT_EQ(lines[2].start, 15u);
    // Zero width (min-content): one word per line, long words are not split.
    auto narrow = ts.shape_text("alpha be", 10, std::span(&r, 1), 0.f);
    // The run still spans 17 bytes while this text has 8, so a run reaching past the text has to
    // be accepted.
    ASSERT_EQ(narrow.size(), 2u);
    EXPECT_EQ(narrow[0].line.text(), "alpha");
    // No width: lines only at newlines.
    EXPECT_EQ(ts.shape_text(s, 10, std::span(&r, 1), std::nullopt).size(), 2u);
}

TEST(TextSystem, TruncatesWithAnEllipsis) {
    TestApp t;
    TextSystem& ts = t.app().text_system();
    float cell = ts.em_advance(mono(), 10);
    EXPECT_EQ(ts.truncate_line("short", mono(), 10, 100 * cell), "short");
    std::string cut = ts.truncate_line("a long channel name", mono(), 10, 8 * cell);
    // Sizes are in bytes and the ellipsis takes three of them for one character: seven letters and
    // an ellipsis make 10 bytes, against 19 for the full name.
    EXPECT_LT(cut.size(), std::string("a long channel name").size());
    EXPECT_EQ(cut.substr(cut.size() - 3), "\xE2\x80\xA6");
}

TEST(TextSystem, ShapedLinesAreCachedAcrossOneFrame) {
    TestApp t;
    TextSystem& ts = t.app().text_system();
    auto r = run(5);
    ShapedLine a = ts.shape_line("Speed", 14, std::span(&r, 1));
    std::size_t cached = ts.cached_line_count();
    ts.end_frame();
    ShapedLine b = ts.shape_line("Speed", 14, std::span(&r, 1));
    // Equal data pointers show that the second call returned the stored layout instead of shaping
    // an equal one.
    EXPECT_EQ(a.data(), b.data());
    EXPECT_EQ(ts.cached_line_count(), cached);
    for (int i = 0; i < 3; ++i)
        ts.end_frame();
    // The count covers the cache's own entries, so it reaches zero although a and b are still held
    // here.
    EXPECT_EQ(ts.cached_line_count(), 0u);
}

TEST(TextSystem, TextShapesKeepEachWrapWidthAcrossFrames) {
    TestApp t;
    TextSystem& ts = t.app().text_system();
    std::string s = "aaaa bbbb cccc";
    auto r = run(s.size(), mono());
    float cell = ts.em_advance(mono(), 10);
    auto shapes = ts.text_shapes(s, 10, std::span(&r, 1));
    // Read after text_shapes, so both layouts counted below are made by the first call to wrapped:
    // unwrapped lines are not laid out until a width is asked for.
    std::size_t before = ts.shape_text_count();
    auto narrow = ts.wrapped(*shapes, 9.5f * cell);
    ASSERT_EQ(narrow->lines.size(), 2u);
    EXPECT_EQ(narrow->lines[1].line.text(), "cccc");
    // The width is that of the widest line, 9 cells, not the 9.5 that were offered.
    EXPECT_NEAR(narrow->width, 9 * cell, 0.01);
    // Once for the unwrapped lines, once for the width.
    EXPECT_EQ(ts.shape_text_count(), before + 2);

    // Widths seen before, no width, and widths the unwrapped text fits in wrap nothing again.
    ts.end_frame();
    auto again = ts.text_shapes(s, 10, std::span(&r, 1));
    EXPECT_EQ(again.get(), shapes.get());
    EXPECT_EQ(ts.wrapped(*again, 9.5f * cell), narrow);
    auto whole = ts.wrapped(*again, std::nullopt);
    // The text is exactly 14 cells wide, so this is the narrowest width that still needs no
    // wrapping.
    EXPECT_EQ(ts.wrapped(*again, 14 * cell), whole);
    EXPECT_EQ(ts.wrapped(*again, 500), whole);
    EXPECT_EQ(whole->lines.size(), 1u);
    EXPECT_EQ(ts.shape_text_count(), before + 2);

    // The oldest of the narrower widths gives way once more widths are asked for.
    for (float cells : {0.f, 4.5f, 5.5f})
        ts.wrapped(*again, cells * cell);
    EXPECT_EQ(ts.shape_text_count(), before + 5);
    // The test still holds narrow, so its address cannot be reused and a different pointer means a
    // new layout.
    EXPECT_NE(ts.wrapped(*again, 9.5f * cell), narrow);
    EXPECT_EQ(ts.shape_text_count(), before + 6);
}

TEST(TextSystem, TextShapesKeepApartWhatPaintsDifferently) {
    TestApp t;
    TextSystem& ts = t.app().text_system();
    TextRun black_run = run(5);
    TextRun red_run = black_run;
    red_run.color = rgb(0xcc0000);
    TextRun underlined = black_run;
    underlined.underline = true;
    auto a = ts.text_shapes("Speed", 14, std::span(&black_run, 1));
    auto b = ts.text_shapes("Speed", 14, std::span(&red_run, 1));
    auto c = ts.text_shapes("Speed", 14, std::span(&underlined, 1));
    auto d = ts.text_shapes("Speed", 15, std::span(&black_run, 1));
    TextRun bold = black_run;
    bold.font.weight.value = FontWeight::bold;
    auto e = ts.text_shapes("Speed", 14, std::span(&bold, 1));
    // Asked for after the variants, so it also shows that they did not displace the first entry.
    auto same = ts.text_shapes("Speed", 14, std::span(&black_run, 1));
    auto longer = ts.text_shapes("Speeds", 14, std::span(&black_run, 1));
    EXPECT_NE(a.get(), b.get());
    EXPECT_NE(a.get(), c.get());
    EXPECT_NE(a.get(), d.get());
    EXPECT_NE(a.get(), e.get());
    EXPECT_EQ(a.get(), same.get());
    // The run is the same five bytes as for "Speed", so the text itself has to be part of what
    // tells shapes apart.
    EXPECT_EQ(ts.wrapped(*longer, std::nullopt)->lines[0].line.text(), "Speeds");
    EXPECT_EQ(ts.wrapped(*b, std::nullopt)->lines[0].line.runs()[0].color, rgb(0xcc0000));
    // Unused for more than two frames, the shapes are dropped.
    for (int i = 0; i < 3; ++i)
        ts.end_frame();
    // Holding a keeps its address taken, so newly made shapes cannot compare equal to it by
    // chance.
    EXPECT_NE(ts.text_shapes("Speed", 14, std::span(&black_run, 1)).get(), a.get());
}
