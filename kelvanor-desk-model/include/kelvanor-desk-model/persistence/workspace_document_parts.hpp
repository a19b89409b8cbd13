#pragma once
// A workspace document as the store keeps it. A save on the UI thread must not copy every page:
// each page view keeps its saved form (a PageForm), unchangeable and shared, and a document made
// by a save holds those forms as they are, beside the rest of the document. The track's
// definition (up to thousands of outline points) is held the same way: the current track itself,
// as the track state shares it. The writer writes the text of the whole document straight from
// these parts, and the whole document is put together only when someone reads it (opening or
// duplicating the workspace again), once.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "kelvanor-desk-model/persistence/page_form.hpp"

namespace kelvanor::application::records::tracks {
struct TrackDefinition;
}  // namespace kelvanor::application::records::tracks

namespace kelvanor::telemetry {
class Track;
}  // namespace kelvanor::telemetry

namespace kelvanor::desk {

// The definition of a document's track, held apart from the document: none, a track (written as
// its definition), or a definition as a workspace named it.
using HeldTrackDefinition =
    std::variant<std::monostate, std::shared_ptr<const telemetry::Track>,
                 std::shared_ptr<const application::records::tracks::TrackDefinition>>;

class WorkspaceDocument {
  public:
    using Page = std::shared_ptr<const PageForm>;

    // A document held whole: read from a file, or made without page views.
    explicit WorkspaceDocument(application::Json whole);
    // A document whose layout's pages are held apart when given: `rest` is the document with an
    // empty "pages" array in its "layout" object, and `pages` are the pages in their order. The
    // track's definition is held apart when there is one: `rest`'s "track" object then holds a
    // stand-in "definition" in its place.
    WorkspaceDocument(application::Json rest, std::optional<std::vector<Page>> pages,
                      HeldTrackDefinition track_definition);

    WorkspaceDocument(const WorkspaceDocument&) = delete;
    WorkspaceDocument& operator=(const WorkspaceDocument&) = delete;

    // The whole document; put together at the first call, from any thread, then kept.
    const application::Json& whole() const;
    // The compact text of the whole document (as the JSON writer writes `whole()`), written
    // without putting the document together.
    std::string text() const;

  private:
    bool held_whole() const;

    application::Json rest_;
    std::vector<Page> pages_;
    bool pages_apart_ = false;
    HeldTrackDefinition track_definition_;
    mutable std::once_flag assembled_;
    mutable application::Json whole_;
};

// Appends copies of the whole pages to the "pages" array of the document's "layout".
void put_pages_in_layout(application::Json& document,
                         const std::vector<WorkspaceDocument::Page>& pages);
// Writes the held definition as the "definition" of the document's "track", in the stand-in's
// place; nothing when none is held.
void put_track_definition(application::Json& document, const HeldTrackDefinition& definition);

}  // namespace kelvanor::desk
