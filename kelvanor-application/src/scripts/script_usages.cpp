/*
 * Stores the script usages found in a workspace and answers questions about them. A walk fills a
 * ScriptUsageIndex through add_script_usage and then publishes it as an immutable whole in a
 * ScriptUsageCell, from which readers take a shared pointer. The usage query and the delete
 * confirmation both go through current_script_usage_index, so neither answers from an index that
 * is absent, older than the workspace asked about, or cut short by the limit.
 */
#include "kelvanor-application/scripts/script_usages.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace kelvanor::application {
namespace {

constexpr std::size_t page_name_characters = 256;
constexpr std::size_t location_characters = 512;
constexpr std::size_t confirmation_usage_lines = 20;

// The first `characters` Unicode scalar values of well-formed UTF-8 text.
std::string first_characters(const std::string& text, std::size_t characters) {
    std::size_t end = 0;
    // The lead byte gives the length of each character, so the cut never splits one. For "aé€" and
    // a limit of 2, end goes from 0 to 1 and then to 3, and the result is "aé" in three bytes.
    for (std::size_t seen = 0; end < text.size() && seen < characters; ++seen) {
        const auto lead = static_cast<unsigned char>(text[end]);
        end += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    }
    return text.substr(0, std::min(end, text.size()));
}

const char* kind_name(UsageKind kind) {
    switch (kind) {
        case UsageKind::embedded_math:
            return "embedded_math";
        case UsageKind::library_detector:
            return "library_detector";
        case UsageKind::embedded_aggregation:
            return "embedded_aggregation";
    }
    return "embedded_math";
}

Json usage_json(const ScriptUsage& usage) {
    Json value = Json::object();
    value["page"] = usage.page.to_string();
    value["page_name"] = usage.page_name;
    value["location"] = usage.location;
    value["kind"] = kind_name(usage.kind);
    value["enabled"] = usage.enabled;
    return value;
}

// For states that pass by themselves once a walk is published, so the caller is told to try again
// after a delay.
ApplicationError busy(const char* message) {
    return ApplicationError::retry_later(ErrorCode::busy, message, ipc_retry_after_ms);
}

const std::vector<ScriptUsage>& usages_of(const ScriptUsageIndex& index, const std::string& path) {
    // The empty list is static because the function returns a reference, which must stay valid
    // when the path has no usages.
    static const std::vector<ScriptUsage> none;
    const auto found = index.usages.find(path);
    return found == index.usages.end() ? none : found->second;
}

std::string usage_line(const ScriptUsage& usage) {
    return fmt::format("\u2022 {} / {}{} \u2014 {}\n", usage.page_name, usage.location,
                       usage.enabled ? "" : " (disabled)",
                       usage.kind == UsageKind::library_detector ? "will report missing script"
                                                                 : "keeps embedded source");
}

}  // namespace

void add_script_usage(ScriptUsageIndex& index, const std::string& script_path, ScriptUsage usage) {
    // The limit counts usages of all scripts together. Once it is reached, further usages are
    // dropped and the index is marked incomplete, which makes current_script_usage_index refuse it
    // as a whole instead of giving a list with gaps.
    if (index.count >= script_usage_limit) {
        index.complete = false;
        return;
    }
    usage.page_name = first_characters(usage.page_name, page_name_characters);
    usage.location = first_characters(usage.location, location_characters);
    index.usages[script_path].push_back(std::move(usage));
    ++index.count;
}

void ScriptUsageCell::publish(std::shared_ptr<const ScriptUsageIndex> index) {
    auto current = index_.load();
    // A walk that finished late for an older workspace never replaces a newer result.
    while (!current || index->workspace_revision >= current->workspace_revision) {
        // A failed exchange loads the cell's present index into current, so the loop condition
        // compares revisions again before the next try. With revision 7 in the cell, a walk of 6
        // is dropped, while another walk of 7 replaces it.
        if (index_.compare_exchange_weak(current, index)) {
            return;
        }
    }
}

std::expected<std::shared_ptr<const ScriptUsageIndex>, ApplicationError> current_script_usage_index(
    std::uint64_t workspace_revision, const ScriptUsageCell& cell) {
    auto index = cell.load();
    if (!index) {
        return std::unexpected(busy("Script usage metadata is being prepared."));
    }
    // Only an older index is refused. One that is ahead, say 6 when 5 was asked for, is accepted,
    // so callers report the revision of the index and not the one they passed in.
    if (index->workspace_revision < workspace_revision) {
        return std::unexpected(
            busy("The workspace changed; its script usage metadata is being updated."));
    }
    if (!index->complete) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded, "The workspace exceeds the 10,000 script-usage limit."));
    }
    // The shared pointer keeps this index alive for the caller even if a newer one is published
    // meanwhile.
    return index;
}

// A path without usages is not an error: it gives an empty list and a count of 0.
std::expected<Json, ApplicationError> script_usage_query_result(std::uint64_t workspace_revision,
                                                                const ScriptUsageCell& cell,
                                                                const std::string& script_path) {
    auto index = current_script_usage_index(workspace_revision, cell);
    if (!index) {
        return std::unexpected(index.error());
    }
    Json usages = Json::array();
    for (const ScriptUsage& usage : usages_of(**index, script_path)) {
        usages.push_back(usage_json(usage));
    }
    // Counted before the array is moved into the answer.
    const std::size_t count = usages.size();
    Json answer = Json::object();
    answer["path"] = script_path;
    answer["workspace_revision"] = (*index)->workspace_revision;
    answer["usages"] = std::move(usages);
    answer["count"] = count;
    answer["scope"] = "open_workspace";
    answer["complete"] = true;  // an incomplete index was refused above
    return answer;
}

// Builds the question a person sees before a delete. It names both the file's revision and the
// workspace revision of the index, so the text shows exactly which state the listed usages belong
// to.
std::expected<std::string, ApplicationError> script_delete_confirmation_text(
    std::uint64_t workspace_revision, const ScriptUsageCell& cell, const std::string& script_path,
    const std::string& file_revision) {
    auto index = current_script_usage_index(workspace_revision, cell);
    if (!index) {
        return std::unexpected(index.error());
    }
    std::string text = fmt::format("Delete {}?\nFile revision: {}\nOpen-workspace revision: {}\n",
                                   script_path, file_revision, (*index)->workspace_revision);
    const auto& usages = usages_of(**index, script_path);
    if (usages.empty()) {
        text += "No usages in the open workspace.\n";
    } else {
        text += fmt::format("{} usages in the open workspace:\n", usages.size());
        // Keeps the prompt readable: with 25 usages, 20 are listed and the closing line says that
        // 5 more exist.
        for (std::size_t i = 0; i < usages.size() && i < confirmation_usage_lines; ++i) {
            text += usage_line(usages[i]);
        }
        if (usages.size() > confirmation_usage_lines) {
            text += fmt::format("\u2026 and {} more. The usage query returns the full list.\n",
                                usages.size() - confirmation_usage_lines);
        }
    }
    text +=
        "Plots, widgets and detector configurations are retained. Saved layouts outside this "
        "workspace are not inspected. Session undo can restore the file.";
    return text;
}

}  // namespace kelvanor::application
