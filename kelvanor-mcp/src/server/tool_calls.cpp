#include "kelvanor-mcp/server/tool_calls.hpp"

#include <variant>

#include "kelvanor-mcp/server/server_identity.hpp"
#include "kelvanor-mcp/server/spliced_tool_result.hpp"
#include "kelvanor-mcp/server/tool_list.hpp"
#include "telemetry-lib/util/json_value.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::mcp {
namespace {

using application::ErrorCode;

constexpr std::string_view connected_next_step =
    "Discover Kelvanor tools again before selecting an operation.";

// A tool-call permit, returned when dropped.
class CallPermit {
  public:
    explicit CallPermit(McpServer& server)
        : server_(server), held_(server.call_permits.try_acquire()) {}
    ~CallPermit() { release(); }
    CallPermit(const CallPermit&) = delete;
    CallPermit& operator=(const CallPermit&) = delete;
    bool held() const { return held_; }
    void release() {
        if (held_) {
            server_.call_permits.release();
            held_ = false;
        }
    }

  private:
    McpServer& server_;
    bool held_;
};

bool declares_form_elicitation(const RequestContext& context) {
    const auto client = context.peer ? context.peer->client_params() : std::nullopt;
    if (!client) {
        return false;
    }
    const auto capabilities = client->find("capabilities");
    if (capabilities == client->end() || !capabilities->is_object()) {
        return false;
    }
    const auto elicitation = capabilities->find("elicitation");
    return elicitation != capabilities->end() && elicitation->is_object() &&
           elicitation->contains("form");
}

// "accept" only for an elicitation result whose action is accept.
std::string_view elicitation_action(const PeerReply& reply) {
    if (reply.kind == PeerReply::Kind::result && reply.value.is_object() &&
        reply.value.value("action", Json()) == "accept") {
        return "accept";
    }
    return "cancel";
}

application::Task<Outcome> confirm_pending_operation(McpServer& server, ApplicationError error,
                                                     const RequestContext& context) {
    const Json id = error.details.at("confirmation_id");
    if (!declares_form_elicitation(context)) {
        Json arguments = Json::object();
        arguments["id"] = id;
        co_return co_await start_or_attach_application(server, std::string("confirmation.native"),
                                                       std::move(arguments), context.cancel);
    }
    Json params = Json::object();
    params["mode"] = "form";
    params["message"] = error.message;
    params["requestedSchema"] = Json{{"type", "object"}, {"properties", Json::object()}};
    const auto reply =
        co_await context.peer->request(std::string("elicitation/create"), std::move(params),
                                       elicitation_timeout, false, context.cancel);
    if (context.cancel->fired()) {
        co_return std::unexpected(ApplicationError::make(ErrorCode::cancelled, "cancelled"));
    }
    Json respond = Json::object();
    respond["id"] = id;
    respond["action"] = std::string(elicitation_action(reply));
    co_return co_await start_or_attach_application(server, std::string("confirmation.respond"),
                                                   std::move(respond), context.cancel);
}

bool needs_confirmation(const Outcome& answer) {
    return !answer && answer.error().code == ErrorCode::confirmation_required &&
           answer.error().details.contains("confirmation_id");
}

application::Task<Outcome> connect_call(McpServer& server, const Json& arguments,
                                        const RequestContext& context) {
    if (arguments.is_object() && !arguments.empty()) {
        co_return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments,
                                                         "Connecting does not accept arguments."));
    }
    auto reply = co_await start_or_attach_application(server, std::string("capabilities.list"),
                                                      Json::object(), context.cancel);
    if (!reply) {
        co_return reply;
    }
    co_await announce_tool_list_change(context);
    Json result = Json::object();
    result["connected"] = true;
    result["next_step"] = std::string(connected_next_step);
    co_return result;
}

// The feature and operation of a tool named "<feature>__<operation>".
std::optional<std::pair<std::string_view, std::string_view>> split_tool_name(
    std::string_view name) {
    const auto split = name.find("__");
    if (split == std::string_view::npos) {
        return std::nullopt;
    }
    return std::pair(name.substr(0, split), name.substr(split + 2));
}

// The arguments of a call: those given, unchanged (a null too, which the
// program refuses as it refuses it from any client), or {} when there are none.
const Json& call_arguments(const Json& params) {
    static const Json none = Json::object();
    const auto found = params.find("arguments");
    return found != params.end() ? *found : none;
}

// The feature.execute request of a tool named "<feature>__<operation>", with
// the program's reply as it came. The request is written without building a
// document for it.
application::Task<ReplyText> forward_call(McpServer& server, std::string_view name,
                                          const Json& arguments, const RequestContext& context) {
    const auto parts = split_tool_name(name);
    if (!parts) {
        co_return std::unexpected(
            ApplicationError::make(ErrorCode::not_found, "Unknown Kelvanor capability"));
    }
    RequestEncoder encode = [&server, &parts, &arguments] {
        return application::encode_feature_request(server.client, parts->first, parts->second,
                                                   arguments);
    };
    co_return co_await start_or_attach_reply(server, std::move(encode), context.cancel);
}

// What the call under its permit answers: the desktop program's reply as it
// came, or an answer of the server's own (the connect result, a refusal, a
// failure to reach the program).
using PermittedAnswer = std::variant<application::IpcReplyText, Outcome>;

// The call under a tool-call permit, or busy when none is free.
application::Task<PermittedAnswer> permitted_call(McpServer& server, const std::string& name,
                                                  const Json& arguments,
                                                  const RequestContext& context) {
    CallPermit permit(server);
    if (!permit.held()) {
        co_return Outcome(std::unexpected(too_many_requests()));
    }
    if (name == connect_tool_name) {
        co_return co_await connect_call(server, arguments, context);
    }
    auto reply = co_await forward_call(server, name, arguments, context);
    if (!reply) {
        co_return Outcome(std::unexpected(std::move(reply.error())));
    }
    co_return std::move(*reply);
}

Outcome decoded(PermittedAnswer answer) {
    if (const auto* reply = std::get_if<application::IpcReplyText>(&answer)) {
        return reply->decode();
    }
    return std::get<Outcome>(std::move(answer));
}

}  // namespace

ApplicationError too_many_requests() {
    return ApplicationError::retry_later(ErrorCode::busy,
                                         "Too many concurrent requests; use bulk queries.",
                                         application::ipc_retry_after_ms);
}

Json render_tool_result(Outcome answer, bool output_schema) {
    Json structured;
    if (answer && answer->is_object()) {
        structured = std::move(*answer);
    } else if (answer) {
        structured = Json::object();
        structured["data"] = std::move(*answer);
    } else {
        structured = application::to_json(answer.error());
    }
    Json text = Json::object();
    text["type"] = "text";
    text["text"] = telemetry::json::write_json(structured);
    Json result = Json::object();
    result["content"] = Json::array();
    result["content"].push_back(std::move(text));  // an initializer list would copy the text
    // Clients check structured content against a tool's output schema even in an error
    // result, and an error does not match it: the client would see a protocol failure in
    // place of the error. The error still arrives whole, as the text.
    if (answer || !output_schema) {
        result["structuredContent"] = std::move(structured);
    }
    result["isError"] = !answer.has_value();
    return result;
}

application::Task<HandlerAnswer> call_mcp_tool(McpServer& server, const Json& params,
                                               const RequestContext& context) {
    const std::string name = params.value("name", "");
    const Json& arguments = call_arguments(params);
    // The permit is never held during a confirmation.
    PermittedAnswer permitted = co_await permitted_call(server, name, arguments, context);
    if (context.cancel->fired()) {
        co_return std::nullopt;
    }
    // An object the program wrote goes into the result as its bytes stand,
    // without being decoded and written anew.
    if (const auto* reply = std::get_if<application::IpcReplyText>(&permitted)) {
        if (auto spliced = splice_tool_result(reply->success_document())) {
            co_return telemetry::json::verbatim_json(*spliced);
        }
    }
    Outcome answer = decoded(std::move(permitted));
    if (needs_confirmation(answer)) {
        answer = co_await confirm_pending_operation(server, answer.error(), context);
        if (context.cancel->fired()) {
            co_return std::nullopt;
        }
    }
    co_return render_tool_result(std::move(answer), server.tool_list_cache.has_output_schema(name));
}

}  // namespace kelvanor::mcp
