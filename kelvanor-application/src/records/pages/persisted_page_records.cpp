/*
 * Describes the saved form of a telemetry page and of the layout that lists such pages. Most page
 * keys may be absent, and several are left out on writing when they hold nothing, so a small page
 * makes a small document. Reading and leaving out belong together: a key that can be omitted must
 * also be defaulted, or the page would not read back.
 */
#include "kelvanor-application/records/pages/persisted_page_records.hpp"

namespace kelvanor::application::records::pages {

using application::field;

namespace {

// The column is written only when it holds a row: a column without rows reads
// back as the default one, whatever share its videos had.
FieldSpec<PersistedTelemetryPage> column_field() {
    auto spec = field<&PersistedTelemetryPage::column, Record<wd::PersistedPageColumn>>(
        "column", {.defaulted = true, .description = "the side column under the videos"});
    // Set after the field is made, because the test looks inside the column at its rows instead of
    // at the column as a whole.
    spec.omitted = [](const PersistedTelemetryPage& page) { return page.column.rows.empty(); };
    return spec;
}

}  // namespace

// The name is the only key without a default, so a document with just a name reads as a page. Both
// rows and plots can carry plots, which is why the identity walk visits both.
const RecordSpec<PersistedTelemetryPage>& PersistedTelemetryPage::spec() {
    using P = PersistedTelemetryPage;
    static const auto spec = declare_record<P>(
        {.name = "PersistedTelemetryPage",
         .identity = "kelvanor_desk::page::PersistedTelemetryPage",
         .unknown_keys = UnknownKeys::skip},
        {field<&P::id, kinds::UuidText>(
             "id", {.defaulted = true, .description = "the page's identity; absent: a new one"}),
         field<&P::show_sectors, kinds::Bool>(
             "show_sectors", {.defaulted = true, .description = "whether sector lines show"}),
         field<&P::events, Record<wd::PageEventConfig>>(
             "events",
             {.defaulted = true, .description = "the page's event detectors and markers"}),
         field<&P::name, kinds::Text>("name", {.description = "the page's display name"}),
         field<&P::layout, wd::TelemetryPageLayoutKind>(
             "layout", {.defaulted = true, .description = "the widths of the window's columns"}),
         field<&P::rows, kinds::List<AdjacentEnum<wd::PersistedTelemetryRow>>>(
             "rows", {.defaulted = true,
                      .omit = Omit::when_empty,
                      .description = "the rows of the page, top to bottom"}),
         field<&P::plots, kinds::List<Record<wd::PersistedTelemetryPlot>>>(
             "plots", {.defaulted = true,
                       .omit = Omit::when_empty,
                       .description = "the plot rows of older pages; used when `rows` is empty"}),
         field<&P::settings, units::ScriptSettings>(
             "settings", {.defaulted = true,
                          .omit = Omit::when_empty,
                          .description = "the page's own values of script settings"}),
         column_field()});
    return spec;
}

// The page shown is an index into pages, unlike Workspace, which names the active page by
// identity. Code that inserts, removes or moves pages has to adjust the index too, or it will
// point at a different page.
const RecordSpec<WorkspaceLayout>& WorkspaceLayout::spec() {
    static const auto spec = declare_record<WorkspaceLayout>(
        {.name = "WorkspaceLayout",
         .identity = "kelvanor_desk::workspace::WorkspaceLayout",
         .unknown_keys = UnknownKeys::skip},
        {field<&WorkspaceLayout::pages, kinds::List<Record<PersistedTelemetryPage>>>(
             "pages", {.description = "the pages, in order"}),
         field<&WorkspaceLayout::active_page, kinds::U64>(
             "active_page", {.defaulted = true, .description = "the index of the page shown"})});
    return spec;
}

}  // namespace kelvanor::application::records::pages
