#pragma once
// A raster image: decoded pixels, or a PNG/JPEG/WebP asset path read through the asset source.
// Without a size in its style it takes the image's own size; it is stretched to its bounds unless
// it covers them, and drawn at its style's opacity.

#include <expected>
#include <memory>
#include <span>
#include <variant>

#include "ui-framework/element.hpp"
#include "ui-framework/error.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/style.hpp"

namespace kui {

// Decodes PNG, JPEG, WebP or any other format Qt reads. SVG data (svg_data.hpp) is drawn as
// vectors instead, at its own size or larger, until its shorter side is `svg_min_side_px`.
std::expected<std::shared_ptr<const ImageData>, UiError> decode_image(
    std::span<const std::uint8_t> bytes, int svg_min_side_px = 0);

class Img final : public Element, public Styled<Img> {
  public:
    explicit Img(std::shared_ptr<const ImageData> image) : source_(std::move(image)) {}
    explicit Img(SharedString asset_path) : source_(std::move(asset_path)) {}
    StyleRefinement& style() { return style_; }
    // Scaled alike on both axes until it fills its bounds, centred, the overflow clipped.
    Img&& object_fit_cover() && {
        cover_ = true;
        return std::move(*this);
    }

    LayoutId request_layout(Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

  private:
    StyleRefinement style_;
    std::variant<std::shared_ptr<const ImageData>, SharedString> source_;
    std::shared_ptr<const ImageData> image_;
    bool cover_ = false;
};

inline Img img(std::shared_ptr<const ImageData> image) {
    return Img(std::move(image));
}
inline Img img(SharedString asset_path) {
    return Img(std::move(asset_path));
}

}  // namespace kui
