/*
 * Describes the workspace as it is published: a revision, the pages in order and the selected
 * page. A page has a short form, PageState, and a richer one, PublishedPage, which adds layout
 * items and configurations. The short form skips unknown keys, and its four fields have the same
 * keys and kinds in the richer one, so a richer page can be read as a short one.
 */
#include "kelvanor-application/records/workspace/workspace_state.hpp"

namespace kelvanor::application::records::workspace {

// The id is what edits look a page up by, as name and position may change. The rows are given as a
// count only, and page edits leave it alone.
const RecordSpec<PageState>& PageState::spec() {
    static const auto spec =
        declare_record<PageState>({.name = "PageState",
                                   .identity = "kelvanor_application::workspace::PageState",
                                   .unknown_keys = UnknownKeys::skip},
                                  {application::field<&PageState::id, kinds::UuidText>(
                                       "id", {.description = "the page's persistent identity"}),
                                   application::field<&PageState::name, kinds::Text>(
                                       "name", {.description = "the page name"}),
                                   application::field<&PageState::rows, kinds::Usize>(
                                       "rows", {.description = "the number of rows on the page"}),
                                   application::field<&PageState::settings, Record<PageSettings>>(
                                       "settings", {.description = "the page settings"})});
    return spec;
}

// Optional fields differ when they have no value: column is left out on writing and may be missing
// on reading, while items and expanded carry neither option. A null items must not be taken for an
// empty list, which says that the layout is known and holds nothing.
const RecordSpec<PublishedPage>& PublishedPage::spec() {
    using P = PublishedPage;
    using Items = kinds::List<Record<layout::LayoutItem>>;
    static const auto spec = declare_record<P>(
        {.name = "PublishedPage",
         .identity = "kelvanor_application::workspace::PublishedPage",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&P::id, kinds::UuidText>("id", {.description = "the page's identity"}),
         application::field<&P::name, kinds::Text>("name", {.description = "the page's name"}),
         application::field<&P::rows, kinds::Usize>("rows",
                                                    {.description = "number of rows on the page"}),
         application::field<&P::settings, Record<PageSettings>>("settings"),
         // Null, not left out, when the page's layout cannot be described (too many rows).
         application::field<&P::items, kinds::Optional<Items>>(
             "items", {.description = "the page's layout items, null beyond the layout limits"}),
         application::field<&P::configurations, kinds::List<kinds::AnyValue>>(
             "configurations", {.description = "the configurations of the page's items"}),
         application::field<&P::empty_configuration, kinds::Bool>("empty_configuration"),
         application::field<&P::expanded, kinds::Optional<kinds::UuidText>>(
             "expanded", {.description = "the expanded item, if any"}),
         application::field<&P::column, kinds::Optional<Record<layout::LayoutColumn>>>(
             "column", {.defaulted = true,
                        .omit = Omit::when_none,
                        .description = "the side column of the page"})});
    return spec;
}

// There is one revision for the whole workspace; pages have none of their own. A page's place is
// its position in the list, as no index is stored, while active_page is an identity and so stays
// right after a reorder. The description does not check that it names a page in the list.
const RecordSpec<WorkspaceState>& WorkspaceState::spec() {
    static const auto spec = declare_record<WorkspaceState>(
        {.name = "WorkspaceState",
         .identity = "kelvanor_application::workspace::WorkspaceState",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&WorkspaceState::revision, kinds::U64>(
             "revision", {.description = "the workspace revision of this publication"}),
         application::field<&WorkspaceState::pages, kinds::List<Record<PageState>>>(
             "pages", {.description = "the analysis pages in their order"}),
         application::field<&WorkspaceState::active_page, kinds::Optional<kinds::UuidText>>(
             "active_page", {.description = "the selected page"})});
    return spec;
}

// A record without fields. Unlike the other records here, it does not ask for unknown keys to be
// skipped.
const RecordSpec<Empty>& Empty::spec() {
    static const auto spec = declare_record<Empty>(
        {.name = "Empty", .identity = "kelvanor_application::workspace::Empty"}, {});
    return spec;
}

}  // namespace kelvanor::application::records::workspace
