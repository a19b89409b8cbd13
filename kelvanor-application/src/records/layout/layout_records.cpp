#include "kelvanor-application/records/layout/layout_records.hpp"

namespace kelvanor::application::records::layout {

const RecordSpec<ItemSize>& ItemSize::spec() {
    static const auto spec = declare_record<ItemSize>(
        {.name = "ItemSize", .identity = "kelvanor_application::layout::ItemSize"},
        {application::field<&ItemSize::id, kinds::UuidText>("id"),
         application::field<&ItemSize::fraction, kinds::F32>("fraction")});
    return spec;
}

const RecordSpec<Resize>& Resize::spec() {
    static const auto spec = declare_record<Resize>(
        {.name = "Resize", .identity = "kelvanor_application::layout::Resize"},
        {application::field<&Resize::expected_revision, kinds::U64>("expected_revision"),
         application::field<&Resize::target, kinds::UuidText>("target"),
         application::field<&Resize::sizes, kinds::List<Record<ItemSize>>>("sizes")});
    return spec;
}

const RecordSpec<Reorder>& Reorder::spec() {
    static const auto spec = declare_record<Reorder>(
        {.name = "Reorder", .identity = "kelvanor_application::layout::Reorder"},
        {application::field<&Reorder::expected_revision, kinds::U64>("expected_revision"),
         application::field<&Reorder::target, kinds::UuidText>("target"),
         application::field<&Reorder::order, kinds::List<kinds::UuidText>>("order")});
    return spec;
}

const RecordSpec<GeometryChange>& GeometryChange::spec() {
    static const auto spec = declare_record<GeometryChange>(
        {.name = "GeometryChange",
         .identity = "kelvanor_application::layout::GeometryChange",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&GeometryChange::container, kinds::UuidText>("container"),
         application::field<&GeometryChange::widgets, kinds::Bool>("widgets"),
         application::field<&GeometryChange::reorder, kinds::Bool>("reorder"),
         application::field<&GeometryChange::before, kinds::List<Record<ItemSize>>>("before"),
         application::field<&GeometryChange::after, kinds::List<Record<ItemSize>>>("after")});
    return spec;
}

const UnitEnumSpec& unit_enum_spec(LayoutKind) {
    static const UnitEnumSpec spec{
        .name = "LayoutKind",
        .identity = "kelvanor_application::layout::LayoutKind",
        .names = {"plot", "widget_row", "value", "table", "histogram", "scatter", "track_map",
                  "events", "axis", "trace", "stint"}};
    return spec;
}

const RecordSpec<LayoutItem>& LayoutItem::spec() {
    static const auto spec = declare_record<LayoutItem>(
        {.name = "LayoutItem",
         .identity = "kelvanor_application::layout::LayoutItem",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&LayoutItem::id, kinds::UuidText>("id"),
         application::field<&LayoutItem::parent, kinds::UuidText>("parent"),
         application::field<&LayoutItem::kind, UnitEnum<LayoutKind>>("kind"),
         application::field<&LayoutItem::name, kinds::Text>("name"),
         application::field<&LayoutItem::fraction, kinds::F32>("fraction")});
    return spec;
}

const RecordSpec<LayoutColumn>& LayoutColumn::spec() {
    static const auto spec = declare_record<LayoutColumn>(
        {.name = "LayoutColumn",
         .identity = "kelvanor_application::layout::LayoutColumn",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&LayoutColumn::video_fraction, kinds::F32>("video_fraction"),
         application::field<&LayoutColumn::items, kinds::List<Record<LayoutItem>>>("items")});
    return spec;
}

const RecordSpec<LayoutPage>& LayoutPage::spec() {
    static const auto spec = declare_record<LayoutPage>(
        {.name = "LayoutPage",
         .identity = "kelvanor_application::layout::LayoutPage",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&LayoutPage::id, kinds::UuidText>("id"),
         application::field<&LayoutPage::name, kinds::Text>("name"),
         application::field<&LayoutPage::items, kinds::Optional<kinds::List<Record<LayoutItem>>>>(
             "items"),
         application::field<&LayoutPage::column, kinds::Optional<Record<LayoutColumn>>>(
             "column", {.defaulted = true})});
    return spec;
}

const RecordSpec<LayoutSnapshot>& LayoutSnapshot::spec() {
    static const auto spec = declare_record<LayoutSnapshot>(
        {.name = "LayoutSnapshot",
         .identity = "kelvanor_application::layout::LayoutSnapshot",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&LayoutSnapshot::revision, kinds::U64>("revision"),
         application::field<&LayoutSnapshot::pages, kinds::List<Record<LayoutPage>>>("pages")});
    return spec;
}

const RecordSpec<Inspect>& Inspect::spec() {
    static const auto spec = declare_record<Inspect>(
        {.name = "Inspect", .identity = "kelvanor_application::layout::Inspect"},
        {application::field<&Inspect::page, kinds::Optional<kinds::UuidText>>("page")});
    return spec;
}

}  // namespace kelvanor::application::records::layout
