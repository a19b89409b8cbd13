#include "kelvanor-desk-model/state/workspace_document_record.hpp"

namespace kelvanor::desk {
namespace {

using application::field;
using application::Omit;
using application::Record;
namespace kinds = application::kinds;
namespace doc = application::records::workspace_document;

}  // namespace

const application::UnitEnumSpec& unit_enum_spec(XAxis) {
    static const application::UnitEnumSpec spec{.name = "XAxis",
                                                .identity = "kelvanor_desk::workspaces::XAxis",
                                                .names = {"track_distance", "laptime", "distance"}};
    return spec;
}

const application::RecordSpec<WorkspaceDocumentRecord>& WorkspaceDocumentRecord::spec() {
    using D = WorkspaceDocumentRecord;
    static const auto spec = application::declare_record<D>(
        {.name = "WorkspaceDocument",
         .identity = "kelvanor_desk::workspaces::WorkspaceDocument",
         .unknown_keys = application::UnknownKeys::skip},
        {field<&D::format, kinds::Text>("format", {.description = "always kelvanor_workspace"}),
         field<&D::version, kinds::U32>("version", {.description = "the document's version"}),
         field<&D::name, kinds::Text>("name", {.description = "the workspace's name"}),
         field<&D::layout, kinds::AnyValue>(
             "layout", {.defaulted = true, .description = "the pages and the active page"}),
         field<&D::settings, Record<WorkspaceSettings>>("settings", {.defaulted = true}),
         field<&D::x_axis, application::UnitEnum<XAxis>>("x_axis", {.defaulted = true}),
         field<&D::track, kinds::Optional<Record<doc::WorkspaceTrack>>>(
             "track", {.defaulted = true, .omit = Omit::when_none}),
         field<&D::outings, kinds::List<Record<doc::WorkspaceOuting>>>(
             "outings", {.defaulted = true, .omit = Omit::when_empty}),
         field<&D::laps, Record<doc::WorkspaceLaps>>("laps", {.defaulted = true})});
    return spec;
}

}  // namespace kelvanor::desk
