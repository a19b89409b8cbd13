#include "kelvanor-application/records/pages/page_records.hpp"

namespace kelvanor::application::records::pages {

const RecordSpec<EmptyPage>& EmptyPage::spec() {
    static const auto spec = declare_record<EmptyPage>(
        {.name = "EmptyPage",
         .identity = "kelvanor_application::pages::EmptyPage",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&EmptyPage::id, kinds::UuidText>("id"),
         application::field<&EmptyPage::name, kinds::Text>("name"),
         application::field<&EmptyPage::settings, Record<workspace::PageSettings>>("settings")});
    return spec;
}

const RecordSpec<PageChange>& PageChange::spec() {
    static const auto spec = declare_record<PageChange>(
        {.name = "PageChange",
         .identity = "kelvanor_application::pages::PageChange",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&PageChange::page, Record<EmptyPage>>("page"),
         application::field<&PageChange::insert, kinds::Bool>("insert"),
         application::field<&PageChange::before_order, kinds::List<kinds::UuidText>>(
             "before_order"),
         application::field<&PageChange::after_order, kinds::List<kinds::UuidText>>("after_order"),
         application::field<&PageChange::before_active, kinds::Optional<kinds::UuidText>>(
             "before_active"),
         application::field<&PageChange::after_active, kinds::Optional<kinds::UuidText>>(
             "after_active")});
    return spec;
}

const RecordSpec<Page>& Page::spec() {
    static const auto spec = declare_record<Page>(
        {.name = "Page",
         .identity = "kelvanor_application::pages::Page",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&Page::id, kinds::UuidText>("id"),
         application::field<&Page::name, kinds::Text>("name"),
         application::field<&Page::settings, Record<workspace::PageSettings>>("settings"),
         application::field<&Page::rows, kinds::Usize>("rows"),
         application::field<&Page::empty_configuration, kinds::Bool>("empty_configuration",
                                                                     {.defaulted = true})});
    return spec;
}

const RecordSpec<Workspace>& Workspace::spec() {
    static const auto spec = declare_record<Workspace>(
        {.name = "Workspace",
         .identity = "kelvanor_application::pages::Workspace",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&Workspace::revision, kinds::U64>("revision"),
         application::field<&Workspace::pages, kinds::List<Record<Page>>>("pages"),
         application::field<&Workspace::active_page, kinds::Optional<kinds::UuidText>>(
             "active_page")});
    return spec;
}

const RecordSpec<Remove>& Remove::spec() {
    static const auto spec = declare_record<Remove>(
        {.name = "Remove", .identity = "kelvanor_application::pages::Remove"},
        {application::field<&Remove::expected_revision, kinds::U64>("expected_revision"),
         application::field<&Remove::target, kinds::UuidText>("target")});
    return spec;
}

const RecordSpec<Create>& Create::spec() {
    static const auto spec = declare_record<Create>(
        {.name = "Create", .identity = "kelvanor_application::pages::Create"},
        {application::field<&Create::expected_revision, kinds::U64>("expected_revision"),
         application::field<&Create::name, kinds::Text>("name"),
         application::field<&Create::settings, Record<workspace::PageSettingsPatch>>(
             "settings", {.defaulted = true}),
         application::field<&Create::activate, kinds::Bool>("activate", {.defaulted = true})});
    return spec;
}

}  // namespace kelvanor::application::records::pages
