#pragma once
// The part of a list's row delegate for a list of plain rows: one section, with no header or
// footer drawn around it.

#include "ui-framework/element.hpp"

#include <cstddef>
#include <optional>

namespace kui {
class Window;
class App;
}  // namespace kui

namespace orsolt::ui {

struct UnsectionedRows {
    std::size_t sections_count(kui::App&) const { return 1; }
    std::optional<kui::AnyElement> render_section_header(std::size_t, kui::Window&,
                                                         kui::App&) const {
        return std::nullopt;
    }
    std::optional<kui::AnyElement> render_section_footer(std::size_t, kui::Window&,
                                                         kui::App&) const {
        return std::nullopt;
    }
};

}  // namespace orsolt::ui
