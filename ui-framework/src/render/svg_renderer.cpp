/*
 * Turns SVG files into single-colour images and keeps both results of that work in caches.
 * render() first looks for a finished image, then for a parsed document, and loads from source_
 * only when neither is there. Every path, size and tint combination has its own image, while one
 * document per path serves all sizes and tints.
 */
#include "render/svg_renderer.hpp"

#include <QByteArray>
#include <QPainter>
#include <QSvgRenderer>

#include "render/qt_convert.hpp"

namespace kui {

SvgRenderer::SvgRenderer() = default;
SvgRenderer::~SvgRenderer() = default;

QImage SvgRenderer::render(const std::string& path, QSize size, Hsla color) {
    if (path.empty() || size.isEmpty() || !source_)
        return {};
    QColor tint = detail::to_qcolor(color);
    // Opaque black at 16 by 16 gives the path, a line break, then "16x16#4278190080".
    std::string key = path + '\n' + std::to_string(size.width()) + 'x' +
                      std::to_string(size.height()) + '#' + std::to_string(tint.rgba());
    if (auto it = images_.find(key); it != images_.end())
        return it->second;

    auto doc = documents_.find(path);
    if (doc == documents_.end()) {
        auto bytes = source_->load(path);
        std::unique_ptr<QSvgRenderer> renderer;
        // A failed or missing asset draws nothing. The document is read where the source keeps it.
        if (bytes && *bytes) {
            renderer = std::make_unique<QSvgRenderer>(
                QByteArray::fromRawData(reinterpret_cast<const char*>((*bytes)->data()),
                                        static_cast<qsizetype>((*bytes)->size())));
            if (!renderer->isValid())
                renderer.reset();
        }
        // A null renderer is stored too, so a path that failed once is not loaded again.
        doc = documents_.emplace(path, std::move(renderer)).first;
    }
    if (!doc->second)
        return {};

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter's scope ends before the image is shared with the cache and the caller.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        doc->second->render(&p, QRectF(0, 0, size.width(), size.height()));
        // SourceIn keeps the alpha already drawn and replaces the colour.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), tint);
    }
    // The images are dropped all at once when a new one finds 1025 stored; the parsed documents
    // stay.
    if (images_.size() > 1024)
        images_.clear();
    images_.emplace(std::move(key), image);
    return image;
}

}  // namespace kui
