#include "kelvanor-application/records/workspace/workspace_state.hpp"

namespace kelvanor::application::records::workspace {

const RecordSpec<PageState>& PageState::spec() {
    static const auto spec = declare_record<PageState>(
        {.name = "PageState",
         .identity = "kelvanor_application::workspace::PageState",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&PageState::id, kinds::UuidText>("id"),
         application::field<&PageState::name, kinds::Text>("name"),
         application::field<&PageState::rows, kinds::Usize>("rows"),
         application::field<&PageState::settings, Record<PageSettings>>("settings")});
    return spec;
}

const RecordSpec<WorkspaceState>& WorkspaceState::spec() {
    static const auto spec = declare_record<WorkspaceState>(
        {.name = "WorkspaceState",
         .identity = "kelvanor_application::workspace::WorkspaceState",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&WorkspaceState::revision, kinds::U64>("revision"),
         application::field<&WorkspaceState::pages, kinds::List<Record<PageState>>>("pages"),
         application::field<&WorkspaceState::active_page, kinds::Optional<kinds::UuidText>>(
             "active_page")});
    return spec;
}

const RecordSpec<Empty>& Empty::spec() {
    static const auto spec = declare_record<Empty>(
        {.name = "Empty", .identity = "kelvanor_application::workspace::Empty"}, {});
    return spec;
}

}  // namespace kelvanor::application::records::workspace
