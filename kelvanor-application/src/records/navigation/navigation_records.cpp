#include "kelvanor-application/records/navigation/navigation_records.hpp"

namespace kelvanor::application::records::navigation {

const RecordSpec<Page>& Page::spec() {
    static const auto spec = declare_record<Page>(
        {.name = "Page",
         .identity = "kelvanor_application::navigation::Page",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&Page::id, kinds::UuidText>("id"),
         application::field<&Page::expanded, kinds::Optional<kinds::UuidText>>("expanded",
                                                                               {.defaulted = true}),
         application::field<&Page::items, kinds::Optional<kinds::List<Record<layout::LayoutItem>>>>(
             "items")});
    return spec;
}

const RecordSpec<State>& State::spec() {
    static const auto spec = declare_record<State>(
        {.name = "State",
         .identity = "kelvanor_application::navigation::State",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&State::revision, kinds::U64>("revision"),
         application::field<&State::pages, kinds::List<Record<Page>>>("pages"),
         application::field<&State::active_page, kinds::Optional<kinds::UuidText>>("active_page")});
    return spec;
}

const RecordSpec<ViewChange>& ViewChange::spec() {
    static const auto spec = declare_record<ViewChange>(
        {.name = "ViewChange",
         .identity = "kelvanor_application::navigation::ViewChange",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&ViewChange::page, kinds::UuidText>("page"),
         application::field<&ViewChange::before, kinds::Optional<kinds::UuidText>>("before"),
         application::field<&ViewChange::after, kinds::Optional<kinds::UuidText>>("after"),
         application::field<&ViewChange::before_active, kinds::Optional<kinds::UuidText>>(
             "before_active"),
         application::field<&ViewChange::after_active, kinds::Optional<kinds::UuidText>>(
             "after_active")});
    return spec;
}

const RecordSpec<Target>& Target::spec() {
    static const auto spec = declare_record<Target>(
        {.name = "Target", .identity = "kelvanor_application::navigation::Target"},
        {application::field<&Target::expected_revision, kinds::U64>("expected_revision"),
         application::field<&Target::target, kinds::UuidText>("target")});
    return spec;
}

}  // namespace kelvanor::application::records::navigation
