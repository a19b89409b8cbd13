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
#include <vector>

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

// The embedded faces by family; read once, on the first text outside ASCII.
const std::map<QString, std::vector<QRawFont>>& embedded_faces() {
    static const auto faces = [] {
        std::map<QString, std::vector<QRawFont>> out;
        for (auto font : embedded_fonts()) {
            // The embedded bytes live as long as the program: read in place, not copied.
            QRawFont raw(QByteArray::fromRawData(reinterpret_cast<const char*>(font.data()),
                                                 static_cast<qsizetype>(font.size())),
                         12);
            if (raw.isValid())
                out[raw.familyName()].push_back(raw);
        }
        return out;
    }();
    return faces;
}

bool embedded_faces_hold(std::string_view family, std::string_view text) {
    const auto& faces = embedded_faces();
    auto it = faces.find(QString::fromUtf8(family.data(), static_cast<qsizetype>(family.size())));
    if (it == faces.end())
        return false;
    const QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (char32_t ucs4 : qtext.toUcs4()) {
        if (ucs4 < 0x80)
            continue;
        for (const QRawFont& face : it->second)
            if (!face.supportsCharacter(ucs4))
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
