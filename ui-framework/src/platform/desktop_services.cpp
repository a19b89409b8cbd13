// The app's reach into the desktop: the clipboard, desktop preferences and opening addresses.

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QString>
#include <QUrl>

#include "ui-framework/app.hpp"

namespace kui {

void App::write_to_clipboard(const ClipboardItem& item) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(item.text));
}

std::optional<ClipboardItem> App::read_from_clipboard() const {
    QString text = QGuiApplication::clipboard()->text();
    if (text.isNull())
        return std::nullopt;
    return ClipboardItem{text.toStdString()};
}

bool App::should_auto_hide_scrollbars() const {
    return false;
}

bool App::prefers_reduced_motion() const {
    return false;
}

std::expected<void, UiError> App::open_url(std::string_view url) {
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
