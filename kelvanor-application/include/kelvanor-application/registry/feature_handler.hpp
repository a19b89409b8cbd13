#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/async/runtime.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/publication/publication.hpp"
#include "kelvanor-application/registry/feature_descriptor.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::application {

// What the mutation pipeline hands a feature to stage a bounded commit; its
// first fields are the feature id, the operation name and the arguments.
struct MutationRequest {
    std::string feature;
    std::string operation;
    Json arguments;
    // The revision the pipeline read from the call when it accepted it; none
    // means the arguments' own `expected_revision`.
    std::optional<std::uint64_t> expected_revision = std::nullopt;
    // The assistant client the call came from; the program's own calls carry the nil client.
    Uuid client{};
};

// What the mutation pipeline keeps to undo or redo an assistant action; it
// begins with the feature id and may carry a recorded value and an attached
// value of the feature's own type.
struct RecoveryRecord {
    std::string feature;
    Json recorded;
    Payload attached;
    // The assistant client that asked for the undo or redo.
    Uuid client{};
};

// A staged change or recovery result. Its full shape belongs to the mutation
// pipeline; here it carries a JSON summary and the feature's own native value.
struct StagedChange {
    Json summary;
    Payload attached;
};

using ChangeOutcome = std::expected<StagedChange, ApplicationError>;

// The object that takes part in the commit of a recorded change; the mutation
// pipeline defines what it does.
class CommitAdapter {
  public:
    virtual ~CommitAdapter() = default;
};

// The object behind one feature. The pipelines call the outer operation of a
// family; each default delegates inwards or fails with a fixed error, so a
// feature overrides only the level it needs:
//   reads:    read_published -> read_operation -> read
//   changes:  prepare_commit -> mutate -> mutate_publication
//   recovery: recover -> recover_from_snapshot -> recover_publication
// Handlers are shared by many requests at once and must not keep per-request state.
class FeatureHandler {
  public:
    virtual ~FeatureHandler() = default;

    virtual FeatureDescriptor descriptor() const = 0;
    // The name of the feature's document; none means the feature id.
    virtual std::optional<std::string> publication_key() const { return std::nullopt; }

    virtual Outcome read(const Json& document, Json arguments) const;
    virtual ChangeOutcome mutate_publication(const Json& document, MutationRequest request) const;
    virtual ChangeOutcome mutate(const PublishedSnapshot& snapshot, MutationRequest request) const;
    virtual ChangeOutcome recover_from_snapshot(const PublishedSnapshot& snapshot,
                                                RecoveryRecord record) const;
    virtual std::shared_ptr<CommitAdapter> commit_adapter(const StagedChange& change) const;
    virtual ChangeOutcome recover(const PublishedSnapshot& snapshot, RecoveryRecord record) const;
    virtual ChangeOutcome prepare_commit(const PublishedSnapshot& snapshot,
                                         MutationRequest request) const;
    virtual ChangeOutcome recover_publication(const Json& document, RecoveryRecord record) const;
    virtual std::expected<std::string, ApplicationError> confirmation_prompt(
        std::string_view operation, const Json& arguments) const;
    virtual Outcome read_operation(std::string_view operation, const Json& document,
                                   Json arguments) const;
    virtual Outcome read_published(std::string_view operation, const Json& document,
                                   const SnapshotRef& snapshot, Json arguments) const;
    // A yes/no query that only the layout configuration answers with yes.
    virtual bool capability_flag() const { return false; }
    // Returns the task at once; the task owns its inputs.
    virtual Task<Outcome> run_background(std::string operation, Json arguments, Uuid client,
                                         SnapshotRef snapshot) const;

  protected:
    // The document name for a request or record of the given feature id.
    std::string document_name(std::string_view feature_id) const;
};

}  // namespace kelvanor::application
