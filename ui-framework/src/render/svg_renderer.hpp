#pragma once
// Rasterises SVG icons from the app's asset source and tints them: the icon's own colours are
// ignored, its coverage is filled with the requested colour.

#include <QImage>
#include <QSize>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "ui-framework/asset_source.hpp"
#include "ui-framework/color.hpp"

class QSvgRenderer;

namespace kui {

class SvgRenderer {
  public:
    SvgRenderer();
    ~SvgRenderer();
    void set_source(const AssetSource* source) { source_ = source; }
    // The tinted icon at `size` device pixels; null when the path cannot be loaded.
    QImage render(const std::string& path, QSize size, Hsla color);

  private:
    const AssetSource* source_ = nullptr;
    std::unordered_map<std::string, std::unique_ptr<QSvgRenderer>> documents_;
    std::unordered_map<std::string, QImage> images_;
};

}  // namespace kui
