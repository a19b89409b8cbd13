#pragma once
// The view a channel trace belongs to: a plot or a widget. Held weakly, so that a trace never
// keeps its view alive; a view may add a second weak handle of its own (the page showing it).

#include <cstdint>
#include <memory>
#include <optional>

#include "ui-framework/entity.hpp"

namespace kelvanor::desk::traces {

struct TraceOwnerLink {
    enum class Kind : std::uint8_t { Plot = 0, Widget = 1 };

    Kind kind = Kind::Plot;
    kui::EntityId view = 0;
    std::weak_ptr<const void> view_cell;
    std::optional<std::weak_ptr<const void>> second;

    template <class View>
    static TraceOwnerLink of(Kind kind, const kui::Entity<View>& view) {
        return TraceOwnerLink{
            .kind = kind, .view = view.id(), .view_cell = view.cell(), .second = std::nullopt};
    }
    // The view was released.
    bool view_gone() const { return view_cell.expired(); }
};

}  // namespace kelvanor::desk::traces
