#pragma once
// The kit's round badge for a person or an account: its picture when it has one, else the
// initials of a name, else a generic user icon. Its diameter follows the window's rem size. Built
// for one render.

#include "orsolt-ui/styled/size_step.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/shared_string.hpp"
#include "ui-framework/style.hpp"

#include <memory>
#include <optional>
#include <string_view>
#include <variant>

namespace orsolt::ui {

class Avatar {
  public:
    Avatar() = default;

    // Sets the name and the initials drawn for it, replacing earlier ones.
    Avatar name(std::string_view text) &&;
    // A picture to show in place of the initials: decoded pixels, or an image asset path.
    Avatar picture(std::shared_ptr<const kui::ImageData> image) && {
        picture_ = std::move(image);
        return std::move(*this);
    }
    Avatar picture(kui::SharedString asset_path) && {
        picture_ = std::move(asset_path);
        return std::move(*this);
    }
    Avatar size(SizeStep s) && {
        size_ = s;
        return std::move(*this);
    }
    Avatar style(kui::StyleRefinement s) && {
        style_ = std::move(s);
        return std::move(*this);
    }

    const std::optional<kui::SharedString>& name_text() const { return name_; }
    const kui::SharedString& initials() const { return initials_; }
    // The diameter in pixels at the window's rem size.
    float diameter_px(float rem_size) const;

    kui::Div render(kui::Window& window, kui::App& app) &&;

  private:
    std::optional<kui::SharedString> name_;
    kui::SharedString initials_;
    std::optional<std::variant<std::shared_ptr<const kui::ImageData>, kui::SharedString>> picture_;
    SizeStep size_ = SizeStep::medium();
    kui::StyleRefinement style_;
};

}  // namespace orsolt::ui
