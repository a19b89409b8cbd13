/*
 * Publishes the application settings as JSON with a revision, answers inspect requests from that
 * document, and turns font size requests, undo and redo into staged changes. Preparation works on
 * the published document and notes its revision and font size; the commit then compares both with
 * the live app and refuses if either has moved. A commit that changes the font notes a settings
 * change, and reads compare their published revision with the shared counter to tell whether they
 * are behind.
 */
#include "kelvanor-desk-model/state/app_settings_feature.hpp"

#include "kelvanor-application/records/publication/feature_freshness.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/registry/typed_operation.hpp"
#include "kelvanor-desk-model/state/app_settings_edits.hpp"
#include "kelvanor-desk-model/state/settings_changes.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::field;
using application::Json;

// Retry hint for both busy answers of a read: nothing usable published yet, and a published
// revision that is behind the counter.
constexpr std::uint64_t app_settings_retry_after_ms = 250;

constexpr const char* inspect_description =
    "Inspect font size, color vision (read-only: how Kelvanor renders colors for this user), "
    "default unit system, vehicle width/GPS offsets and assistant access. Vehicle geometry is "
    "in meters: positive X is right, positive Y is forward. Returns busy if newer preferences "
    "await publication unless allow_older is explicit.";
constexpr const char* font_description =
    "Set the application font size using app_settings.inspect's revision. Uses native "
    "appearance controls and scoped assistant recovery; other preferences are preserved. Close "
    "open dialogs first. Initial bound: 16 pages, 128 layout objects, eight tables/windows.";

struct Inspect {
    // The field is declared as defaulted, so a request may leave it out and then gets the strict
    // behavior: an older snapshot is answered with busy.
    bool allow_older = false;
    static const application::RecordSpec<Inspect>& spec() {
        static const auto spec = application::declare_record<Inspect>(
            {.name = "Inspect", .identity = "kelvanor_desk::globals::settings::Inspect"},
            {field<&Inspect::allow_older, application::kinds::Bool>("allow_older",
                                                                    {.defaulted = true})});
        return spec;
    }
};

// Used when the published document has no usable revision, or a read comes without a snapshot. It
// is a retryable busy error, since a later publication can cure it.
ApplicationError pending() {
    return ApplicationError::retry_later(ErrorCode::busy, app_settings_pending_message,
                                         app_settings_retry_after_ms);
}

// Accepts just an unsigned integer under "revision". A document that is not an object, lacks the
// key or holds a negative or fractional number gives nullopt, which the callers turn into a
// retryable error instead of reading it as revision 0.
std::optional<std::uint64_t> published_revision(const Json& published) {
    if (!published.is_object() || !published.contains("revision") ||
        !published["revision"].is_number_unsigned())
        return std::nullopt;
    return published["revision"].get<std::uint64_t>();
}

// Gives null for an absent key, so results keep the same set of keys and the const lookup never
// touches a missing one.
Json member_or_null(const Json& object, const char* key) {
    return object.contains(key) ? object[key] : Json(nullptr);
}

// Writes one direction of a change. Going from size A to size B, staged calls it as (A, B) for
// forward and (B, A) for inverse.
Json font_size_edit(FontSizeVariant before, FontSizeVariant after) {
    return application::write_value<application::Record<FontSizeEdit>>(
        FontSizeEdit{.before = before, .after = after});
}

// The change rides along for the commit; "forward" and "inverse" are what undo and redo
// hand back to the recovery adapter.
application::ChangeOutcome staged(std::expected<FontSizeChange, ApplicationError> change) {
    if (!change)
        return std::unexpected(std::move(change.error()));
    // The summary has to be built first: the payload below moves the change away, and these fields
    // are read from it.
    Json summary = {{"font_size", application::write_value<application::UnitEnum<FontSizeVariant>>(
                                      change->font_size)},
                    {"forward", font_size_edit(change->before, change->font_size)},
                    {"inverse", font_size_edit(change->font_size, change->before)}};
    return application::StagedChange{
        .summary = std::move(summary),
        .attached =
            application::Payload::of(std::make_shared<const FontSizeChange>(std::move(*change)))};
}

}  // namespace

const application::RecordSpec<FontArguments>& FontArguments::spec() {
    static const auto spec = application::declare_record<FontArguments>(
        {.name = "FontArguments",
         .identity = "kelvanor_desk::globals::settings::application::FontArguments"},
        {field<&FontArguments::expected_revision, application::kinds::U64>("expected_revision"),
         field<&FontArguments::font_size, application::UnitEnum<FontSizeVariant>>("font_size")});
    return spec;
}

// A missing revision global counts as revision 0, the same rule font_size_revision_refusal
// follows, so a capture and a later commit agree when no counter is installed.
AppSettingsCapture capture_app_settings(const kui::App& app) {
    const auto* revision = app.try_global<AppSettingsRevision>();
    return {.revision = revision ? revision->counter->load() : std::uint64_t{0},
            .settings = read_app_settings(app)};
}

Json publish_app_settings(const AppSettingsCapture& capture, const Json& keyboard_shortcuts) {
    Json published = Json::object();
    published["revision"] = capture.revision;
    published["settings"] = PersistedForm<AppSettings>::encode(capture.settings);
    // Anything but an object is published as an empty object, so readers of the document find an
    // object under this key.
    published["keyboard_shortcuts"] =
        keyboard_shortcuts.is_object() ? keyboard_shortcuts : Json::object();
    return published;
}

// Returns the revision together with the settings decoded from the same document, so a change is
// prepared against one consistent pair. A missing revision is retryable; a decoding error is
// passed on as it is.
std::expected<std::pair<std::uint64_t, AppSettings>, ApplicationError> read_published_app_settings(
    const Json& published) {
    const auto revision = published_revision(published);
    if (!revision)
        return std::unexpected(pending());
    // An absent "settings" key reaches the decoder as null, which leaves the decision about it to
    // the record codec.
    auto settings = application::decode_operation_arguments<application::Record<AppSettings>>(
        member_or_null(published, "settings"));
    if (!settings)
        return std::unexpected(std::move(settings.error()));
    return std::pair{*revision, std::move(*settings)};
}

std::expected<FontSizeChange, ApplicationError> prepare_font_size_change(
    Json arguments, const Json& published, std::optional<std::uint64_t> request_revision) {
    auto font = application::decode_operation_arguments<application::Record<FontArguments>>(
        std::move(arguments));
    if (!font)
        return std::unexpected(std::move(font.error()));
    auto current = read_published_app_settings(published);
    if (!current)
        return std::unexpected(std::move(current.error()));
    // The revision may arrive twice, in the arguments and on the request itself. Without one on
    // the request, the one in the arguments stands for both.
    const std::uint64_t expected = request_revision.value_or(font->expected_revision);
    // Both revisions must equal the published one, and the conflict names the one that failed, the
    // arguments' first. With 7 published, 7 in the arguments and 6 on the request, the error
    // reports 6 against 7.
    if (font->expected_revision != current->first || expected != current->first)
        return std::unexpected(ApplicationError::revision_conflict(
            font->expected_revision != current->first ? font->expected_revision : expected,
            current->first));
    return FontSizeChange{.revision = current->first,
                          .before = current->second.font_size,
                          .font_size = font->font_size};
}

// Serves undo and redo alike, because the recorded edit already says which way to go. The record
// holds no revision, so the current published one is taken and the commit checks against that.
std::expected<FontSizeChange, ApplicationError> prepare_font_size_recovery(Json recorded,
                                                                           const Json& published) {
    auto current = read_published_app_settings(published);
    if (!current)
        return std::unexpected(std::move(current.error()));
    auto edit = application::decode_operation_arguments<application::Record<FontSizeEdit>>(
        std::move(recorded));
    if (!edit)
        return std::unexpected(std::move(edit.error()));
    // The edit applies only while the font still has the size it starts from. After a change from
    // A to B, the inverse edit starts at B; if the font is C by now, replaying it would overwrite
    // a later choice. Changes to other preferences do not block it.
    if (current->second.font_size != edit->before)
        return std::unexpected(
            ApplicationError::make(ErrorCode::conflict, font_size_changed_message));
    return FontSizeChange{
        .revision = current->first, .before = edit->before, .font_size = edit->after};
}

// Compares with the live counter, not the published document, so it also catches a settings change
// made after preparation that has not been published yet. Returns nullopt when the change may go
// on.
std::optional<ApplicationError> font_size_revision_refusal(const FontSizeChange& change,
                                                           const kui::App& app) {
    const auto* revision = app.try_global<AppSettingsRevision>();
    const std::uint64_t now = revision ? revision->counter->load() : 0;
    if (now != change.revision)
        return ApplicationError::revision_conflict(change.revision, now);
    return std::nullopt;
}

// Runs all refusals before touching the settings, so an error leaves them as they were. The result
// is false when set_font_size reports that nothing changed, which is a success and not an error.
std::expected<bool, ApplicationError> commit_font_size_change(const FontSizeChange& change,
                                                              kui::App& app) {
    if (auto refused = font_size_revision_refusal(change, app))
        return std::unexpected(std::move(*refused));
    // A count equal to the limit still passes. Too many windows is a passing state, so the answer
    // is a retry and not a conflict.
    if (app.windows().size() > font_change_window_limit)
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy,
            "Close auxiliary windows before changing the font through an assistant.", 250));
    // The revision check relies on changes being counted; this one compares the value itself, so
    // the before size in the undo record is what the commit really replaces.
    if (read_app_settings(app).font_size != change.before)
        return std::unexpected(ApplicationError::make(
            ErrorCode::conflict, "Font size changed while preparing this command."));
    const bool changed = app.update(app.global<AppSettingsEntity>().entity,
                                    [&](AppSettings& settings, kui::Context<AppSettings>& cx) {
                                        return set_font_size(settings, cx, change.font_size);
                                    });
    // Counted at once: the entity's observers run only when the commit's update ends.
    if (changed)
        note_app_settings_changed(app);
    return changed;
}

namespace {

// The commit also checks that the pages it re-lays out are the ones published now, and there
// are no more of them than a context change lays out.
application::ChangeOutcome staged_with_workspace(
    std::expected<FontSizeChange, ApplicationError> change,
    const application::PublishedSnapshot& snapshot) {
    // An error skips the workspace lookup and goes straight through staged, so the caller sees the
    // first reason for refusal.
    if (change) {
        auto workspace = published_workspace_revision(snapshot);
        if (!workspace)
            return std::unexpected(std::move(workspace.error()));
        // This must be set before staging, because staged moves the change into a payload that is
        // const from then on.
        change->workspace_revision = *workspace;
    }
    return staged(std::move(change));
}

}  // namespace

application::ChangeOutcome AppSettingsFeature::prepare_commit(
    const application::PublishedSnapshot& snapshot, application::MutationRequest request) const {
    // The one operation that changes anything here is set_font_size; inspect is served by
    // read_published and is refused on this path.
    if (request.operation != "set_font_size")
        return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments,
                                                      app_settings_unknown_operation_message));
    return staged_with_workspace(
        prepare_font_size_change(std::move(request.arguments), snapshot.document(app_settings_area),
                                 request.expected_revision),
        snapshot);
}

// An undo or redo re-lays out every page as the change did, so it keeps to the same bound.
application::ChangeOutcome AppSettingsFeature::recover_from_snapshot(
    const application::PublishedSnapshot& snapshot, application::RecoveryRecord record) const {
    return staged_with_workspace(prepare_font_size_recovery(std::move(record.recorded),
                                                            snapshot.document(app_settings_area)),
                                 snapshot);
}

namespace {

// The settings the assistant may change through this area's features; the others it only reads.
bool changeable_setting(std::string_view key) {
    // A key missing from this list is marked readOnly in its descriptor. That includes any
    // property added to the settings later, until it is named here.
    return key == "font_size" || key == "unit_set" || key == "satellite_view";
}

// One entry per property of the settings' schema, in its order: the key as id and description,
// the property's schema with the root's definitions beside it, and the default record's value.
std::vector<application::SettingDescriptor> app_setting_descriptors() {
    using Settings = application::Record<AppSettings>;
    const Json document = application::root_schema_document<Settings>();
    const Json defaults = Settings::write(AppSettings{});
    std::vector<application::SettingDescriptor> settings;
    for (const auto& [key, property] : document["properties"].items()) {
        application::SettingDescriptor setting;
        setting.id = key;
        setting.description = key;
        setting.schema = property;
        // References inside a property's schema point at definitions in the root document. Copying
        // them in lets each descriptor be resolved by itself.
        if (document.contains("$defs"))
            setting.schema["$defs"] = document["$defs"];
        // For example, "unit_set" gets readOnly false, while a property not listed in
        // changeable_setting gets true.
        setting.schema["readOnly"] = !changeable_setting(key);
        setting.default_value = defaults.contains(key) ? defaults[key] : Json(nullptr);
        settings.push_back(std::move(setting));
    }
    return settings;
}

}  // namespace

// The operation names registered here must match what the handlers accept: prepare_commit compares
// the text "set_font_size" literally. The execution classes separate the two paths, a read of
// published data and a commit on the UI.
application::FeatureDescriptor AppSettingsFeature::descriptor() const {
    application::FeatureDescriptor feature;
    feature.id = std::string(app_settings_area);
    feature.description = "General preferences and vehicle geometry";
    feature.version = 1;
    auto inspect = application::register_typed_operation<application::Record<Inspect>>(
        "inspect", inspect_description, application::ExecutionClass::published_read);
    inspect.read_only = true;
    feature.operations.push_back(std::move(inspect));
    auto font = application::register_typed_operation<application::Record<FontArguments>>(
        "set_font_size", font_description, application::ExecutionClass::bounded_ui_commit);
    // Its edit record (the font size before and after) is what the assistant's undo replays.
    font.undoable = true;
    feature.operations.push_back(std::move(font));
    feature.settings = app_setting_descriptors();
    return feature;
}

// Ignores the operation name, as inspect is the one published read this feature registers.
// Arguments are decoded first, so a malformed request is reported even while nothing has been
// published.
application::Outcome AppSettingsFeature::read_published(std::string_view, const Json& document,
                                                        const application::SnapshotRef& snapshot,
                                                        Json arguments) const {
    auto inspect =
        application::decode_operation_arguments<application::Record<Inspect>>(std::move(arguments));
    if (!inspect)
        return std::unexpected(std::move(inspect.error()));
    const auto revision = published_revision(document);
    if (!revision || !snapshot)
        return std::unexpected(pending());
    const auto latest = revision_->load();
    // With revision 4 published and the counter at 5, the default request gets busy. With
    // allow_older it gets revision 4, latest_revision 5 and is_latest false, so the caller can
    // still tell that the data is behind.
    if (*revision != latest && !inspect->allow_older)
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, app_settings_newer_message, app_settings_retry_after_ms));
    const auto now_ms = application::unix_now_ms();
    // If the clock now reads earlier than the publication time, the age is 0; the subtraction runs
    // only when its result is positive.
    const auto age_ms =
        now_ms > snapshot->published_at_unix_ms ? now_ms - snapshot->published_at_unix_ms : 0;
    Json result = Json::object();
    result["revision"] = *revision;
    result["latest_revision"] = latest;
    result["is_latest"] = *revision == latest;
    result["snapshot_id"] = snapshot->snapshot_id.to_string();
    result["age_ms"] = age_ms;
    result["published_at_unix_ms"] = snapshot->published_at_unix_ms;
    // Stays null when the snapshot has no freshness entry for this area; the rest of the result is
    // still returned.
    Json freshness = nullptr;
    if (auto it = snapshot->freshness.find(app_settings_area); it != snapshot->freshness.end())
        freshness = application::records::publication::write_feature_freshness(
            {.captured_at_unix_ms = it->second.captured_at_unix_ms,
             .published_at_unix_ms = it->second.published_at_unix_ms,
             .age_ms = age_ms,
             .publication_delay_ms = it->second.publication_delay_ms});
    result["freshness"] = std::move(freshness);
    result["settings"] = member_or_null(document, "settings");
    result["keyboard_shortcuts"] = member_or_null(document, "keyboard_shortcuts");
    return result;
}

}  // namespace kelvanor::desk
