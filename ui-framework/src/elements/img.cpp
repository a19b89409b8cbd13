/*
 * Turns encoded image bytes, raster or SVG, into packed premultiplied RGBA pixels, and lays out
 * and paints an element that shows them. Decoding checks size limits before the main allocation
 * and reports failure as an error value. Layout takes its picture ready-made or loads and decodes
 * an asset by path, then leaves it in image_ for painting. Painting therefore relies on layout
 * having run first, and draws nothing when image_ is null.
 */
#include "ui-framework/img.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cstring>

#include "ui-framework/svg_data.hpp"
#include "ui-framework/window.hpp"

namespace kui {

namespace {

// Refused before any pixels are allocated: an image's header may claim any size.
constexpr int max_side = 16384;
// 67,108,864 pixels, or 256 MiB at four bytes each. An image of 16384 by 4096 just fits, while
// 16384 by 16384 passes the side limit and is refused here.
constexpr qint64 max_pixels = 64ll * 1024 * 1024;

// The product is taken in 64 bits because two large int sides could overflow before the
// comparison.
bool too_large(QSize size) {
    return size.width() > max_side || size.height() > max_side ||
           qint64(size.width()) * size.height() > max_pixels;
}

std::shared_ptr<const ImageData> image_data_of(QImage image) {
    image = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    auto data = std::make_shared<ImageData>();
    data->width = image.width();
    data->height = image.height();
    data->rgba.resize(static_cast<std::size_t>(data->width) * data->height * 4);
    // Copied row by row since a QImage may pad its scan lines, while rgba is packed: in an image
    // 10 pixels wide, row 2 starts at byte 80.
    for (int y = 0; y < data->height; ++y)
        std::memcpy(&data->rgba[static_cast<std::size_t>(y) * data->width * 4],
                    image.constScanLine(y), static_cast<std::size_t>(data->width) * 4);
    return data;
}

// Drawn as vectors at the document's own size, scaled up alike on both axes until its shorter
// side reaches `min_side_px`, so a small drawing stays sharp where it is shown larger.
std::expected<std::shared_ptr<const ImageData>, UiError> render_svg(const QByteArray& encoded,
                                                                    int min_side_px) {
    QSvgRenderer renderer(encoded);
    if (!renderer.isValid())
        return std::unexpected(UiError{"the image could not be decoded"});
    QSizeF size = renderer.defaultSize();
    if (size.isEmpty())
        size = renderer.viewBoxF().size();
    if (size.isEmpty())
        return std::unexpected(UiError{"the image could not be decoded"});
    // Neither side is zero here, so the division below is sound. With a minimum of 48, a 24 by 12
    // drawing grows fourfold to 96 by 48.
    const double shorter = std::min(size.width(), size.height());
    if (shorter < min_side_px)
        size *= min_side_px / shorter;
    // Rounding can bring a very thin side to 0, so each side is kept to at least one pixel. The
    // limits are tested after scaling, which can itself push a long, narrow drawing over them.
    const QSize pixels = size.toSize().expandedTo(QSize(1, 1));
    if (too_large(pixels))
        return std::unexpected(UiError{"the image is too large"});
    QImage image(pixels, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return std::unexpected(UiError{"the image is too large"});
    // A new QImage holds uninitialised memory, which would show through wherever the drawing
    // leaves gaps.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    // The painter must let go of the image before its pixels are handed on.
    painter.end();
    return image_data_of(std::move(image));
}

}  // namespace

std::expected<std::shared_ptr<const ImageData>, UiError> decode_image(
    std::span<const std::uint8_t> bytes, int svg_min_side_px) {
    // Wraps the caller's bytes without copying, so they must stay valid until this returns; the
    // result owns its own pixels.
    QByteArray encoded = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<qsizetype>(bytes.size()));
    if (is_svg_data(bytes))
        return render_svg(encoded, svg_min_side_px);
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QSize size = reader.size();
    // The size is invalid when the format cannot tell it before decoding; such an image goes on to
    // the read.
    if (size.isValid() && too_large(size))
        return std::unexpected(UiError{"the image is too large"});
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::unexpected(UiError{"the image could not be decoded"});
    if (image.width() > max_side || image.height() > max_side)
        return std::unexpected(UiError{"the image is too large"});
    return image_data_of(std::move(image));
}

LayoutId Img::request_layout(Window& window, App& app) {
    if (auto* direct = std::get_if<std::shared_ptr<const ImageData>>(&source_)) {
        image_ = *direct;
    } else if (const AssetSource* assets = app.asset_source()) {
        const auto& path = std::get<SharedString>(source_);
        // Decoded once per window and kept while the image stays on screen.
        struct Decoded {
            std::shared_ptr<const ImageData> image;
        };
        // A failure is stored as a null image, so a bad asset is not loaded again while this state
        // lives.
        Decoded& d = window.element_state<Decoded>(ElementId(path), [&] {
            auto bytes = assets->load(path.view());
            if (!bytes || !*bytes)
                return Decoded{};  // a failed or missing asset draws nothing
            auto image = decode_image(**bytes);
            return Decoded{image ? *image : nullptr};
        });
        image_ = d.image;
    }
    Style s = refined(Style{}, style_);
    // The natural size applies when both sides are auto, one layout pixel per image pixel. Setting
    // either side leaves the other as the style has it.
    if (image_ && s.size.width.is_auto && s.size.height.is_auto) {
        s.size.width = Length(kui::px(static_cast<float>(image_->width)));
        s.size.height = Length(kui::px(static_cast<float>(image_->height)));
    }
    return window.request_layout(s, {});
}

namespace {

// The bounds an image of that size fills when scaled alike on both axes to cover `bounds`,
// centred on them.
Bounds covering_bounds(const ImageData& image, Bounds bounds) {
    // Guards the divisions below against a zero side.
    if (image.width <= 0 || image.height <= 0)
        return bounds;
    // The larger ratio leaves no gap: a 200 by 100 image in a 100 by 100 box gets max(0.5, 1) = 1,
    // stays 200 wide and starts 50 to the left of the box.
    const float scale = std::max(bounds.size.width / static_cast<float>(image.width),
                                 bounds.size.height / static_cast<float>(image.height));
    const Size drawn{static_cast<float>(image.width) * scale,
                     static_cast<float>(image.height) * scale};
    return {{bounds.origin.x + (bounds.size.width - drawn.width) / 2,
             bounds.origin.y + (bounds.size.height - drawn.height) / 2},
            drawn};
}

}  // namespace

void Img::paint(Bounds bounds, Window& window, App&) {
    if (!image_)
        return;
    Style s = refined(Style{}, style_);
    Pixels rem = window.rem_size();
    const Corners<Pixels> radii{
        s.corner_radii.top_left.to_pixels(rem), s.corner_radii.top_right.to_pixels(rem),
        s.corner_radii.bottom_right.to_pixels(rem), s.corner_radii.bottom_left.to_pixels(rem)};
    const bool faded = s.opacity && *s.opacity < 1;
    if (faded)
        window.push_opacity(std::max(*s.opacity, 0.F), bounds);
    // A covering image can reach past its bounds, so the mask clips it and rounds the corners;
    // otherwise the image is stretched to the bounds and rounded directly.
    if (cover_) {
        window.push_content_mask(bounds, radii);
        window.paint_image(image_, covering_bounds(*image_, bounds));
        window.pop_content_mask();
    } else {
        window.paint_image(image_, bounds, radii);
    }
    // Tests the same flag as the push, so the two stay paired, and runs after the mask is popped
    // to unwind in reverse order.
    if (faded)
        window.pop_opacity();
}

}  // namespace kui
