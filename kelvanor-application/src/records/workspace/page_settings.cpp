#include "kelvanor-application/records/workspace/page_settings.hpp"

namespace kelvanor::application::records::workspace {

const RecordSpec<PageSettings>& PageSettings::spec() {
    static const auto spec = declare_record<PageSettings>(
        {.name = "PageSettings", .identity = "kelvanor_application::workspace::PageSettings"},
        {application::field<&PageSettings::column_widths_rems, kinds::FixedArray<kinds::F32, 3>>(
             "column_widths_rems"),
         application::field<&PageSettings::files_collapsed, kinds::Bool>("files_collapsed"),
         application::field<&PageSettings::video_collapsed, kinds::Bool>("video_collapsed"),
         application::field<&PageSettings::show_sectors, kinds::Bool>("show_sectors")});
    return spec;
}

const RecordSpec<PageSettingsPatch>& PageSettingsPatch::spec() {
    static const auto spec = declare_record<PageSettingsPatch>(
        {.name = "PageSettingsPatch",
         .identity = "kelvanor_application::workspace::PageSettingsPatch"},
        {application::field<&PageSettingsPatch::column_widths_rems,
                            kinds::Optional<kinds::FixedArray<kinds::F32, 3>>>(
             "column_widths_rems", {.defaulted = true, .omit = Omit::when_none}),
         application::field<&PageSettingsPatch::files_collapsed, kinds::Optional<kinds::Bool>>(
             "files_collapsed", {.defaulted = true, .omit = Omit::when_none}),
         application::field<&PageSettingsPatch::video_collapsed, kinds::Optional<kinds::Bool>>(
             "video_collapsed", {.defaulted = true, .omit = Omit::when_none}),
         application::field<&PageSettingsPatch::show_sectors, kinds::Optional<kinds::Bool>>(
             "show_sectors", {.defaulted = true, .omit = Omit::when_none})});
    return spec;
}

const RecordSpec<Reorder>& Reorder::spec() {
    static const auto spec = declare_record<Reorder>(
        {.name = "Reorder", .identity = "kelvanor_application::workspace::Reorder"},
        {application::field<&Reorder::expected_revision, kinds::U64>("expected_revision"),
         application::field<&Reorder::order, kinds::List<kinds::UuidText>>("order")});
    return spec;
}

}  // namespace kelvanor::application::records::workspace
