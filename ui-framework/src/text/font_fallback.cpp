// Glyphs the embedded fonts lack (Chinese, Japanese and Korean text in the kit's zh locales,
// file names, driver names) come from the packaged Noto CJK font. It is read from the system's
// font folder rather than embedded, being some twenty times larger than every embedded font.

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QString>
#include <QStringList>

#include "text/font_fallback.hpp"

namespace kui::detail {

namespace {

constexpr const char* cjk_font_files[] = {
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc",
};

// Simplified Chinese first: the kit's zh locales are the common case.
const QStringList& cjk_families() {
    static const QStringList families = {"Noto Sans CJK SC", "Noto Sans CJK TC", "Noto Sans CJK JP",
                                         "Noto Sans CJK KR"};
    return families;
}

}  // namespace

bool add_cjk_fallback() {
    bool any = false;
    for (const char* path : cjk_font_files)
        if (QFile::exists(path) && QFontDatabase::addApplicationFont(path) >= 0)
            any = true;
    if (!any)
        return false;
    for (const char* family : {"Noto Sans", "Noto Sans Mono"})
        QFont::insertSubstitutions(family, cjk_families());
    return true;
}

}  // namespace kui::detail
