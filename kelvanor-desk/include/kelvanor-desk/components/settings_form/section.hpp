#pragma once
// A section of a settings form: labelled field rows and free elements in display order, each run
// of consecutive rows closed into a bordered card with dividers between its rows, under an
// optional title row with header actions and above an optional description.
//
// A section is a plain value built anew at every render: each operation takes it and returns it
// changed, and `render` consumes it. The controls in its rows keep their state in entities of
// the panel that built it; the section holds only the elements.

#include "kelvanor-desk/components/settings_form/field_rows.hpp"

#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/shared_string.hpp"
#include "ui-framework/view.hpp"

#include <optional>
#include <string>
#include <vector>

namespace kelvanor::desk::settings_form {

class Section {
  public:
    // `flush`: the section sits inside another framed surface, so its rows lose their side
    // padding and its cards their chrome.
    explicit Section(kui::SharedString title = kui::SharedString(),
                     std::optional<kui::SharedString> description = std::nullopt,
                     bool flush = false);

    Section&& header_action(kui::AnyElement action) &&;

    Section&& field(kui::SharedString label, kui::AnyElement control) &&;
    Section&& field_with_support(kui::SharedString label, kui::SharedString support,
                                 kui::AnyElement control) &&;
    // A sub-option of the row above it, set in further from the left edge.
    Section&& indented_field(kui::SharedString label, kui::AnyElement control) &&;
    Section&& stacked_field(kui::SharedString label, std::optional<kui::AnyElement> trailing,
                            kui::AnyElement body) &&;
    // A stacked field labelled "Channel arguments" whose body is the arguments editor.
    Section&& channel_arguments_field(std::optional<kui::AnyElement> trailing,
                                      kui::AnyElement arguments) &&;
    // A stacked field set in like `indented_field`, whose body is an arguments editor.
    Section&& indented_stacked_field(kui::SharedString label,
                                     std::optional<kui::AnyElement> trailing,
                                     kui::AnyElement arguments) &&;

    template <class C>
    Section&& field(kui::SharedString label, C&& control) && {
        return std::move(*this).field(std::move(label), kui::into_any(std::forward<C>(control)));
    }
    template <class C>
    Section&& indented_field(kui::SharedString label, C&& control) && {
        return std::move(*this).indented_field(std::move(label),
                                               kui::into_any(std::forward<C>(control)));
    }

    // A prepared row of the panel's own, joining the pending rows.
    Section&& row(kui::AnyElement row) &&;

    // Closes the pending rows into a card, then appends `element` after it.
    Section&& child(kui::AnyElement element) &&;
    // Closes the pending rows into a card, then appends the view drawn by `view`.
    Section&& view_child(kui::AnyView view) &&;
    template <class V>
    Section&& view_child(const kui::Entity<V>& view) && {
        return std::move(*this).view_child(kui::to_any_view(view));
    }
    // Closes the pending rows into a card of their own, so the next rows start another card.
    Section&& close_group() &&;

    kui::AnyElement render() &&;

    // What was built so far (for tests and for panels that pass a section on).
    std::size_t child_count() const { return children_.size(); }
    std::size_t pending_row_count() const { return pending_rows_.size(); }

  private:
    void close_pending_rows();

    std::vector<kui::AnyElement> header_actions_;
    std::vector<kui::AnyElement> children_;
    std::vector<kui::AnyElement> pending_rows_;
    kui::SharedString title_;
    std::optional<kui::SharedString> description_;
    bool flush_ = false;
};

}  // namespace kelvanor::desk::settings_form
