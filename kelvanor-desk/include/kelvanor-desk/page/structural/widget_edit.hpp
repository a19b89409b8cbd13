#pragma once
// One change of the "widgets" commands written down exactly: the widget inserted or removed, its
// row and position, whether the row comes or goes with it, the row heights, the row's widths and
// the page's expanded item before and after, fenced by a hash of the page configuration on each
// side. The same record is applied when the command is prepared and replayed for the assistant's
// undo and redo, which refuse unless the page is exactly as the record expects.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk/page/structural/page_versions.hpp"

namespace kelvanor::desk::structural {

struct WidgetEdit {
    Uuid page{};
    Uuid row{};
    std::size_t row_index = 0;
    std::size_t index = 0;
    Json widget{};  // the saved widget in its tagged {"type", "widget"} form
    bool insert = true;
    bool row_transition = false;
    std::string before_hash{};
    std::string after_hash{};
    std::vector<float> before_heights{};
    std::vector<float> after_heights{};
    std::vector<float> before_widths{};  // empty for a new row
    std::vector<float> after_widths{};   // empty when the row goes
    std::optional<Uuid> before_expanded{};
    std::optional<Uuid> after_expanded{};

    friend bool operator==(const WidgetEdit&, const WidgetEdit&) = default;

    Json serialize() const;
    // The change undone: both sides exchanged, an insert becoming a removal and back.
    WidgetEdit inverse() const;
};

// Where a command puts or takes its widget: row and position in the page before the change (for
// a new row, the position it gets), and whether the row comes or goes with the widget.
struct WidgetPlacement {
    std::size_t row_index = 0;
    std::size_t index = 0;
    bool insert = true;
    bool row_transition = false;
};

// The edit that turns `before` into the layout a command worked out in `after`, and `after`
// rebuilt by applying it, which is what the command stages.
struct RecordedWidgetEdit {
    WidgetEdit edit;
    Json model{};
};
std::expected<RecordedWidgetEdit, ApplicationError> record_widget_edit(
    const Version& before, const Json& after, const WidgetPlacement& placement);

// Keys outside the record are skipped.
std::expected<WidgetEdit, ApplicationError> decode_widget_edit(Json value);

// The edit applied forward to a copy of the model, in the saved record's normal form. Any
// structural mismatch is the conflict refusal; the hashes are the callers' to compare.
std::expected<Json, ApplicationError> apply_widget_edit(Json model, const WidgetEdit& edit);

// The page as the edit leaves it, replayed on the page as it is published now: refused with the
// conflict unless its configuration hash and expanded item are the ones the edit starts from and
// the result hashes to the one it ends at.
std::expected<Version, ApplicationError> replayed_page_version(const Version& current,
                                                               const WidgetEdit& edit);

// The published items of a widget placed at `widget` of row `row` (and of the row itself when it
// is new), so that a page view refreshed from the model lists them.
void publish_placed_widget(Json& view, const Json& model, std::size_t row, std::size_t widget,
                           bool new_row);

}  // namespace kelvanor::desk::structural
