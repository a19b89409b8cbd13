#pragma once
// An in-app drag: a typed payload carried by the pointer, shown by a floating view that follows
// it. Files dragged in from the desktop are a drag too, with an ExternalPaths payload and no view.

#include <memory>
#include <optional>
#include <typeindex>

#include "ui-framework/geometry.hpp"
#include "ui-framework/view.hpp"

namespace kui {

struct ActiveDrag {
    std::type_index payload_type = std::type_index(typeid(void));
    std::shared_ptr<const void> payload;
    // Drawn at the pointer, shifted by `cursor_offset` (where the pointer held the dragged item).
    AnyView view;
    Point cursor_offset;

    template <class T>
    const T* payload_as() const {
        return payload_type == std::type_index(typeid(T)) ? static_cast<const T*>(payload.get())
                                                          : nullptr;
    }
};

}  // namespace kui
