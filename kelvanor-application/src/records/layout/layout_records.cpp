/*
 * Declares the record fields of the layout commands, of a recorded geometry change and of the
 * published layout, through one spec() per type. Each spec is a function-local static: the first
 * call builds it, later calls return the same object, and C++ makes that first initialisation
 * thread-safe. The specs nest by type, from LayoutSnapshot through LayoutPage to LayoutItem and
 * LayoutColumn. ItemSize, Resize, Reorder and Inspect leave the unknown-key policy at its default,
 * while the change and snapshot records set it to skip.
 */
#include "kelvanor-application/records/layout/layout_records.hpp"

namespace kelvanor::application::records::layout {

// Shared by Resize, where the fraction is the requested one, and by GeometryChange, where it is
// the one before or after. Renaming a key here therefore changes both the command and the recorded
// history.
const RecordSpec<ItemSize>& ItemSize::spec() {
    static const auto spec = declare_record<ItemSize>(
        {.name = "ItemSize", .identity = "kelvanor_application::layout::ItemSize"},
        {application::field<&ItemSize::id, kinds::UuidText>("id",
                                                            {.description = "the row or widget"}),
         application::field<&ItemSize::fraction, kinds::F32>(
             "fraction",
             {.description = "its share of the container's height (rows) or width (widgets)"})});
    return spec;
}

// One record serves both resize_rows and resize_widgets and does not say which, so the operation
// called decides whether target is a page or a widget row. The sizes are a full list, not a delta:
// on a page with three rows, changing two of them still takes three entries.
const RecordSpec<Resize>& Resize::spec() {
    static const auto spec = declare_record<Resize>(
        {.name = "Resize", .identity = "kelvanor_application::layout::Resize"},
        {application::field<&Resize::expected_revision, kinds::U64>(
             "expected_revision",
             {.description = "the layout revision that the command was prepared against"}),
         application::field<&Resize::target, kinds::UuidText>(
             "target",
             {.description = "the page (for row sizes) or the widget row (for widget sizes)"}),
         application::field<&Resize::sizes, kinds::List<Record<ItemSize>>>(
             "sizes", {.description = "every current item of the target with its new fraction, in "
                                      "the items' current order"})});
    return spec;
}

// Also shared by two operations, for rows and for widgets. The order is a permutation of the
// target's current ids: with items A, B and C, moving C to the front is C, A, B. The field kind is
// a plain list of UUID texts, so this spec does not express that rule.
const RecordSpec<Reorder>& Reorder::spec() {
    static const auto spec = declare_record<Reorder>(
        {.name = "Reorder", .identity = "kelvanor_application::layout::Reorder"},
        {application::field<&Reorder::expected_revision, kinds::U64>(
             "expected_revision",
             {.description = "the layout revision that the command was prepared against"}),
         application::field<&Reorder::target, kinds::UuidText>(
             "target", {.description = "the page (for rows) or the widget row (for widgets)"}),
         application::field<&Reorder::order, kinds::List<kinds::UuidText>>(
             "order",
             {.description = "every current item of the target, each once, in the new order"})});
    return spec;
}

// Keeps both states whole, so exchanging before and after gives the reverse change without looking
// at the layout. The two flags are independent: widgets false with reorder true is a new row order
// on a page. Reordering two rows could read before A 0.7, B 0.3 and after B 0.3, A 0.7.
const RecordSpec<GeometryChange>& GeometryChange::spec() {
    static const auto spec = declare_record<GeometryChange>(
        {.name = "GeometryChange",
         .identity = "kelvanor_application::layout::GeometryChange",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&GeometryChange::container, kinds::UuidText>(
             "container", {.description = "the page or widget row whose items changed"}),
         application::field<&GeometryChange::widgets, kinds::Bool>(
             "widgets", {.description = "true when the items are the widgets of a widget row, "
                                        "false when they are the rows of a page"}),
         application::field<&GeometryChange::reorder, kinds::Bool>(
             "reorder", {.description = "true for a change of order, false for a change of sizes"}),
         application::field<&GeometryChange::before, kinds::List<Record<ItemSize>>>(
             "before",
             {.description =
                  "the items with their fractions before the change, in their order before it"}),
         application::field<&GeometryChange::after, kinds::List<Record<ItemSize>>>(
             "after",
             {.description =
                  "the items with their fractions after the change, in their order after it"})});
    return spec;
}

// The parameter has no name and its value is not read; its type alone picks this overload. The
// names stand without their enumerators, so position is all that can tie a text to a kind here: an
// entry inserted before "value" would move that text from index 2 to 3.
const UnitEnumSpec& unit_enum_spec(LayoutKind) {
    static const UnitEnumSpec spec{
        .name = "LayoutKind",
        .identity = "kelvanor_application::layout::LayoutKind",
        .names = {"plot", "widget_row", "value", "table", "histogram", "scatter", "track_map",
                  "events", "axis", "trace", "stint"}};
    return spec;
}

// Items refer to their holder by id instead of nesting, so a reader rebuilds the tree by following
// parent. A top-level item names the page, whose id is in LayoutPage and not among the items.
const RecordSpec<LayoutItem>& LayoutItem::spec() {
    static const auto spec = declare_record<LayoutItem>(
        {.name = "LayoutItem",
         .identity = "kelvanor_application::layout::LayoutItem",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&LayoutItem::id, kinds::UuidText>(
             "id", {.description = "the item's persistent identity"}),
         application::field<&LayoutItem::parent, kinds::UuidText>(
             "parent", {.description = "the page, row, plot or axis that holds it"}),
         application::field<&LayoutItem::kind, UnitEnum<LayoutKind>>(
             "kind", {.description = "what the item is"}),
         application::field<&LayoutItem::name, kinds::Text>("name",
                                                            {.description = "its display name"}),
         application::field<&LayoutItem::fraction, kinds::F32>(
             "fraction", {.description = "its share of its container"})});
    return spec;
}

// The rows here lie under the videos, so a video_fraction of 0.6 leaves 0.4 of the column's height
// for them.
const RecordSpec<LayoutColumn>& LayoutColumn::spec() {
    static const auto spec = declare_record<LayoutColumn>(
        {.name = "LayoutColumn",
         .identity = "kelvanor_application::layout::LayoutColumn",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&LayoutColumn::video_fraction, kinds::F32>(
             "video_fraction",
             {.description = "the videos' share of the column's height, a fraction of the column"}),
         application::field<&LayoutColumn::items, kinds::List<Record<LayoutItem>>>(
             "items", {.description = "the rows placed in the column under the videos"})});
    return spec;
}

// Both items and column are Optional, but only column is also marked defaulted, so the two are not
// declared alike. Designated initialisers must follow the order of the struct's members, which is
// why defaulted comes before description.
const RecordSpec<LayoutPage>& LayoutPage::spec() {
    static const auto spec = declare_record<LayoutPage>(
        {.name = "LayoutPage",
         .identity = "kelvanor_application::layout::LayoutPage",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&LayoutPage::id, kinds::UuidText>(
             "id", {.description = "persistent identity of the page"}),
         application::field<&LayoutPage::name, kinds::Text>("name",
                                                            {.description = "the page's name"}),
         application::field<&LayoutPage::items, kinds::Optional<kinds::List<Record<LayoutItem>>>>(
             "items", {.description = "the page's layout items (rows, plots, widget rows and "
                                      "widgets with their parents, kinds, names and fractions)"}),
         application::field<&LayoutPage::column, kinds::Optional<Record<LayoutColumn>>>(
             "column",
             {.defaulted = true,
              .description =
                  "the column beside the videos, present only for a page that has rows there"})});
    return spec;
}

// One revision covers the whole snapshot and the pages carry none, so a new number does not tell
// which page changed.
const RecordSpec<LayoutSnapshot>& LayoutSnapshot::spec() {
    static const auto spec = declare_record<LayoutSnapshot>(
        {.name = "LayoutSnapshot",
         .identity = "kelvanor_application::layout::LayoutSnapshot",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&LayoutSnapshot::revision, kinds::U64>(
             "revision", {.description = "revision of the published layout metadata"}),
         application::field<&LayoutSnapshot::pages, kinds::List<Record<LayoutPage>>>(
             "pages", {.description = "the workspace's pages with their published layout"})});
    return spec;
}

// This spec constrains only the form of the id; whether the page exists is for the operation to
// check.
const RecordSpec<Inspect>& Inspect::spec() {
    static const auto spec = declare_record<Inspect>(
        {.name = "Inspect", .identity = "kelvanor_application::layout::Inspect"},
        {application::field<&Inspect::page, kinds::Optional<kinds::UuidText>>(
            "page",
            {.description =
                 "restricts the inspection to this page; no value inspects every page. An id that "
                 "names no page is refused by the operation with \"Page does not exist.\""})});
    return spec;
}

}  // namespace kelvanor::application::records::layout
