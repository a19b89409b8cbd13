/*
 * Builds the JSON results for listing and getting workflow prompts and for listing and reading
 * resources. The same skill texts feed both sides: a skill appears once as a prompt and once as a
 * resource whose URI is the skill prefix followed by its name. A URI that list_resources offers
 * must also be matched in resource_text, since read_resource finds its text through that function
 * alone. Requests that name something unknown come back as an McpError with the invalid-params
 * code, and nothing is stored here between calls.
 */
#include "kelvanor-mcp/server/catalogue.hpp"

#include "kelvanor-mcp/server/server_identity.hpp"
#include "kelvanor-mcp/server/skill_texts.hpp"

namespace kelvanor::mcp {
namespace {

constexpr std::string_view skill_uri_prefix = "kelvanor://skills/";
constexpr std::string_view readme_uri = "kelvanor://sdk/README.md";
constexpr std::string_view definitions_uri = "kelvanor://sdk/kelvanor.d.luau";
constexpr std::string_view cli_reference_uri = "kelvanor://cli/commands.md";
constexpr std::size_t max_task_bytes = 4096;

McpError invalid_params(std::string_view message) {
    return McpError{invalid_params_code, std::string(message), std::nullopt};
}

// Only where uses_current_revision holds does the result gain these two fields; otherwise it is
// left as it was. get_workflow_prompt is given no context, so its result carries no hints.
void add_cache_hints(Json& result, const RequestContext& context) {
    if (uses_current_revision(context)) {
        result["ttlMs"] = 0;
        result["cacheScope"] = "private";
    }
}

Json resource_entry(std::string_view uri, std::string_view name, std::string_view mime_type,
                    std::optional<std::size_t> size) {
    Json entry = Json::object();
    entry["uri"] = std::string(uri);
    entry["name"] = std::string(name);
    entry["mimeType"] = std::string(mime_type);
    // Without a size the key is left out altogether, not written as null.
    if (size) {
        entry["size"] = *size;
    }
    return entry;
}

Json user_message(std::string text) {
    // Each inner pair starts with a string, so the JSON library reads the braces as an object and
    // not as an array of arrays.
    return Json{{"role", "user"}, {"content", Json{{"type", "text"}, {"text", std::move(text)}}}};
}

// Unicode white space at either end, as the task's emptiness test trims it.
bool is_blank(std::string_view text) {
    static constexpr std::string_view spaces[] = {" ",
                                                  "\t",
                                                  "\n",
                                                  "\v",
                                                  "\f",
                                                  "\r",
                                                  "\xC2\x85",
                                                  "\xC2\xA0",
                                                  "\xE1\x9A\x80",
                                                  "\xE2\x80\x80",
                                                  "\xE2\x80\x81",
                                                  "\xE2\x80\x82",
                                                  "\xE2\x80\x83",
                                                  "\xE2\x80\x84",
                                                  "\xE2\x80\x85",
                                                  "\xE2\x80\x86",
                                                  "\xE2\x80\x87",
                                                  "\xE2\x80\x88",
                                                  "\xE2\x80\x89",
                                                  "\xE2\x80\x8A",
                                                  "\xE2\x80\xA8",
                                                  "\xE2\x80\xA9",
                                                  "\xE2\x80\xAF",
                                                  "\xE2\x81\x9F",
                                                  "\xE3\x80\x80"};
    // Each pass strips one white space sequence from the front, comparing whole UTF-8 sequences so
    // that a multi-byte space goes in one piece. A space, a no-break space (C2 A0) and an x lose
    // one byte, then two, and then nothing matches the x, which gives false. Text that is used up
    // entirely, or empty from the start, counts as blank.
    while (!text.empty()) {
        bool stripped = false;
        for (auto space : spaces) {
            if (text.starts_with(space)) {
                text.remove_prefix(space.size());
                stripped = true;
                break;
            }
        }
        if (!stripped) {
            return false;
        }
    }
    return true;
}

std::optional<std::string_view> resource_text(std::string_view uri) {
    if (uri == definitions_uri) {
        return sdk_definitions_text();
    }
    if (uri == cli_reference_uri) {
        return cli_reference_text();
    }
    if (uri == readme_uri) {
        return sdk_readme_text();
    }
    if (uri.starts_with(skill_uri_prefix)) {
        // The whole rest of the URI has to equal a skill's name, so a trailing slash or a
        // different case finds nothing.
        const auto name = uri.substr(skill_uri_prefix.size());
        for (const auto& skill : skill_texts()) {
            if (skill.name == name) {
                return skill.text;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

Json list_workflow_prompts(const RequestContext& context) {
    Json prompts = Json::array();
    for (const auto& skill : skill_texts()) {
        Json argument = Json::object();
        argument["name"] = "task";
        argument["description"] = "What you want to do in Kelvanor (optional, up to 4096 bytes)";
        argument["required"] = false;
        Json prompt = Json::object();
        prompt["name"] = std::string(skill.name);
        prompt["description"] = skill_description(skill.text);
        prompt["arguments"] = Json::array({std::move(argument)});
        prompts.push_back(std::move(prompt));
    }
    Json result = Json::object();
    result["prompts"] = std::move(prompts);
    add_cache_hints(result, context);
    return result;
}

std::expected<Json, McpError> get_workflow_prompt(const Json& params) {
    // Looked up before the arguments are examined, so an unknown workflow is the error reported
    // even when the arguments are wrong too.
    auto text = compose_workflow_text(params.value("name", ""));
    if (!text) {
        return std::unexpected(invalid_params("Unknown Kelvanor workflow"));
    }
    // A missing member becomes an empty object. An explicit null passes as well, because the JSON
    // library iterates over null as if it were empty and its find gives end(). An array such as
    // ["x"] is refused by the loop, as its key is "0".
    const Json arguments = params.value("arguments", Json::object());
    for (const auto& [key, value] : arguments.items()) {
        if (key != "task") {
            return std::unexpected(invalid_params("Only the optional task argument is supported"));
        }
    }
    Json messages = Json::array({user_message(std::move(*text))});
    if (const auto task = arguments.find("task"); task != arguments.end()) {
        // The type test must come first, since get_ref throws on a value that is not a string. The
        // limit counts bytes, not characters: 4096 bytes pass, while 1366 three-byte characters
        // make 4098 and are refused.
        if (!task->is_string() || task->get_ref<const std::string&>().size() > max_task_bytes) {
            return std::unexpected(invalid_params("task must be text of at most 4096 bytes"));
        }
        const auto& given = task->get_ref<const std::string&>();
        // A blank task leaves the workflow text as the single message, just as if no task had been
        // given. The size test has already run, so 5000 spaces are refused rather than ignored.
        if (!is_blank(given)) {
            messages.push_back(user_message(given));
        }
    }
    Json result = Json::object();
    result["description"] = params.value("name", "") + " workflow";
    result["messages"] = std::move(messages);
    return result;
}

Json list_resources(const RequestContext& context) {
    Json resources = Json::array();
    for (const auto& skill : skill_texts()) {
        // The size is the text's length in bytes, before any JSON escaping.
        resources.push_back(resource_entry(std::string(skill_uri_prefix) + std::string(skill.name),
                                           skill.name, "text/markdown", skill.text.size()));
    }
    resources.push_back(resource_entry(readme_uri, "Callback SDK", "text/markdown", std::nullopt));
    resources.push_back(
        resource_entry(definitions_uri, "Luau type definitions", "text/plain", std::nullopt));
    resources.push_back(resource_entry(cli_reference_uri, "Command-line reference", "text/markdown",
                                       cli_reference_text().size()));
    Json result = Json::object();
    result["resources"] = std::move(resources);
    add_cache_hints(result, context);
    return result;
}

std::expected<Json, McpError> read_resource(const Json& params, const RequestContext& context) {
    const std::string uri = params.value("uri", "");
    const auto text = resource_text(uri);
    if (!text) {
        return std::unexpected(invalid_params("Unknown Kelvanor resource"));
    }
    Json content = Json::object();
    content["uri"] = uri;
    content["mimeType"] = "text/plain";
    content["text"] = std::string(*text);
    Json result = Json::object();
    result["contents"] = Json::array({std::move(content)});
    add_cache_hints(result, context);
    return result;
}

}  // namespace kelvanor::mcp
