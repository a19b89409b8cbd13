#pragma once
// What the structural commands on pages share: their operation descriptors, the summary they
// stage (the forward and inverse records the assistant's undo replays) and the bound on the
// records' size, the published workspace revision, a page's published version (saved record and
// view) read from the workspace area, versions written to and read from a recovery record, and
// the check that pages are still published as a command read them.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/publication/publication.hpp"
#include "kelvanor-application/records/schema_generator.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"
#include "kelvanor-application/registry/operation_descriptor.hpp"
#include "kelvanor-desk-model/persistence/page_form.hpp"
#include "kelvanor-desk/page/structural/page_versions.hpp"

namespace kelvanor::desk::structural {

// The pages' saved configurations that the workspace publication carries beside its document,
// in tab order. Each is shared and never changed, and is made anew whenever its page's content
// changes, so a change read from one publication tells by identity whether its page was
// published anew since, even with the same content.
struct PublishedPageConfigurations {
    std::vector<std::pair<Uuid, std::shared_ptr<const PageForm>>> pages;
};

// The configuration that `configurations` hold for the page; none without one.
std::shared_ptr<const PageForm> page_configuration_of(
    const PublishedPageConfigurations* configurations, const Uuid& page);
// The one a published snapshot carries for the page; none without one.
std::shared_ptr<const PageForm> published_page_configuration(
    const application::PublishedSnapshot& snapshot, const Uuid& page);
// The workspace document as the page commands read it: the published one, each of whose pages
// also holds its saved record as "configuration", taken from the configurations the snapshot
// carries beside the document (the published document itself leaves them out).
Json workspace_with_records(const application::PublishedSnapshot& snapshot);

std::expected<std::uint64_t, ApplicationError> published_workspace_revision(const Json& workspace);

std::expected<Version, ApplicationError> read_published_version(const Json& workspace,
                                                                const Uuid& page);

Json versions_to_json(const std::vector<Version>& versions);

// Which pages a change is held to a widget row's and a plot's capacity on: only the pages it
// leaves, or first each page as it stands and then the page it leaves.
enum class BoundedPages { changed, standing_and_changed };

// Every page of `before` is still published with that saved record; every `after` page is a
// readable record within a page's row and layout-object limits, with a view that reads as a
// published page.
std::expected<void, ApplicationError> check_versions(const Json& workspace,
                                                     const std::vector<Version>& before,
                                                     const std::vector<Version>& after,
                                                     BoundedPages bounded = BoundedPages::changed);

// The arguments' "expected_revision" ("expected_revision is required." without one), which it and
// the admitted revision must both equal the published revision.
std::expected<std::uint64_t, ApplicationError> admit_command_revision(
    const Json& workspace, const application::MutationRequest& request);

// An edited page version in the saved record's normal form, its view's "empty_configuration"
// following the record.
std::expected<void, ApplicationError> normalize_page_version(Version& version);

// A revision-checked, undoable operation committed on the UI thread; it answers any JSON value.
application::OperationDescriptor structural_operation(std::string name, std::string description,
                                                      const application::SchemaType& arguments);

// The most bytes the compact JSON text of one forward or inverse record may hold, by the kind
// of change it records.
inline constexpr std::size_t plot_record_limit = 524'288;
inline constexpr std::size_t widget_record_limit = 524'288;
inline constexpr std::size_t page_record_limit = 1'048'576;
inline constexpr std::size_t recovery_record_limit = 2'097'152;

// Refuses a change whose forward record, checked first, or inverse record is longer than
// `limit` as compact JSON text.
std::expected<void, ApplicationError> check_recovery_record_sizes(const Json& forward,
                                                                  const Json& inverse,
                                                                  std::size_t limit);

// {"forward", "inverse", "recovery_bytes", "scope_page"} and "affected_item" when there is one.
Json staged_summary(Json forward, Json inverse, std::string scope_page,
                    std::optional<std::string> affected_item = std::nullopt);

}  // namespace kelvanor::desk::structural
