#pragma once

// Where the open workspace uses each library script: an index built by a walk
// of the workspace's pages after each change, published into a cell readers
// load without a lock, and read back as the usage query's answer and as the
// text of a delete confirmation. An index built for an older workspace never
// replaces a newer one, and a reader never waits for a walk: it is told to
// retry.

#include <atomic>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::application {

inline constexpr std::size_t script_usage_limit = 10'000;

enum class UsageKind : std::uint8_t {
    embedded_math,         // keeps its embedded source when the script goes
    library_detector,      // reports a missing script when it goes
    embedded_aggregation,  // keeps its embedded source when the script goes
};

struct ScriptUsage {
    Uuid page;
    std::string page_name;  // at most 256 characters once added
    std::string location;   // at most 512 characters once added
    UsageKind kind = UsageKind::embedded_math;
    bool enabled = true;
};

struct ScriptUsageIndex {
    std::uint64_t workspace_revision = 0;
    std::map<std::string, std::vector<ScriptUsage>> usages;  // by library-relative path
    std::size_t count = 0;
    bool complete = true;  // false once usages past the limit were dropped
};

// Adds a usage with its name and location cut to their lengths; past the
// limit the usage is dropped and the index marked incomplete.
void add_script_usage(ScriptUsageIndex& index, const std::string& script_path, ScriptUsage usage);

class ScriptUsageCell {
  public:
    // Publishes the index unless one for a newer workspace is already there.
    void publish(std::shared_ptr<const ScriptUsageIndex> index);
    std::shared_ptr<const ScriptUsageIndex> load() const { return index_.load(); }

  private:
    std::atomic<std::shared_ptr<const ScriptUsageIndex>> index_{};
};

// The published index for the current workspace revision: busy (250 ms)
// "Script usage metadata is being prepared." before any, "The workspace
// changed; its script usage metadata is being updated." when it was walked for
// an older revision, whatever moved since; limit_exceeded "The workspace
// exceeds the 10,000 script-usage limit." when incomplete.
std::expected<std::shared_ptr<const ScriptUsageIndex>, ApplicationError> current_script_usage_index(
    std::uint64_t workspace_revision, const ScriptUsageCell& cell);

// {path, workspace_revision, usages, count, scope "open_workspace", complete}.
std::expected<Json, ApplicationError> script_usage_query_result(std::uint64_t workspace_revision,
                                                                const ScriptUsageCell& cell,
                                                                const std::string& script_path);

// The delete confirmation: the script, its file and workspace revisions, the
// first 20 usages and what each keeps, then what a delete leaves in place.
std::expected<std::string, ApplicationError> script_delete_confirmation_text(
    std::uint64_t workspace_revision, const ScriptUsageCell& cell, const std::string& script_path,
    const std::string& file_revision);

}  // namespace kelvanor::application
