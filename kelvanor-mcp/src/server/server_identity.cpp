/*
 * Supplies the fixed descriptions of the server and its connect tool, and settles which protocol
 * revision applies. Two separate decisions are made: `negotiate_revision` picks the revision that
 * `initialize` answers with, while `uses_current_revision` judges a single request by what the
 * client named or asked for. The second one governs subscription streams, the `cacheScope` member
 * and the way list changes are announced.
 */
#include "kelvanor-mcp/server/server_identity.hpp"

#include <algorithm>

#include "fmt/format.h"

namespace kelvanor::mcp {
namespace {

constexpr std::string_view connect_description =
    "Connect to Kelvanor for telemetry analysis and workspace control. Starts the "
    "corresponding application if needed, unless this server uses --no-start. Call only "
    "when the user wants to use Kelvanor. After connecting, discover the available tools "
    "again.";

constexpr std::string_view instructions =
    "When only kelvanor__connect is available, call it only for a task that needs Kelvanor, "
    "then discover tools again. Read kelvanor://skills/kelvanor and the relevant "
    "role/authoring skill resource when no installed skill is loaded. Inspect capabilities "
    "and context before changing anything. Reuse snapshots and bulk queries. Work continues "
    "while the person uses Kelvanor: changes queue and return command jobs to wait on "
    "instead of resubmitting; follow retry guidance. Never infer missing telemetry as zero.";

constexpr std::string_view meta_revision_key = "io.modelcontextprotocol/protocolVersion";

}  // namespace

std::string version_line() {
    return fmt::format("{} {} contract={} skills={}\n", program_name, server_version,
                       application_contract_version, skills_version);
}

// The schema admits no properties, in step with `connect_call`, which refuses a non-empty
// arguments object. `list_mcp_tools` offers this tool alone when there is no application reply to
// list from.
Json connect_tool() {
    Json schema = Json::object();
    schema["type"] = "object";
    schema["properties"] = Json::object();
    schema["additionalProperties"] = false;
    Json annotations = Json::object();
    annotations["readOnlyHint"] = false;
    annotations["destructiveHint"] = false;
    annotations["idempotentHint"] = true;
    Json tool = Json::object();
    tool["name"] = std::string(connect_tool_name);
    tool["description"] = std::string(connect_description);
    tool["inputSchema"] = std::move(schema);
    tool["annotations"] = std::move(annotations);
    return tool;
}

Json server_info() {
    Json capabilities = Json::object();
    capabilities["prompts"] = Json::object();
    capabilities["resources"] = Json::object();
    // Promises list-change notifications; `announce_tool_list_change` sends them after a
    // successful connect.
    capabilities["tools"] = Json{{"listChanged", true}};
    Json info = Json::object();
    info["protocolVersion"] = std::string(current_revision);
    info["capabilities"] = std::move(capabilities);
    info["serverInfo"] =
        Json{{"name", std::string(server_name)}, {"version", std::string(server_version)}};
    info["instructions"] = std::string(instructions);
    return info;
}

// Only an exact match with an offered revision is echoed back. Any other text gets
// `fallback_revision`, even one that would sort after the offered ones.
std::string negotiate_revision(std::string_view requested) {
    const bool offered = std::find(offered_revisions.begin(), offered_revisions.end(), requested) !=
                         offered_revisions.end();
    return std::string(offered ? requested : fallback_revision);
}

// Compares character by character, not by number, so it suits only revisions of one fixed-width
// form: "10" would rank below "9".
bool revision_at_least(std::string_view revision, std::string_view floor) {
    return revision.compare(floor) >= 0;
}

// A revision string in the request's own `_meta` decides alone: an earlier one gives false even if
// `initialize` asked for the current one. The client's stored parameters are consulted only when
// `_meta` holds no such string.
bool uses_current_revision(const RequestContext& context) {
    const auto named = context.meta.find(std::string(meta_revision_key));
    if (named != context.meta.end() && named->is_string()) {
        return revision_at_least(named->get_ref<const std::string&>(), current_revision);
    }
    // The revision the client asked for, not the one it was answered with: a
    // client that asked for the current revision speaks it even though
    // initialize answered with an earlier one.
    const auto params = context.peer ? context.peer->client_params() : std::nullopt;
    // With no peer, or no stored parameters, the client is treated as being on an earlier
    // revision.
    if (!params || !params->is_object()) {
        return false;
    }
    const auto requested = params->find("protocolVersion");
    return requested != params->end() && requested->is_string() &&
           revision_at_least(requested->get_ref<const std::string&>(), current_revision);
}

}  // namespace kelvanor::mcp
