// The CJK fallback registered on the first text that needs a glyph the embedded fonts lack. A
// text all of whose characters every embedded face of its family holds is drawn by that face
// alone, so registering the fallback later changes nothing it drew.

#include <QByteArray>
#include <QRawFont>
#include <QString>
#include <atomic>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "text/font_coverage.hpp"
#include "text/font_fallback.hpp"

namespace kui::detail {
std::span<const std::span<const unsigned char>> embedded_fonts();

namespace {

std::mutex fallback_mutex;
std::atomic<bool> armed{false};
std::atomic<bool> settled{false};  // registered, or never to be

bool is_ascii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// One embedded face's characters: read from its tables, or, for a face whose tables the reader
// refuses, asked of the font engine.
struct EmbeddedFace {
    std::optional<FaceCoverage> coverage;
    QRawFont engine_face;

    bool holds(char32_t ucs4) const {
        return coverage ? coverage->holds(ucs4) : engine_face.supportsCharacter(ucs4);
    }
};

std::optional<std::pair<std::string, EmbeddedFace>> embedded_face(
    std::span<const unsigned char> font) {
    if (auto coverage = read_face_coverage(font)) {
        std::string family = coverage->family;
        return std::pair{std::move(family),
                         EmbeddedFace{.coverage = std::move(coverage), .engine_face = {}}};
    }
    // The embedded bytes live as long as the program: read in place, not copied.
    QRawFont raw(QByteArray::fromRawData(reinterpret_cast<const char*>(font.data()),
                                         static_cast<qsizetype>(font.size())),
                 12);
    if (!raw.isValid())
        return std::nullopt;
    return std::pair{raw.familyName().toStdString(),
                     EmbeddedFace{.coverage = std::nullopt, .engine_face = raw}};
}

// The embedded faces by family; read once, on the first text outside ASCII.
const std::map<std::string, std::vector<EmbeddedFace>, std::less<>>& embedded_faces() {
    static const auto faces = [] {
        std::map<std::string, std::vector<EmbeddedFace>, std::less<>> out;
        for (auto font : embedded_fonts())
            if (auto face = embedded_face(font))
                out[face->first].push_back(std::move(face->second));
        return out;
    }();
    return faces;
}

bool embedded_faces_hold(std::string_view family, std::string_view text) {
    const auto& faces = embedded_faces();
    auto it = faces.find(family);
    if (it == faces.end())
        return false;
    const QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (char32_t ucs4 : qtext.toUcs4()) {
        if (ucs4 < 0x80)
            continue;
        for (const EmbeddedFace& face : it->second)
            if (!face.holds(ucs4))
                return false;
    }
    return true;
}

}  // namespace

void arm_cjk_fallback() {
    armed = true;
}

void add_cjk_fallback_if_needed(std::string_view family, std::string_view text) {
    if (settled || !armed || is_ascii(text))
        return;
    std::lock_guard lock(fallback_mutex);
    if (settled || embedded_faces_hold(family, text))
        return;
    (void)add_cjk_fallback();
    settled = true;
}

}  // namespace kui::detail
