#pragma once
// What a shaped line holds besides its text: one shaped segment per font run, laid end to end.

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QTextLayout>
#include <memory>
#include <string>
#include <vector>

namespace kui::detail {

struct ShapedSegment {
    float x = 0;
    float width = 0;
    std::size_t byte_start = 0;
    std::size_t byte_len = 0;
    // byte offset (relative to the segment) -> UTF-16 offset, one entry per byte plus the end.
    std::vector<int> utf16_at_byte;
    std::unique_ptr<QTextLayout> layout;
    QList<QGlyphRun> glyphs;
    QFont font;
};

struct ShapedLineData {
    std::string text;
    float font_size = 0;
    float width = 0;
    float ascent = 0;
    float descent = 0;
    std::vector<ShapedSegment> segments;
};

// The device the text system measures against: 72 dots per inch, so a point is a pixel.
const QPaintDevice* text_reference_device();
QFont make_qfont(const std::string& family, int weight, bool italic, float pixel_size);

}  // namespace kui::detail
