#include "kelvanor-application/records/settings_commands/settings_command_records.hpp"

namespace kelvanor::application::records::settings_commands {

using application::field;

namespace {

constexpr std::string_view revision_text = "the revision the change was prepared against";

}  // namespace

const RecordSpec<FeatureInspect>& FeatureInspect::spec() {
    static const auto spec = declare_record<FeatureInspect>(
        {.name = "Inspect", .identity = "kelvanor_application::feature_settings::Inspect"},
        {field<&FeatureInspect::target, kinds::Optional<kinds::UuidText>>(
            "target", {.description = "the object whose settings are read"})});
    return spec;
}

const RecordSpec<FeatureConfigure>& FeatureConfigure::spec() {
    static const auto spec = declare_record<FeatureConfigure>(
        {.name = "Configure", .identity = "kelvanor_application::feature_settings::Configure"},
        {field<&FeatureConfigure::expected_revision, kinds::U64>(
             "expected_revision", {.description = "the settings revision the change was "
                                                  "prepared against"}),
         field<&FeatureConfigure::target, kinds::UuidText>(
             "target", {.description = "the object whose settings change"}),
         field<&FeatureConfigure::settings, kinds::AnyValue>(
             "settings",
             {.description = "the settings to apply, in the target kind's settings form"})});
    return spec;
}

const RecordSpec<ImportScriptSettings>& ImportScriptSettings::spec() {
    using R = ImportScriptSettings;
    static const auto spec = declare_record<R>(
        {.name = "Import", .identity = "kelvanor_application::script_settings::Import"},
        {field<&R::expected_revision, kinds::U64>("expected_revision",
                                                  {.description = revision_text}),
         field<&R::document, kinds::AnyValue>(
             "document",
             {.description = "an exported script settings document, or an object mapping names "
                             "to numbers or to objects with `value` and `unit`"}),
         field<&R::replace, kinds::Bool>(
             "replace", {.defaulted = true,
                         .description = "replace every global setting instead of adding and "
                                        "updating"})});
    return spec;
}

const RecordSpec<SetScriptSetting>& SetScriptSetting::spec() {
    using R = SetScriptSetting;
    static const auto spec = declare_record<R>(
        {.name = "Set", .identity = "kelvanor_application::script_settings::Set"},
        {field<&R::expected_revision, kinds::U64>("expected_revision",
                                                  {.description = revision_text}),
         field<&R::name, kinds::Text>("name",
                                      {.description = "the setting's name as scripts declare it"}),
         field<&R::value, kinds::F64>("value", {.description = "the value in `unit`"}),
         field<&R::unit, kinds::Optional<kinds::Text>>(
             "unit", {.description = "a unit label; none for a plain number; scripts receive the "
                                     "value converted to canonical units"})});
    return spec;
}

const RecordSpec<RemoveScriptSetting>& RemoveScriptSetting::spec() {
    using R = RemoveScriptSetting;
    static const auto spec = declare_record<R>(
        {.name = "Remove", .identity = "kelvanor_application::script_settings::Remove"},
        {field<&R::expected_revision, kinds::U64>("expected_revision",
                                                  {.description = revision_text}),
         field<&R::name, kinds::Text>("name", {.description = "the setting to remove"})});
    return spec;
}

const RecordSpec<SelectLaps>& SelectLaps::spec() {
    static const auto spec = declare_record<SelectLaps>(
        {.name = "Arguments", .identity = "kelvanor_application::selection::Arguments"},
        {field<&SelectLaps::expected_revision, kinds::U64>(
             "expected_revision", {.description = "the selection revision"}),
         field<&SelectLaps::laps, kinds::List<Record<workspace_document::LapChoice>>>(
             "laps", {.description = "the laps to select"}),
         field<&SelectLaps::reference, kinds::Optional<kinds::UuidText>>(
             "reference", {.description = "the reference lap, one of the selected laps"})});
    return spec;
}

const RecordSpec<ChooseReference>& ChooseReference::spec() {
    static const auto spec = declare_record<ChooseReference>(
        {.name = "Arguments", .identity = "kelvanor_application::selection::reference::Arguments"},
        {field<&ChooseReference::expected_revision, kinds::U64>(
             "expected_revision", {.description = "the selection revision"}),
         field<&ChooseReference::lap, kinds::UuidText>(
             "lap", {.description = "a currently selected lap"})});
    return spec;
}

const RecordSpec<ChooseCursorAxis>& ChooseCursorAxis::spec() {
    static const auto spec = declare_record<ChooseCursorAxis>(
        {.name = "Arguments", .identity = "kelvanor_application::cursor_axis::Arguments"},
        {field<&ChooseCursorAxis::expected_revision, kinds::U64>("expected_revision",
                                                                 {.description = revision_text}),
         field<&ChooseCursorAxis::axis, UnitEnum<cursor::Axis>>(
             "axis", {.description = "the axis of the lap views"})});
    return spec;
}

const UnitEnumSpec& unit_enum_spec(Selection) {
    static const UnitEnumSpec spec{
        .name = "Selection",
        .identity = "kelvanor_application::tracks::Selection",
        .names = {"preserve_exact", "clear"},
        .descriptions = {"Keep selected laps only when their exact recording "
                         "intervals still exist. Otherwise fail without changing "
                         "the workspace.",
                         "Explicitly clear selection/reference when changing lap "
                         "boundaries."}};
    return spec;
}

const RecordSpec<ChooseTrack>& ChooseTrack::spec() {
    using R = ChooseTrack;
    static const auto spec = declare_record<R>(
        {.name = "Arguments", .identity = "kelvanor_application::tracks::Arguments"},
        {field<&R::expected_revision, kinds::U64>("expected_revision",
                                                  {.description = "Revision from tracks.inspect."}),
         field<&R::expected_workspace_revision, kinds::U64>(
             "expected_workspace_revision", {.description = "Revision from workspace.inspect."}),
         field<&R::track, TaggedEnum<tracks::Choice>>("track"),
         field<&R::selection, UnitEnum<Selection>>("selection", {.defaulted = true}),
         field<&R::allow_distant_track, kinds::Bool>("allow_distant_track", {.defaulted = true}),
         field<&R::allow_without_track, kinds::Bool>("allow_without_track", {.defaulted = true})});
    return spec;
}

const RecordSpec<ConfigureSource>& ConfigureSource::spec() {
    using R = ConfigureSource;
    static const auto spec = declare_record<R>(
        {.name = "Configure", .identity = "kelvanor_application::source_configuration::Configure"},
        {field<&R::expected_revision, kinds::U64>("expected_revision",
                                                  {.description = "Current workspace revision."}),
         field<&R::expected_track_revision, kinds::U64>(
             "expected_track_revision",
             {.description = "Current tracks.inspect revision, including when no track is "
                             "active."}),
         field<&R::source, kinds::UuidText>("source"),
         field<&R::expected_configuration_revision, kinds::Text>(
             "expected_configuration_revision",
             {.description = "channel_configuration.revision from telemetry.channels for this "
                             "source."}),
         field<&R::mappings, kinds::List<Record<channels::Mapping>>>("mappings",
                                                                     {.defaulted = true}),
         field<&R::time_source_unit, kinds::Optional<units::TimeUnit>>(
             "time_source_unit", {.required_in_schema = true}),
         field<&R::selection, UnitEnum<Selection>>("selection", {.defaulted = true}),
         field<&R::allow_distant_track, kinds::Bool>("allow_distant_track", {.defaulted = true})});
    return spec;
}

const RecordSpec<Patch>& Patch::spec() {
    static const auto spec = declare_record<Patch>(
        {.name = "Patch", .identity = "kelvanor_application::imports::Patch"},
        {field<&Patch::mappings, kinds::List<Record<channels::Mapping>>>(
             "mappings", {.defaulted = true, .description = "the channel mappings to apply"}),
         field<&Patch::time_source_unit, kinds::Optional<units::TimeUnit>>(
             "time_source_unit", {.description = "the unit of the time column"})});
    return spec;
}

const RecordSpec<Capture>& Capture::spec() {
    static const auto spec = declare_record<Capture>(
        {.name = "Capture", .identity = "kelvanor_application::windows::Capture"},
        {field<&Capture::window, kinds::UuidText>(
             "window", {.description = "a window identity from the window listing"}),
         field<&Capture::target, kinds::Optional<kinds::UuidText>>(
             "target", {.description = "a page, plot or widget of that window"}),
         field<&Capture::destination, kinds::PathText>(
             "destination", {.description = "where the captured image is written"}),
         field<&Capture::expected_snapshot, kinds::Optional<kinds::UuidText>>(
             "expected_snapshot", {.description = "the snapshot the caller inspected"})});
    return spec;
}

const RecordSpec<ReadWidget>& ReadWidget::spec() {
    static const auto spec = declare_record<ReadWidget>(
        {.name = "Read", .identity = "kelvanor_application::widget_reads::Read"},
        {field<&ReadWidget::widget, kinds::UuidText>(
             "widget", {.description = "a value, table or histogram widget"}),
         field<&ReadWidget::include_sectors, kinds::Bool>(
             "include_sectors",
             {.defaulted = true,
              .description = "tables: include every lap's sector rows, also when collapsed"}),
         field<&ReadWidget::max_rows, kinds::Optional<kinds::Usize>>(
             "max_rows", {.description = "tables: the most rows returned, 1 to 2000; none "
                                         "means 500"})});
    return spec;
}

const RecordSpec<ReadWidgets>& ReadWidgets::spec() {
    static const auto spec = declare_record<ReadWidgets>(
        {.name = "ReadMany", .identity = "kelvanor_application::widget_reads::ReadMany"},
        {field<&ReadWidgets::widgets, kinds::List<kinds::UuidText>>(
             "widgets", {.description = "1 to 16 widgets; results in this order"}),
         field<&ReadWidgets::include_sectors, kinds::Bool>(
             "include_sectors",
             {.defaulted = true,
              .description = "tables: include every lap's sector rows, also when collapsed"}),
         field<&ReadWidgets::max_rows, kinds::Optional<kinds::Usize>>(
             "max_rows", {.description = "tables: the most rows returned per table"})});
    return spec;
}

const RecordSpec<PageInspect>& PageInspect::spec() {
    static const auto spec = declare_record<PageInspect>(
        {.name = "Inspect", .identity = "kelvanor_application::page_state::Inspect"},
        {field<&PageInspect::page, kinds::UuidText>("page",
                                                    {.description = "the page to inspect"})});
    return spec;
}

}  // namespace kelvanor::application::records::settings_commands
