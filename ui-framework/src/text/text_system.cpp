/*
 * Shapes text with Qt and keeps the results between frames. Runs are first made to cover the text
 * exactly; the text is then split at its newlines, and each paragraph is shaped as one line, with
 * a Qt layout per run, and broken only when it is wider than the wrap width. Lines, broken
 * paragraphs and whole texts are cached and stamped with the frame that looked them up, and
 * end_frame drops the stale ones. Offsets handed out are UTF-8 bytes while Qt counts UTF-16 units,
 * so tables translate between the two.
 */
#include "ui-framework/text_system.hpp"

#include <QByteArray>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QString>
#include <QTextLine>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/qt_app.hpp"
#include "text/font_fallback.hpp"
#include "text/shaped_line_data.hpp"
#include "text/text_shapes.hpp"

namespace kui {

namespace detail {
std::span<const std::span<const unsigned char>> embedded_fonts();

const QPaintDevice* text_reference_device() {
    // Built on first use and never deleted, so layouts still alive at exit can go on pointing at
    // it.
    static QImage* device = [] {
        auto* image = new QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        image->setDotsPerMeterX(2835);  // 72 dpi
        image->setDotsPerMeterY(2835);
        return image;
    }();
    return device;
}

QFont make_qfont(const std::string& family, int weight, bool italic, float pixel_size) {
    QFont font(QString::fromStdString(family));
    // Points, not pixels, because the reference device has 72 dots per inch: 14 pixels is asked
    // for as 14 points. Qt refuses a size of zero or less, hence the floor of 0.1.
    font.setPointSizeF(std::max(0.1f, pixel_size));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    font.setItalic(italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}
}  // namespace detail

namespace {

using detail::ShapedLineData;
using detail::ShapedSegment;

// UTF-16 offsets of every UTF-8 byte offset of `text` (continuation bytes map to their character).
std::vector<int> utf16_offsets(std::string_view text) {
    // One entry more than there are bytes, so the end of the text can be looked up too. For
    // characters of 1, 2 and 4 bytes in a row the table is 0, 1 1, 2 2 2 2, 4.
    std::vector<int> out(text.size() + 1, 0);
    int u16 = 0;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t n = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
        n = std::min(n, text.size() - i);
        for (std::size_t k = 0; k < n; ++k)
            out[i + k] = u16;
        // Four-byte characters lie beyond U+FFFF and take a surrogate pair, two UTF-16 units.
        u16 += n == 4 ? 2 : 1;
        i += n;
    }
    out[text.size()] = u16;
    return out;
}

// The offsets never decrease, so a binary search finds the first byte of the character at `u16`.
// An offset between the halves of a surrogate pair gives the byte after that character: with 0 0 0
// 0 2, asking for 1 gives 4.
std::size_t byte_for_utf16(const std::vector<int>& offsets, int u16) {
    auto it = std::lower_bound(offsets.begin(), offsets.end(), u16);
    return static_cast<std::size_t>(it - offsets.begin());
}

QFont qfont(const Font& font, float size) {
    return detail::make_qfont(font.family.str(), font.weight.value, font.style == FontStyle::italic,
                              size);
}

// The runs stretched or cut to cover exactly `len` bytes.
std::vector<TextRun> cover(std::span<const TextRun> runs, std::size_t len) {
    std::vector<TextRun> out;
    out.reserve(std::max<std::size_t>(runs.size(), 1));
    // Runs of 3 and 4 bytes over 5 bytes become 3 and 2; over 10 they become 3 and 7, the last run
    // taking what is left. Empty runs are dropped, and a text of no bytes gets no runs.
    std::size_t at = 0;
    for (const TextRun& r : runs) {
        if (at >= len)
            break;
        TextRun chunk = r;
        chunk.len = std::min(r.len, len - at);
        if (chunk.len == 0)
            continue;
        out.push_back(chunk);
        at += chunk.len;
    }
    if (at < len) {
        TextRun rest = runs.empty() ? TextRun{} : runs.back();
        if (!out.empty() && runs.size() > 0) {
            out.back().len += len - at;
        } else {
            rest.len = len - at;
            out.push_back(rest);
        }
    }
    return out;
}

// Slices runs covering a text to the byte range [start, start + len).
std::vector<TextRun> slice_runs(std::span<const TextRun> runs, std::size_t start, std::size_t len) {
    std::vector<TextRun> out;
    std::size_t at = 0;
    for (const TextRun& r : runs) {
        // The overlap of this run with the wanted range. Runs of 5 and 5 sliced at 3 for 4 bytes
        // give 2 and 2; a run that only touches the range gives nothing.
        std::size_t a = std::max(at, start);
        std::size_t b = std::min(at + r.len, start + len);
        if (b > a) {
            TextRun chunk = r;
            chunk.len = b - a;
            out.push_back(chunk);
        }
        at += r.len;
    }
    return out;
}

// What a shaped line depends on: the text, the size, and each run's font and length.
void write_line_key(std::string& key, std::string_view text, float size,
                    std::span<const TextRun> runs) {
    // Sized once: the key of a code row holds its text and a few dozen runs.
    const std::size_t family = runs.empty() ? 0 : runs.front().font.family.size();
    const std::size_t per_run = family + 2 + sizeof(int) + sizeof(std::size_t);
    key.reserve(text.size() + 1 + sizeof size + runs.size() * per_run);
    key = text;
    key.push_back('\0');
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    for (const TextRun& r : runs) {
        key.append(r.font.family.view());
        key.push_back('\0');
        int w = r.font.weight.value;
        key.append(reinterpret_cast<const char*>(&w), sizeof w);
        key.push_back(r.font.style == FontStyle::italic ? 'i' : 'n');
        key.append(reinterpret_cast<const char*>(&r.len), sizeof r.len);
    }
}

std::string cache_key(std::string_view text, float size, std::span<const TextRun> runs) {
    std::string key;
    write_line_key(key, text, size, runs);
    return key;
}

// Tells whether `runs` can be used as they are. An empty run fails the test, since cover would
// drop it and the same look would otherwise get two different keys.
bool covers_exactly(std::span<const TextRun> runs, std::size_t len) {
    std::size_t total = 0;
    for (const TextRun& r : runs) {
        if (r.len == 0)
            return false;
        total += r.len;
    }
    return total == len && !runs.empty();
}

// Needs runs that cover `text` exactly, as cover returns them: `at` walks through the text by
// their lengths. Each run is laid out alone, so kerning and ligatures do not reach across a run's
// edge. Without runs, as for an empty text, the result has no segments and its width, ascent and
// descent are 0.
std::shared_ptr<const ShapedLineData> shape(std::string_view text, float size,
                                            const std::vector<TextRun>& runs) {
    auto data = std::make_shared<ShapedLineData>();
    data->text = std::string(text);
    data->font_size = size;
    std::size_t at = 0;
    float x = 0;
    for (const TextRun& run : runs) {
        ShapedSegment seg;
        seg.x = x;
        seg.byte_start = at;
        seg.byte_len = run.len;
        std::string_view chunk = text.substr(at, run.len);
        detail::add_cjk_fallback_if_needed(run.font.family.str(), chunk);
        seg.utf16_at_byte = utf16_offsets(chunk);
        seg.font = qfont(run.font, size);
        seg.layout = std::make_unique<QTextLayout>(
            QString::fromUtf8(chunk.data(), static_cast<qsizetype>(chunk.size())), seg.font,
            const_cast<QPaintDevice*>(detail::text_reference_device()));
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setUseDesignMetrics(true);
        seg.layout->setTextOption(option);
        seg.layout->beginLayout();
        QTextLine line = seg.layout->createLine();
        if (line.isValid())
            line.setLineWidth(1e7);
        seg.layout->endLayout();
        QFontMetricsF metrics(seg.font, detail::text_reference_device());
        data->ascent = std::max(data->ascent, static_cast<float>(metrics.ascent()));
        data->descent = std::max(data->descent, static_cast<float>(metrics.descent()));
        seg.width = line.isValid() ? static_cast<float>(line.horizontalAdvance()) : 0.f;
        seg.glyphs = seg.layout->glyphRuns();
        x += seg.width;
        at += run.len;
        data->segments.push_back(std::move(seg));
    }
    data->width = x;
    return data;
}

}  // namespace

// `cache` holds single shaped lines, `wrapped` the lines of a paragraph broken at one width, and
// `texts` whole texts. Each entry carries the frame it was last looked up in, which end_frame
// compares with `frame`.
struct TextSystem::Impl {
    struct Entry {
        std::shared_ptr<const ShapedLineData> data;
        std::uint64_t frame = 0;
    };
    struct Wrapped {
        std::vector<WrappedLine> lines;
        std::uint64_t frame = 0;
    };
    std::unordered_map<std::string, Entry> cache;
    std::unordered_map<std::string, Wrapped> wrapped;
    // By detail::text_shapes_hash; texts whose hashes meet are told apart by their parts.
    std::unordered_multimap<std::uint64_t, std::shared_ptr<detail::TextShapes>> texts;
    std::uint64_t frame = 0;
    std::size_t shape_text_count = 0;
};

TextSystem::TextSystem() : impl_(std::make_unique<Impl>()) {
    detail::ensure_qt_application(true);
}
TextSystem::~TextSystem() = default;

std::expected<void, UiError> TextSystem::add_fonts(
    std::span<const std::span<const unsigned char>> fonts) {
    for (std::span<const unsigned char> bytes : fonts) {
        // The font database keeps what it is given and reads glyphs from it as they are drawn:
        // a font file is megabytes, and these bytes live as long as it does.
        QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<qsizetype>(bytes.size()));
        // Stops at the first font Qt refuses with a negative id; those before it stay registered.
        if (QFontDatabase::addApplicationFontFromData(data) < 0)
            return std::unexpected(UiError{"the font data could not be read"});
    }
    return {};
}

void TextSystem::add_builtin_fonts() {
    static bool added = false;  // the font database is process-wide
    if (added)
        return;
    added = true;
    (void)add_fonts(detail::embedded_fonts());
    // Without it CJK text falls back to whatever is installed; it is read when first needed.
    detail::arm_cjk_fallback();
}

ShapedLine TextSystem::shape_line(std::string_view text, Pixels font_size,
                                  std::span<const TextRun> runs) {
    return shape_line(text, font_size, cover(runs, text.size()));
}

ShapedLine TextSystem::shape_line(std::string_view text, Pixels font_size,
                                  std::vector<TextRun>&& runs) {
    // Runs that already fit are moved, not copied; the key is built from the covered form, so a
    // short list and its stretched form find the same entry.
    std::vector<TextRun> covered =
        covers_exactly(runs, text.size()) ? std::move(runs) : cover(runs, text.size());
    std::string key = cache_key(text, font_size, covered);
    auto it = impl_->cache.find(key);
    if (it == impl_->cache.end()) {
        it = impl_->cache.emplace(std::move(key), Impl::Entry{shape(text, font_size, covered), 0})
                 .first;
    }
    it->second.frame = impl_->frame;
    // The key leaves out colour and underline: lines that differ only there share one shaping, and
    // each takes its own runs along.
    return ShapedLine(it->second.data, std::move(covered));
}

std::vector<WrappedLine> TextSystem::shape_text(std::string_view text, Pixels font_size,
                                                std::span<const TextRun> runs,
                                                std::optional<Pixels> wrap_width) {
    ++impl_->shape_text_count;
    std::vector<TextRun> covered = cover(runs, text.size());
    std::vector<WrappedLine> out;
    std::size_t para_start = 0;
    // One round per paragraph, the last having no newline after it. An "a" followed by a newline
    // gives two lines, at 0 and 2, and an empty text gives one, so the result is never empty.
    for (;;) {
        std::size_t nl = text.find('\n', para_start);
        std::size_t para_end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view para = text.substr(para_start, para_end - para_start);
        auto para_runs = slice_runs(covered, para_start, para.size());
        if (para_runs.empty() && !covered.empty()) {
            para_runs.push_back(covered.back());
            para_runs.back().len = 0;
        }
        ShapedLine whole = shape_line(para, font_size, para_runs);
        std::string wrap_key;
        if (wrap_width && !para.empty() && whole.width() > *wrap_width)
            wrap_key = cache_key(para, font_size, para_runs) + '\x01' + std::to_string(*wrap_width);
        // An empty wrap key means the paragraph fits, is empty, or has no width to keep to; it
        // stays one line.
        auto cached = wrap_key.empty() ? impl_->wrapped.end() : impl_->wrapped.find(wrap_key);
        if (wrap_key.empty()) {
            out.push_back({para_start, std::move(whole)});
        } else if (cached != impl_->wrapped.end()) {
            cached->second.frame = impl_->frame;
            for (const WrappedLine& line : cached->second.lines)
                out.push_back({para_start + line.start, line.line});
        } else {
            std::size_t first_line = out.size();
            // Break points come from a layout of the whole paragraph; each line is then shaped
            // on its own so that it paints and measures exactly like a single line.
            QString qtext = QString::fromUtf8(para.data(), static_cast<qsizetype>(para.size()));
            auto offsets = utf16_offsets(para);
            QTextLayout layout(qtext, qfont(para_runs.front().font, font_size),
                               const_cast<QPaintDevice*>(detail::text_reference_device()));
            QList<QTextLayout::FormatRange> formats;
            std::size_t at = 0;
            for (const TextRun& r : para_runs) {
                QTextLayout::FormatRange range;
                range.start = offsets[at];
                // Runs count bytes and Qt counts UTF-16 units, so both ends go through the table.
                // The last run reaches its extra end entry.
                range.length = offsets[at + r.len] - offsets[at];
                range.format.setFont(qfont(r.font, font_size));
                formats.push_back(range);
                at += r.len;
            }
            layout.setFormats(formats);
            QTextOption option;
            option.setUseDesignMetrics(true);
            // At a width of 0 or less only word boundaries may break, so the widest line is the
            // widest word, as a min-content measure needs. Above 0, a word too long for the line
            // may be cut anywhere.
            option.setWrapMode(*wrap_width <= 0 ? QTextOption::WordWrap
                                                : QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            for (;;) {
                QTextLine line = layout.createLine();
                if (!line.isValid())
                    break;
                line.setLineWidth(std::max(0.f, *wrap_width));
            }
            layout.endLayout();
            for (int i = 0; i < layout.lineCount(); ++i) {
                QTextLine line = layout.lineAt(i);
                std::size_t a = byte_for_utf16(offsets, line.textStart());
                std::size_t b = byte_for_utf16(offsets, line.textStart() + line.textLength());
                std::string_view chunk = para.substr(a, b - a);
                // Spaces at a break hang past the line's end.
                std::size_t trimmed = chunk.find_last_not_of(' ');
                // With "ab" and two spaces the last non-space is at 1, so 2 bytes are visible; a
                // chunk of spaces alone has none. The paragraph's last line is not trimmed and
                // keeps its trailing spaces.
                std::size_t visible = trimmed == std::string_view::npos ? 0 : trimmed + 1;
                if (i + 1 < layout.lineCount())
                    chunk = chunk.substr(0, visible);
                out.push_back({para_start + a, shape_line(chunk, font_size,
                                                          slice_runs(para_runs, a, chunk.size()))});
            }
            // Kept by paragraph and width: a wrapped paragraph is broken once, not every frame.
            Impl::Wrapped entry;
            entry.frame = impl_->frame;
            // Starts are kept relative to the paragraph and shifted back on a hit: a line at 14 in
            // a paragraph that starts at 10 is kept as 4.
            for (std::size_t i = first_line; i < out.size(); ++i)
                entry.lines.push_back({out[i].start - para_start, out[i].line});
            impl_->wrapped.emplace(std::move(wrap_key), std::move(entry));
        }
        if (nl == std::string_view::npos)
            break;
        para_start = nl + 1;
    }
    return out;
}

// Finds or makes the entry that wrapped() fills; nothing is shaped here. The caller shares
// ownership, so the shapes outlive their eviction by end_frame while it holds them.
std::shared_ptr<detail::TextShapes> TextSystem::text_shapes(std::string_view text, Pixels font_size,
                                                            std::span<const TextRun> runs) {
    // Every element asks once a frame: runs that already cover the text are looked up as they
    // are.
    std::vector<TextRun> covered;
    if (!covers_exactly(runs, text.size())) {
        covered = cover(runs, text.size());
        runs = covered;
    }
    std::uint64_t hash = detail::text_shapes_hash(text, font_size);
    auto [it, end] = impl_->texts.equal_range(hash);
    // Different texts may share a hash, so candidates are compared in full. Reaching `end` means
    // none matched, and a new entry goes in beside them.
    while (it != end && !detail::shapes_are_for(*it->second, text, font_size, runs))
        ++it;
    if (it == end) {
        auto shapes = std::make_shared<detail::TextShapes>();
        shapes->text = std::string(text);
        shapes->font_size = font_size;
        shapes->runs.assign(runs.begin(), runs.end());
        it = impl_->texts.emplace(hash, std::move(shapes));
    }
    it->second->frame = impl_->frame;
    return it->second;
}

// Fills `shapes` as widths are asked for. The reference is to a pointer inside `shapes`: a new
// width may replace what a slot holds, so copy the pointer to keep the lines.
const std::shared_ptr<const WrappedText>& TextSystem::wrapped(detail::TextShapes& shapes,
                                                              std::optional<Pixels> wrap_width) {
    auto wrap = [&](std::optional<Pixels> width) {
        auto out = std::make_shared<WrappedText>();
        out->lines = shape_text(shapes.text, shapes.font_size, shapes.runs, width);
        for (const WrappedLine& line : out->lines)
            out->width = std::max(out->width, line.line.width());
        return out;
    };
    // Comes first even when a width is given, because its own width decides whether any wrapping
    // is needed. It still has a line per paragraph.
    if (!shapes.unwrapped)
        shapes.unwrapped = wrap(std::nullopt);
    // shape_text breaks only a paragraph wider than the width: at or above the widest there is
    // nothing to break.
    if (!wrap_width || *wrap_width >= shapes.unwrapped->width)
        return shapes.unwrapped;
    // An unused slot has a wrap width of 0, so without the test of its text it would pass for a
    // real wrap at 0.
    for (const detail::TextShapes::Slot& slot : shapes.slots)
        if (slot.text && slot.wrap_width == *wrap_width)
            return slot.text;
    // Slots are filled in turn, 0, 1, 2, then 0 again; a hit does not spare a slot its turn.
    detail::TextShapes::Slot& slot = shapes.slots[shapes.next_slot];
    shapes.next_slot = static_cast<std::uint8_t>((shapes.next_slot + 1) % shapes.slots.size());
    slot = {*wrap_width, wrap(wrap_width)};
    return slot.text;
}

// Grows with each shape_text call, those of wrapped() included; a width found in its slots adds
// nothing.
std::size_t TextSystem::shape_text_count() const {
    return impl_->shape_text_count;
}

// Measures the text as a whole in one font, outside the caches. Text that fits comes back byte for
// byte; other text is cut at the right with an ellipsis, and a negative width counts as 0.
std::string TextSystem::truncate_line(std::string_view text, const Font& font, Pixels font_size,
                                      Pixels width) {
    QFontMetricsF metrics(qfont(font, font_size), detail::text_reference_device());
    QString q = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (metrics.horizontalAdvance(q) <= width)
        return std::string(text);
    return metrics.elidedText(q, Qt::ElideRight, std::max(0.f, width)).toStdString();
}

Pixels TextSystem::em_advance(const Font& font, Pixels font_size) {
    return static_cast<Pixels>(
        QFontMetricsF(qfont(font, font_size), detail::text_reference_device())
            .horizontalAdvance(QChar('m')));
}

// Moves the frame count on, then drops what was not looked up lately. An entry last used in frame
// 5 stays while the count is 6 or 7 and goes when it reaches 8.
void TextSystem::end_frame() {
    ++impl_->frame;
    std::erase_if(impl_->cache, [&](const auto& e) { return e.second.frame + 2 < impl_->frame; });
    std::erase_if(impl_->wrapped, [&](const auto& e) { return e.second.frame + 2 < impl_->frame; });
    std::erase_if(impl_->texts, [&](const auto& e) { return e.second->frame + 2 < impl_->frame; });
}

std::size_t TextSystem::cached_line_count() const {
    return impl_->cache.size();
}

// ---- ShapedLine ----

const std::vector<TextRun>& ShapedLine::runs() const {
    // A line without data must return a reference too, so an empty list has to outlive the call.
    static const std::vector<TextRun> none;
    return runs_ ? *runs_ : none;
}

Pixels ShapedLine::width() const {
    return data_ ? data_->width : 0;
}
Pixels ShapedLine::font_size() const {
    return data_ ? data_->font_size : 0;
}
const std::string& ShapedLine::text() const {
    static const std::string empty;
    return data_ ? data_->text : empty;
}

Pixels ShapedLine::x_for_index(std::size_t index) const {
    if (!data_)
        return 0;
    for (const auto& seg : data_->segments) {
        // An index on the border of two segments counts as the end of the first: with segments of
        // 3 and 4 bytes, index 3 is the end of the first and 5 is byte 2 of the second. An index
        // past the text gets the full width.
        if (index <= seg.byte_start + seg.byte_len) {
            std::size_t local = index < seg.byte_start ? 0 : index - seg.byte_start;
            QTextLine line = seg.layout->lineAt(0);
            if (!line.isValid())
                return seg.x;
            return seg.x + static_cast<Pixels>(line.cursorToX(seg.utf16_at_byte[local]));
        }
    }
    return data_->width;
}

std::size_t ShapedLine::index_for_x(Pixels x) const {
    if (!data_ || data_->segments.empty())
        return 0;
    for (const auto& seg : data_->segments) {
        // The last segment also takes an x beyond the line, and an x left of 0 goes to the first.
        if (x < seg.x + seg.width || &seg == &data_->segments.back()) {
            QTextLine line = seg.layout->lineAt(0);
            if (!line.isValid())
                return seg.byte_start;
            // Qt picks the cursor position nearest to x, which the table turns back into a byte of
            // the whole text.
            int u16 = line.xToCursor(x - seg.x);
            return seg.byte_start + byte_for_utf16(seg.utf16_at_byte, u16);
        }
    }
    return data_->text.size();
}

}  // namespace kui
