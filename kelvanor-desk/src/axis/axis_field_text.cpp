#include "kelvanor-desk/axis/axis_field_text.hpp"

#include <fmt/format.h>

namespace kelvanor::desk {

std::string axis_field_text(std::optional<double> value) {
    if (!value)
        return {};
    std::string text = fmt::format("{:.6f}", *value);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    if (text == "-0")
        text = "0";
    return text;
}

}  // namespace kelvanor::desk
