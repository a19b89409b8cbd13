// The app's reach into the desktop: the clipboard, desktop preferences and opening addresses.

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QUrl>

#include "ui-framework/app.hpp"
#include "ui-framework/window_options.hpp"

namespace kui {

void App::write_to_clipboard(const ClipboardItem& item) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(item.text));
}

std::optional<ClipboardItem> App::read_from_clipboard() const {
    QString text = QGuiApplication::clipboard()->text();
    // A null string means the clipboard offers no text and gives an empty optional; text that is
    // empty but not null still yields an item.
    if (text.isNull())
        return std::nullopt;
    return ClipboardItem{text.toStdString()};
}

// The id is the screen's position in Qt's current list, so it can refer to another screen once one
// is attached or removed. Keep ids no longer than that list stays the same.
std::vector<DisplayInfo> App::displays() const {
    std::vector<DisplayInfo> out;
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const QRect g = screens[i]->geometry();
        out.push_back({DisplayId{static_cast<std::uint32_t>(i)},
                       Bounds{{static_cast<Pixels>(g.x()), static_cast<Pixels>(g.y())},
                              {static_cast<Pixels>(g.width()), static_cast<Pixels>(g.height())}},
                       screens[i] == primary});
    }
    return out;
}

// Takes a fresh list each time and returns a copy; without any screen the result is empty.
std::optional<DisplayInfo> App::primary_display() const {
    for (const DisplayInfo& d : displays())
        if (d.primary)
            return d;
    return std::nullopt;
}

bool App::should_auto_hide_scrollbars() const {
    return false;
}

bool App::prefers_reduced_motion() const {
    return false;
}

// The checks run from the address to the environment: syntax, scheme, headless mode, then the
// desktop itself. A headless app therefore still reports a malformed address or a refused scheme
// as such. A "file" address parses well but stops at the scheme check.
std::expected<void, UiError> App::open_url(std::string_view url) {
    // The length is passed along because a string_view need not end in a null character. Strict
    // mode rejects malformed input where Qt's default would try to repair it.
    QUrl parsed(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())),
                QUrl::StrictMode);
    if (url.empty() || !parsed.isValid())
        return std::unexpected(UiError{"not a valid address: " + std::string(url)});
    QString scheme = parsed.scheme().toLower();
    if (scheme != "http" && scheme != "https" && scheme != "mailto")
        return std::unexpected(
            UiError{"only web and mail addresses are opened, not " + std::string(url)});
    if (headless())
        return std::unexpected(UiError{"a headless app opens no addresses"});
    if (!QDesktopServices::openUrl(parsed))
        return std::unexpected(UiError{"the desktop could not open " + std::string(url)});
    return {};
}

}  // namespace kui
