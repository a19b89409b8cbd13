/*
 * Describes page settings in a full form, PageSettings, and a partial form, PageSettingsPatch,
 * along with the command that reorders pages. The patch wraps the same four settings in optionals,
 * where no value means that the setting stays as it is. A new setting needs a field in both forms
 * and a place in the code that compares and applies patches.
 */
#include "kelvanor-application/records/workspace/page_settings.hpp"

namespace kelvanor::application::records::workspace {

// The position decides the column: in 20, 50, 30 the analysis column gets 50. No field is marked
// as defaulted here, in contrast to the patch.
const RecordSpec<PageSettings>& PageSettings::spec() {
    static const auto spec = declare_record<PageSettings>(
        {.name = "PageSettings", .identity = "kelvanor_application::workspace::PageSettings"},
        {application::field<&PageSettings::column_widths_rems, kinds::FixedArray<kinds::F32, 3>>(
             "column_widths_rems",
             {.description =
                  "widths of three columns in this order: files, analysis, video; in rem"}),
         application::field<&PageSettings::files_collapsed, kinds::Bool>(
             "files_collapsed", {.description = "files panel collapsed"}),
         application::field<&PageSettings::video_collapsed, kinds::Bool>(
             "video_collapsed", {.description = "video panel collapsed"}),
         application::field<&PageSettings::show_sectors, kinds::Bool>(
             "show_sectors", {.description = "sector boundaries shown"})});
    return spec;
}

// The two options work as a pair: a missing key reads as no value, and no value is written by
// leaving the key out. A patch that only hides the sectors holds the single key show_sectors with
// false, since false is a value and is kept.
const RecordSpec<PageSettingsPatch>& PageSettingsPatch::spec() {
    static const auto spec = declare_record<PageSettingsPatch>(
        {.name = "PageSettingsPatch",
         .identity = "kelvanor_application::workspace::PageSettingsPatch"},
        {application::field<&PageSettingsPatch::column_widths_rems,
                            kinds::Optional<kinds::FixedArray<kinds::ShortestF32, 3>>>(
             "column_widths_rems",
             {.defaulted = true,
              .omit = Omit::when_none,
              .description = "new widths of the three columns (files, analysis, video), in rem"}),
         application::field<&PageSettingsPatch::files_collapsed, kinds::Optional<kinds::Bool>>(
             "files_collapsed", {.defaulted = true,
                                 .omit = Omit::when_none,
                                 .description = "new state of the files panel switch"}),
         application::field<&PageSettingsPatch::video_collapsed, kinds::Optional<kinds::Bool>>(
             "video_collapsed", {.defaulted = true,
                                 .omit = Omit::when_none,
                                 .description = "new state of the video panel"}),
         application::field<&PageSettingsPatch::show_sectors, kinds::Optional<kinds::Bool>>(
             "show_sectors", {.defaulted = true,
                              .omit = Omit::when_none,
                              .description = "new state of the sector boundaries"})});
    return spec;
}

// Pages left out of the list cannot be told from pages the caller did not know about, so the
// revision matters here as well as the order.
const RecordSpec<Reorder>& Reorder::spec() {
    static const auto spec = declare_record<Reorder>(
        {.name = "Reorder", .identity = "kelvanor_application::workspace::Reorder"},
        {application::field<&Reorder::expected_revision, kinds::U64>(
             "expected_revision",
             {.description = "the workspace revision that the new order was prepared against"}),
         application::field<&Reorder::order, kinds::List<kinds::UuidText>>(
             "order", {.description = "every page's identity, in the new order"})});
    return spec;
}

}  // namespace kelvanor::application::records::workspace
