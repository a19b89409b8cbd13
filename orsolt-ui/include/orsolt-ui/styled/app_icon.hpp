#pragma once
// The application's own icons (cloud transfers, video transport, track and map tools, import and
// export arrows), beside the kit's icon set. Each names an SVG file of the embedded assets,
// "icons/{stem}.svg".

#include "ui-framework/svg.hpp"

#include <cstdint>
#include <string>

namespace orsolt::ui {

class AppIcon {
  public:
    enum Value : std::uint8_t {
        cloud = 0,
        cloud_download,
        cloud_upload,
        upload,
        download,
        track,
        trash,
        volume,
        volume_low,
        volume_high,
        volume_off,
        play,
        pause,
        step_forward,
        step_back,
        grip_vertical,
        crosshair,
        map,
        folder_open,
        plus,
        calculator,
        pencil,
        import_diagonal,
        export_diagonal,
        layout_dashboard,
        timer,
        ruler_dimension_line,
        spot,
    };
    static constexpr std::uint8_t count = 28;

    constexpr AppIcon(Value value) : value_(value) {}
    // Any byte; those past the last icon stand for the first, like 0.
    static constexpr AppIcon from_byte(std::uint8_t byte) {
        return AppIcon(static_cast<Value>(byte));
    }
    constexpr std::uint8_t byte() const { return value_; }

    std::string file_stem() const;
    std::string asset_path() const { return "icons/" + file_stem() + ".svg"; }

  private:
    Value value_;
};

// The kit's icon element at its default square size (`compact_glyph`), showing `icon`; the
// caller chains its own size, colour and layout.
kui::Svg icon_svg_element(AppIcon icon);

}  // namespace orsolt::ui
