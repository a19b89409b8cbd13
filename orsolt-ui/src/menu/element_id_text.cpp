// Element ids written with their kind.

#include "orsolt-ui/menu/element_id_text.hpp"

namespace orsolt::ui {

// Context menus and dropdowns build their own ids from this text, so the kind is part of it: the
// name 7 gives Name("7"), the integer 7 gives Integer(7).
std::string element_id_debug_text(const kui::ElementId& id) {
    const std::string name(id.name().view());
    switch (id.kind()) {
        case kui::ElementId::Kind::name:
            return "Name(\"" + name + "\")";
        case kui::ElementId::Kind::integer:
            return "Integer(" + std::to_string(id.integer()) + ")";
        case kui::ElementId::Kind::named_integer:
            return "NamedInteger(\"" + name + "\", " + std::to_string(id.integer()) + ")";
        case kui::ElementId::Kind::location:
            return "CodeLocation(" + id.to_string() + ")";
    }
    // Reached only by a kind that has no case above.
    return id.to_string();
}

}  // namespace orsolt::ui
