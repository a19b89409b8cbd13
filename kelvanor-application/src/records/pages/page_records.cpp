/*
 * Describes how the page commands, the workspace view and the recovery record are read from and
 * written to JSON. Each spec() builds its description on the first call, keeps it in a
 * function-local static and returns the same reference from then on. The records nest: Workspace
 * holds Page entries, and PageChange holds the EmptyPage it created or removed. The view and
 * recovery records skip unknown keys, while the two commands, Remove and Create, leave that option
 * at its default. The quoted keys are the external names, so changing one changes which documents
 * can be read.
 */
#include "kelvanor-application/records/pages/page_records.hpp"

namespace kelvanor::application::records::pages {

// Identity, name and settings are enough to create the page again, because recovery sets the row
// count to zero and the configuration to empty itself.
const RecordSpec<EmptyPage>& EmptyPage::spec() {
    static const auto spec = declare_record<EmptyPage>(
        {.name = "EmptyPage",
         .identity = "kelvanor_application::pages::EmptyPage",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&EmptyPage::id, kinds::UuidText>("id",
                                                             {.description = "the page identity"}),
         application::field<&EmptyPage::name, kinds::Text>("name",
                                                           {.description = "the page name"}),
         application::field<&EmptyPage::settings, Record<workspace::PageSettings>>(
             "settings",
             {.description = "the page settings (`column_widths_rems`, `files_collapsed`, "
                             "`video_collapsed`, `show_sectors`)"})});
    return spec;
}

// Holds both sides of the change: the before members are what apply_page_change requires and the
// after members are what it produces. Removing the active page B from A, B could give a
// before_order of A, B with B active and an after_order of A with A active; swapping the sides and
// flipping insert undoes it.
const RecordSpec<PageChange>& PageChange::spec() {
    static const auto spec = declare_record<PageChange>(
        {.name = "PageChange",
         .identity = "kelvanor_application::pages::PageChange",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&PageChange::page, Record<EmptyPage>>(
             "page", {.description = "the page that was created or removed"}),
         application::field<&PageChange::insert, kinds::Bool>(
             "insert",
             {.description = "true when the change inserted the page, false when it removed it"}),
         application::field<&PageChange::before_order, kinds::List<kinds::UuidText>>(
             "before_order", {.description = "the page identities in order before the change"}),
         application::field<&PageChange::after_order, kinds::List<kinds::UuidText>>(
             "after_order", {.description = "the page identities in order after the change"}),
         application::field<&PageChange::before_active, kinds::Optional<kinds::UuidText>>(
             "before_active", {.description = "the active page before the change"}),
         application::field<&PageChange::after_active, kinds::Optional<kinds::UuidText>>(
             "after_active", {.description = "the active page after the change"})});
    return spec;
}

// Carries the number of rows rather than their contents, so a page cannot be rebuilt from this
// record unless it was empty. A document without empty_configuration still reads.
const RecordSpec<Page>& Page::spec() {
    static const auto spec = declare_record<Page>(
        {.name = "Page",
         .identity = "kelvanor_application::pages::Page",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&Page::id, kinds::UuidText>(
             "id", {.description = "the page's persistent identity"}),
         application::field<&Page::name, kinds::Text>("name", {.description = "the page name"}),
         application::field<&Page::settings, Record<workspace::PageSettings>>(
             "settings", {.description = "the page settings"}),
         application::field<&Page::rows, kinds::Usize>(
             "rows", {.description = "the number of rows on the page"}),
         application::field<&Page::empty_configuration, kinds::Bool>(
             "empty_configuration",
             {.defaulted = true, .description = "true when the page's configuration is empty"})});
    return spec;
}

// The revision here is the number a command repeats as its expected_revision. The order of pages
// matters, since recovery compares it entry by entry.
const RecordSpec<Workspace>& Workspace::spec() {
    static const auto spec = declare_record<Workspace>(
        {.name = "Workspace",
         .identity = "kelvanor_application::pages::Workspace",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&Workspace::revision, kinds::U64>(
             "revision", {.description = "the workspace revision"}),
         application::field<&Workspace::pages, kinds::List<Record<Page>>>(
             "pages", {.description = "the analysis pages in their order"}),
         application::field<&Workspace::active_page, kinds::Optional<kinds::UuidText>>(
             "active_page", {.description = "the selected page"})});
    return spec;
}

// Neither key has a default, so a removal always names both its page and the state it was prepared
// against. The rule that the page must be empty is only described here; this record knows nothing
// of the page's contents.
const RecordSpec<Remove>& Remove::spec() {
    static const auto spec = declare_record<Remove>(
        {.name = "Remove", .identity = "kelvanor_application::pages::Remove"},
        {application::field<&Remove::expected_revision, kinds::U64>(
             "expected_revision",
             {.description = "the workspace revision that the command was prepared against"}),
         application::field<&Remove::target, kinds::UuidText>(
             "target", {.description = "the page to remove (the operation removes only an empty "
                                       "page without event configuration)"})});
    return spec;
}

// Only the revision and the name are required: an expected_revision of 7 with the name Brakes is a
// complete command. The name limits are text in the description, and the field itself uses the
// plain text kind.
const RecordSpec<Create>& Create::spec() {
    static const auto spec = declare_record<Create>(
        {.name = "Create", .identity = "kelvanor_application::pages::Create"},
        {application::field<&Create::expected_revision, kinds::U64>(
             "expected_revision",
             {.description = "the workspace revision against which the page is created"}),
         application::field<&Create::name, kinds::Text>(
             "name", {.description = "the new page's name; the operation refuses a name that is "
                                     "empty, longer than 256 bytes or holds control characters"}),
         application::field<&Create::settings, Record<workspace::PageSettingsPatch>>(
             "settings",
             {.defaulted = true, .description = "page settings applied to the new page"}),
         application::field<&Create::activate, kinds::Bool>(
             "activate", {.defaulted = true,
                          .description = "whether the new page becomes the selected page"})});
    return spec;
}

}  // namespace kelvanor::application::records::pages
