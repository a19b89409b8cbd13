#pragma once
// The colour-vision mode of a person. The stored names are the value's JSON form; the labels are
// what the person is shown.

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace orsolt::ui::design {

class ColorVision {
  public:
    enum Value : unsigned { standard = 0, red_green = 1, blue_yellow = 2 };
    static constexpr unsigned count = 3;

    constexpr ColorVision(Value value = standard) : value_(value) {}
    constexpr operator Value() const { return value_; }
    constexpr unsigned index() const { return value_; }

    std::string_view stored_name() const;
    std::string_view label() const;

    // The mode whose label is exactly `text`, byte for byte; nothing for any other text.
    static std::optional<ColorVision> from_label(std::string_view text);
    static nlohmann::ordered_json json_schema();

  private:
    Value value_;
};

}  // namespace orsolt::ui::design
