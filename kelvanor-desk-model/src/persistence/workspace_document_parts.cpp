/*
 * Holds a workspace document as JSON, with its pages and track definition optionally kept apart,
 * and joins them on demand. whole builds the joined JSON once and keeps it, while text writes the
 * serialized form directly and inserts the parts as it goes through rest_, without a joined copy.
 * Both put the parts at layout.pages and track.definition, so a change to either place has to be
 * made in both. A document with nothing kept apart is served from rest_ alone.
 */
#include "kelvanor-desk-model/persistence/workspace_document_parts.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/tracks/track_records.hpp"
#include "persistence/json_parts_text.hpp"
#include "telemetry-lib/track/track.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using application::records::tracks::SavedTrack;
using application::records::tracks::TrackDefinition;

constexpr std::string_view layout_key = "layout";
constexpr std::string_view pages_key = "pages";
constexpr std::string_view track_key = "track";
constexpr std::string_view definition_key = "definition";

void append_pages(std::string& out, const std::vector<WorkspaceDocument::Page>& pages) {
    append_array_of(out, pages, [](std::string& text, const WorkspaceDocument::Page& page) {
        page->append_text(text);
    });
}

// The held definition as a workspace writes it: a track by its stored fields.
Json definition_json(const HeldTrackDefinition& held) {
    // held must not be monostate, for which std::get would throw; put_track_definition and text
    // test for that first. A track's fields are copied into a TrackDefinition so that both kinds
    // are written by the same SavedTrack codec.
    if (const auto* track = std::get_if<std::shared_ptr<const telemetry::Track>>(&held))
        return application::write_value<SavedTrack>(
            TrackDefinition{.name = (*track)->name(),
                            .finish_point = (*track)->finish_point(),
                            .points = (*track)->points(),
                            .sectors = (*track)->sectors()});
    return application::write_value<SavedTrack>(
        *std::get<std::shared_ptr<const TrackDefinition>>(held));
}

}  // namespace

WorkspaceDocument::WorkspaceDocument(Json whole) : rest_(std::move(whole)) {}

// pages_ is empty both for a missing list and for a list without pages; pages_apart_ keeps the
// difference. Moving from *pages leaves the optional engaged, so has_value still gives the right
// answer.
WorkspaceDocument::WorkspaceDocument(Json rest, std::optional<std::vector<Page>> pages,
                                     HeldTrackDefinition track_definition)
    : rest_(std::move(rest)),
      pages_(pages ? std::move(*pages) : std::vector<Page>{}),
      pages_apart_(pages.has_value()),
      track_definition_(std::move(track_definition)) {}

bool WorkspaceDocument::held_whole() const {
    return !pages_apart_ && std::holds_alternative<std::monostate>(track_definition_);
}

const Json& WorkspaceDocument::whole() const {
    if (held_whole())
        return rest_;
    // Several threads may call this const method at once: one assembles and the others wait for
    // it. The joined copy stays in the document, so the reference lasts as long as the document
    // does.
    std::call_once(assembled_, [this] {
        whole_ = rest_;
        if (pages_apart_)
            put_pages_in_layout(whole_, pages_);
        put_track_definition(whole_, track_definition_);
    });
    return whole_;
}

void put_pages_in_layout(Json& document, const std::vector<WorkspaceDocument::Page>& pages) {
    // Pages are added behind whatever the array already holds, so rest_ must not keep pages there
    // itself. text differs in this: it replaces the member's value.
    Json& held = document[layout_key][pages_key];
    for (const WorkspaceDocument::Page& page : pages)
        held.push_back(page->whole());
}

void put_track_definition(Json& document, const HeldTrackDefinition& definition) {
    if (!std::holds_alternative<std::monostate>(definition))
        document[track_key][definition_key] = definition_json(definition);
}

std::string WorkspaceDocument::text() const {
    if (held_whole())
        return telemetry::json::write_json(rest_);
    std::string out;
    // Whatever rest_ holds under the pages key is dropped in favour of pages_; the other layout
    // members are copied unchanged.
    auto append_layout = [this](std::string& text, std::string_view key, const Json& value) {
        if (key == pages_key)
            append_pages(text, pages_);
        else
            telemetry::json::append_json(text, value);
    };
    auto append_track = [this](std::string& text, std::string_view key, const Json& value) {
        if (key == definition_key)
            telemetry::json::append_json(text, definition_json(track_definition_));
        else
            telemetry::json::append_json(text, value);
    };
    const bool track_apart = !std::holds_alternative<std::monostate>(track_definition_);
    // Only an object whose part is kept apart is opened up. With pages apart but no track
    // definition, for example, track is written as it stands.
    append_object_by(out, rest_, [&](std::string& text, std::string_view key, const Json& value) {
        if (key == layout_key && pages_apart_)
            append_object_by(text, value, append_layout);
        else if (key == track_key && track_apart)
            append_object_by(text, value, append_track);
        else
            telemetry::json::append_json(text, value);
    });
    return out;
}

}  // namespace kelvanor::desk
