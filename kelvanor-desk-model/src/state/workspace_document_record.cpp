/*
 * Declares how a workspace document maps between JSON and its typed record, and offers two ways of
 * reading one through that declaration. One returns the record or the reader's error text; the
 * other answers yes or no and handles the pages on their own. accept_workspace_document asks the
 * second first and turns to the first for the error text. Both bring script settings to their
 * current form before the record reader sees them.
 */
#include "kelvanor-desk-model/state/workspace_document_record.hpp"

#include <set>
#include <string_view>

#include "kelvanor-application/records/pages/persisted_page_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::desk {
namespace {

using application::field;
using application::Omit;
using application::Record;
namespace kinds = application::kinds;
namespace doc = application::records::workspace_document;

// The pages with the active one, read as their record where the document's other members are
// (null and a page that does not read make the document damaged) and kept unread otherwise:
// the window builds them from the JSON.
struct CheckedLayout {
    using Value = Json;
    using Layout = Record<application::records::pages::WorkspaceLayout>;
    // `out` receives the JSON whether or not the pages read; the verdict is in the returned result
    // alone. `value` is moved from, so a caller must not use it afterwards.
    static application::ReadResult read(Json& value, Value& out,
                                        const application::ReadContext& context) {
        // The pages' reader takes what it reads, so it checks a copy of the JSON that is kept.
        Json checked = value;
        Layout::Value pages;
        auto read = Layout::read(checked, pages, context);
        out = std::move(value);
        return read;
    }
    static Json write(const Value& value) { return value; }
    static application::SchemaType schema_type() { return Layout::schema_type(); }
};

}  // namespace

const application::UnitEnumSpec& unit_enum_spec(XAxis) {
    static const application::UnitEnumSpec spec{.name = "XAxis",
                                                .identity = "kelvanor_desk::workspaces::XAxis",
                                                .names = {"track_distance", "laptime", "distance"}};
    return spec;
}

const application::RecordSpec<WorkspaceDocumentRecord>& WorkspaceDocumentRecord::spec() {
    using D = WorkspaceDocumentRecord;
    // Built on the first call and shared from then on. Format, version and name are the members
    // declared without a default, so a document holding just those three still reads.
    static const auto spec = application::declare_record<D>(
        {.name = "WorkspaceDocument",
         .identity = "kelvanor_desk::workspaces::WorkspaceDocument",
         .unknown_keys = application::UnknownKeys::skip},
        {field<&D::format, kinds::Text>("format", {.description = "always kelvanor_workspace"}),
         field<&D::version, kinds::U32>("version", {.description = "the document's version"}),
         field<&D::name, kinds::Text>("name", {.description = "the workspace's name"}),
         field<&D::layout, CheckedLayout>("layout",
                                          {.defaulted = true,
                                           .omit = Omit::when_default,
                                           .description = "the pages and the active page"}),
         field<&D::settings, Record<WorkspaceSettings>>("settings", {.defaulted = true}),
         field<&D::x_axis, application::UnitEnum<XAxis>>("x_axis", {.defaulted = true}),
         field<&D::track, kinds::Optional<Record<doc::WorkspaceTrack>>>(
             "track", {.defaulted = true, .omit = Omit::when_none}),
         field<&D::outings, kinds::List<Record<doc::WorkspaceOuting>>>(
             "outings", {.defaulted = true, .omit = Omit::when_empty}),
         field<&D::laps, Record<doc::WorkspaceLaps>>("laps", {.defaulted = true})});
    return spec;
}

std::expected<WorkspaceDocumentRecord, std::string> read_workspace_document_record(
    const Json& document) {
    Json current = document;
    // Both conditions guard the indexing below, which would add a missing "settings" member. A
    // document that is not an object goes on unchanged for the record reader to refuse.
    if (current.is_object() && current.contains("settings"))
        current["settings"] = with_current_script_settings(std::move(current["settings"]));
    return application::read_value<Record<WorkspaceDocumentRecord>>(std::move(current));
}

// Copies the pages once, where the full reader copies them with the document and again in
// CheckedLayout.
bool workspace_document_reads(const Json& document) {
    if (!document.is_object())
        return false;
    using Members = std::vector<std::pair<const std::string, Json>>;
    Json rest = Json::object();
    // Seen as a plain vector, the object takes appended members without a search for the key each
    // time; the set below already rules out duplicates.
    auto& members = static_cast<Members&>(rest.get_ref<Json::object_t&>());
    const Json* layout = nullptr;
    std::set<std::string_view> keys;
    for (const auto& [key, value] :
         static_cast<const Members&>(document.get_ref<const Json::object_t&>())) {
        // A key given twice is the whole reader's to refuse, in its own words.
        if (!keys.insert(key).second)
            return false;
        if (key == "layout")
            layout = &value;
        else
            members.emplace_back(key,
                                 key == "settings" ? with_current_script_settings(value) : value);
    }
    WorkspaceDocumentRecord record;
    // `rest` has no layout, which the record accepts because that field is defaulted.
    if (!Record<WorkspaceDocumentRecord>::read(rest, record, application::ReadContext{}))
        return false;
    // A missing layout is fine, but one given as null is still present and goes to the page
    // reader.
    if (layout == nullptr)
        return true;
    using Layout = Record<application::records::pages::WorkspaceLayout>;
    Json pages_json = *layout;
    Layout::Value pages;
    return Layout::read(pages_json, pages, application::ReadContext{}).has_value();
}

}  // namespace kelvanor::desk
