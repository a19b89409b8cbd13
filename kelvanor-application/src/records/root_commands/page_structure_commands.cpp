/*
 * Declares the arguments of the commands that edit pages, plots, axes, traces and widgets. Each
 * spec() ties JSON keys to struct members through a kind, which decides what the key may hold, and
 * adds options such as a default or a published description. Small records nest in larger ones:
 * NewAxis inside CreatePlot, ComposedTrace inside ComposedAxis. The partial settings of composed
 * axes and traces take a second path, where reading accepts free JSON while the published schema
 * is derived from the full settings record.
 */
#include "kelvanor-application/records/root_commands/page_structure_commands.hpp"

#include "kelvanor-application/records/plot/axis_records.hpp"

namespace kelvanor::application::records::root_commands {

using application::field;
using ChannelChoiceKind = UntaggedEnum<ChannelChoice>;

namespace {

// Turns a complete settings schema into a partial one by dropping its top-level "required" list;
// the properties keep their types and descriptions. A list inside a nested object schema stays.
// The record has to yield an object schema, because erasing by key throws on other JSON types.
template <typename Settings>
Json partial_schema(SchemaGenerator& generator) {
    // The type's builder is called directly, not through request_subschema, because a "$ref"
    // result would have no "required" list to remove. Using the caller's generator puts the
    // definitions of nested types into the same document.
    Json schema = Record<Settings>::schema_type().build(generator);
    schema.erase("required");
    return schema;
}

// Partial settings are taken as given (the composing command checks them in its own words) and
// published as their settings record with every member optional.
struct PartialAxisSettings : kinds::AnyValue {
    // Hides the schema_type of AnyValue, so publishing changes while reading stays free-form. The
    // "partial " prefix gives this shape an identity of its own, and the flag true has the schema
    // written in place instead of under "$defs".
    static SchemaType schema_type() {
        return {"AxisSettings", "partial kelvanor_desk::plot::AxisSettings", true,
                &axis_settings_schema};
    }
};
struct PartialTraceSettings : kinds::AnyValue {
    // Same arrangement as PartialAxisSettings. The two need different identities, since
    // SchemaGenerator keys its bookkeeping by that text.
    static SchemaType schema_type() {
        return {"TraceSettings", "partial kelvanor_desk::plot::TraceSettings", true,
                &trace_settings_schema};
    }
};

}  // namespace

// A plain function with external linkage, so that PartialAxisSettings can store its address as the
// schema builder and other sources can call it too.
Json axis_settings_schema(SchemaGenerator& generator) {
    return partial_schema<plot::AxisSettings>(generator);
}

Json trace_settings_schema(SchemaGenerator& generator) {
    return partial_schema<plot::TraceSettings>(generator);
}

// The argument schemas carry the descriptions their commands document and no others: the
// assistant reads them as the commands' own words.

const RecordSpec<ReplacePage>& ReplacePage::spec() {
    // The table is a function-local static: it is built on the first call, with thread-safe
    // initialization, and the returned reference stays valid afterwards. The other spec()
    // functions rely on the same pattern. The configuration is AnyValue, so its shape is not
    // described by the schema, only by the text. The "\n" inside that text is part of what is
    // published.
    static const auto spec = declare_record<ReplacePage>(
        {.name = "Replace", .identity = "kelvanor_application::pages::Replace"},
        {field<&ReplacePage::expected_revision, kinds::U64>("expected_revision"),
         field<&ReplacePage::target, kinds::UuidText>("target"),
         field<&ReplacePage::configuration, kinds::AnyValue>(
             "configuration",
             {.description = "Edited configuration from layout_configuration.read_page. Retain "
                             "IDs of\nexisting objects and assign fresh UUIDs to newly created "
                             "objects."})});
    return spec;
}

const RecordSpec<DuplicatePage>& DuplicatePage::spec() {
    // An omitted name stays distinct from an empty one because the kind is Optional. With activate
    // defaulted, a request needs just expected_revision and target. This table carries the flag
    // alone; the value used for a missing activate is not set here.
    static const auto spec = declare_record<DuplicatePage>(
        {.name = "Duplicate", .identity = "kelvanor_application::pages::Duplicate"},
        {field<&DuplicatePage::expected_revision, kinds::U64>("expected_revision"),
         field<&DuplicatePage::target, kinds::UuidText>("target"),
         field<&DuplicatePage::name, kinds::Optional<kinds::Text>>("name"),
         field<&DuplicatePage::activate, kinds::Bool>("activate", {.defaulted = true})});
    return spec;
}

const RecordSpec<LoadPage>& LoadPage::spec() {
    // There is no target key, since loading adds a page instead of changing one. Leaving out index
    // differs from sending 0: 0 asks for the front, omission appends. The 512 KiB limit appears
    // here as text for the caller, not as a field option.
    static const auto spec = declare_record<LoadPage>(
        {.name = "Load", .identity = "kelvanor_application::pages::Load"},
        {field<&LoadPage::expected_revision, kinds::U64>("expected_revision"),
         field<&LoadPage::configuration, kinds::AnyValue>(
             "configuration",
             {.description =
                  "Configuration returned by layout_configuration.read_page, up to 512 KiB."}),
         field<&LoadPage::name, kinds::Optional<kinds::Text>>("name"),
         field<&LoadPage::index, kinds::Optional<kinds::Usize>>(
             "index", {.description = "Append by default. Existing pages are retained."}),
         field<&LoadPage::activate, kinds::Bool>("activate", {.defaulted = true})});
    return spec;
}

const RecordSpec<NewAxis>& NewAxis::spec() {
    // Has no expected_revision, because it is an element of CreatePlot::axes and the enclosing
    // request carries the revision for all axes. A channel choice is untagged, so its form is
    // recognized from its content and no key names the variant.
    static const auto spec = declare_record<NewAxis>(
        {.name = "NewAxis", .identity = "kelvanor_application::plots::NewAxis"},
        {field<&NewAxis::name, kinds::Text>("name"),
         field<&NewAxis::channels, kinds::List<ChannelChoiceKind>>("channels")});
    return spec;
}

const RecordSpec<CreatePlot>& CreatePlot::spec() {
    // One revision covers the plot and its axes together. For a page with three rows, index 0
    // inserts above the first, index 2 above the third, and omission appends after it. The height
    // is single precision, so a decimal such as 0.1 is held as the nearest float.
    static const auto spec = declare_record<CreatePlot>(
        {.name = "Create", .identity = "kelvanor_application::plots::Create"},
        {field<&CreatePlot::expected_revision, kinds::U64>("expected_revision"),
         field<&CreatePlot::page, kinds::UuidText>("page"),
         field<&CreatePlot::axes, kinds::List<Record<NewAxis>>>("axes"),
         field<&CreatePlot::height, kinds::F32>("height", {.defaulted = true}),
         field<&CreatePlot::index, kinds::Optional<kinds::Usize>>(
             "index",
             {.description = "Insert before this zero-based row index; omitted appends."})});
    return spec;
}

const RecordSpec<RemoveFromPage>& RemoveFromPage::spec() {
    // All three keys are required: none is Optional or defaulted. The target alone does not
    // suffice; the caller must also name the page it is on.
    static const auto spec = declare_record<RemoveFromPage>(
        {.name = "Remove", .identity = "kelvanor_application::plots::Remove"},
        {field<&RemoveFromPage::expected_revision, kinds::U64>("expected_revision"),
         field<&RemoveFromPage::page, kinds::UuidText>("page"),
         field<&RemoveFromPage::target, kinds::UuidText>("target")});
    return spec;
}

const RecordSpec<WidgetTarget>& WidgetTarget::spec() {
    // Has the same keys as RemoveFromPage but its own name and identity, so the two are published
    // as separate types and can change independently.
    static const auto spec = declare_record<WidgetTarget>(
        {.name = "Target", .identity = "kelvanor_application::widgets::Target"},
        {field<&WidgetTarget::expected_revision, kinds::U64>("expected_revision"),
         field<&WidgetTarget::page, kinds::UuidText>("page"),
         field<&WidgetTarget::target, kinds::UuidText>("target")});
    return spec;
}

const RecordSpec<AddAxis>& AddAxis::spec() {
    // The published name "Add" is shared with AddTrace, and the identity tells them apart. If both
    // end up under "$defs" of one document, the first requested keeps "Add" and the other becomes
    // "Add2". "Create" and "Configure" are shared in the same way.
    static const auto spec = declare_record<AddAxis>(
        {.name = "Add", .identity = "kelvanor_application::plot_axes::Add"},
        {field<&AddAxis::expected_revision, kinds::U64>("expected_revision"),
         field<&AddAxis::target, kinds::UuidText>("target"),
         field<&AddAxis::name, kinds::Text>("name"),
         field<&AddAxis::index, kinds::Optional<kinds::Usize>>("index")});
    return spec;
}

const RecordSpec<Reorder>& Reorder::spec() {
    // The target owns the items and order lists their identities in the wanted sequence. The
    // declared type speaks only for each element being UUID text; it says nothing about duplicates
    // or left-out items.
    static const auto spec = declare_record<Reorder>(
        {.name = "Reorder", .identity = "kelvanor_application::plot_axes::Reorder"},
        {field<&Reorder::expected_revision, kinds::U64>("expected_revision"),
         field<&Reorder::target, kinds::UuidText>("target"),
         field<&Reorder::order, kinds::List<kinds::UuidText>>("order")});
    return spec;
}

const RecordSpec<AddTrace>& AddTrace::spec() {
    // Here target is the axis that receives the trace, whereas in ConfigureTrace it is the thing
    // being configured. The channel is required, as a new trace has no binding to fall back on.
    static const auto spec = declare_record<AddTrace>(
        {.name = "Add", .identity = "kelvanor_application::traces::Add"},
        {field<&AddTrace::expected_revision, kinds::U64>("expected_revision"),
         field<&AddTrace::target, kinds::UuidText>("target",
                                                   {.description = "Destination axis identity."}),
         field<&AddTrace::channel, ChannelChoiceKind>("channel"),
         field<&AddTrace::index, kinds::Optional<kinds::Usize>>("index")});
    return spec;
}

const RecordSpec<ConfigureTrace>& ConfigureTrace::spec() {
    // The three settings are independent optionals, so sending smoothness 0 is different from not
    // sending it. The range from zero through one is stated in the description; the kind itself is
    // a plain F64. "automatic" travels in the same text field as real unit labels.
    static const auto spec = declare_record<ConfigureTrace>(
        {.name = "Configure", .identity = "kelvanor_application::traces::Configure"},
        {field<&ConfigureTrace::expected_revision, kinds::U64>("expected_revision"),
         field<&ConfigureTrace::target, kinds::UuidText>("target"),
         field<&ConfigureTrace::channel, kinds::Optional<ChannelChoiceKind>>(
             "channel", {.description = "Omitted keeps the binding. Changing a binding resets "
                                        "display units unless explicitly supplied."}),
         field<&ConfigureTrace::smoothness, kinds::Optional<kinds::F64>>(
             "smoothness", {.description = "Native smoothing setting, from zero through one."}),
         field<&ConfigureTrace::display_unit, kinds::Optional<kinds::Text>>(
             "display_unit",
             {.description = "A label from plot_channels.units, or \"automatic\". "
                             "Explicit units require a compatible selected lap."})});
    return spec;
}

const RecordSpec<ConfigureWidgetChannel>& ConfigureWidgetChannel::spec() {
    using C = ConfigureWidgetChannel;
    // The slot counts from zero in the same order as CreateWidget::channels. For a scatter widget,
    // slot 0 is x and slot 2 is the second Y axis. Usize rules out negative slots.
    static const auto spec = declare_record<C>(
        {.name = "Configure", .identity = "kelvanor_application::widget_channels::Configure"},
        {field<&C::expected_revision, kinds::U64>("expected_revision"),
         field<&C::target, kinds::UuidText>(
             "target",
             {.description = "Widget identity. Inspect layout_configuration.read_page for its "
                             "channels."}),
         field<&C::slot, kinds::Usize>(
             "slot", {.description = "Zero-based slot: 0 for value/histogram/map; x=0 and Y axes "
                                     "1 to 4 for scatter; table column index."}),
         field<&C::channel, kinds::Optional<ChannelChoiceKind>>("channel"),
         field<&C::smoothness, kinds::Optional<kinds::F64>>("smoothness"),
         field<&C::display_unit, kinds::Optional<kinds::Text>>(
             "display_unit",
             {.description = "Native label from plot_channels.units, or automatic."})});
    return spec;
}

const RecordSpec<CreateWidget>& CreateWidget::spec() {
    // The meaning of index depends on row: with a row it is a position inside that row, without
    // one it is the place of the new row on the page. The kind is free text because its values
    // come from widgets.kinds. Channels are defaulted so that an events widget can leave them out;
    // a scatter with two Y axes sends three.
    static const auto spec = declare_record<CreateWidget>(
        {.name = "Create", .identity = "kelvanor_application::widgets::Create"},
        {field<&CreateWidget::expected_revision, kinds::U64>("expected_revision"),
         field<&CreateWidget::page, kinds::UuidText>("page"),
         field<&CreateWidget::kind, kinds::Text>("kind",
                                                 {.description = "Kind from widgets.kinds."}),
         field<&CreateWidget::channels, kinds::List<ChannelChoiceKind>>(
             "channels",
             {.defaulted = true,
              .description = "Ordered channels: one for value/histogram/map; x then one per Y "
                             "axis (one to four) for scatter; table columns; none for events."}),
         // Any value: the widget kind refuses what is not an object in its own words.
         field<&CreateWidget::settings, kinds::AnyValue>(
             "settings", {.defaulted = true,
                          .description = "Partial settings from widgets.kinds; omitted fields "
                                         "use the native defaults."}),
         field<&CreateWidget::row, kinds::Optional<kinds::UuidText>>(
             "row", {.description = "Existing widget row; omitted creates a new row."}),
         field<&CreateWidget::index, kinds::Optional<kinds::Usize>>(
             "index", {.description = "Widget index in an existing row, or page row index when "
                                      "creating a row."}),
         field<&CreateWidget::fraction, kinds::F32>("fraction", {.defaulted = true})});
    return spec;
}

const RecordSpec<ComposedTrace>& ComposedTrace::spec() {
    // A wrongly typed presentation member passes this record, because PartialTraceSettings reads
    // as any value; refusing it is left to the composing command.
    static const auto spec = declare_record<ComposedTrace>(
        {.name = "Trace", .identity = "kelvanor_application::pages::compose::Trace"},
        {field<&ComposedTrace::channel, ChannelChoiceKind>("channel"),
         field<&ComposedTrace::smoothness, kinds::F64>("smoothness", {.defaulted = true}),
         field<&ComposedTrace::presentation, PartialTraceSettings>(
             "presentation", {.defaulted = true,
                              .description = "Partial plot_trace settings (line style, fill, point "
                                             "size, value display)."})});
    return spec;
}

const RecordSpec<ComposedAxis>& ComposedAxis::spec() {
    // Channels are full ComposedTrace records, not bare choices as in NewAxis, so each can carry
    // its own smoothness and presentation. The key is required, while settings may be left out
    // altogether.
    static const auto spec = declare_record<ComposedAxis>(
        {.name = "Axis", .identity = "kelvanor_application::pages::compose::Axis"},
        {field<&ComposedAxis::settings, PartialAxisSettings>(
             "settings",
             {.defaulted = true,
              .description = "Partial plot_axis settings; omitted fields use native defaults."}),
         field<&ComposedAxis::channels, kinds::List<Record<ComposedTrace>>>("channels")});
    return spec;
}

}  // namespace kelvanor::application::records::root_commands
