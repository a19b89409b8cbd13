#include "kelvanor-application/ipc/envelopes.hpp"

#include <array>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "kelvanor-application/records/application_error_kind.hpp"
#include "kelvanor-application/records/external_enums.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/record_declaration.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application {
namespace {

// Envelopes report a key given twice as their record reader does, so the
// body is read with repeated keys kept, in the objects no deeper than
// `kept_depth`, and checked below.
std::expected<Json, std::string> read_body(std::string_view body, std::size_t kept_depth) {
    auto value = telemetry::json::read_json(body, {.refuse_duplicate_keys = false,
                                                   .keep_duplicate_keys = true,
                                                   .keep_duplicate_keys_depth = kept_depth});
    if (!value) {
        return std::unexpected(value.error().text());
    }
    return std::move(*value);
}

// Objects with more members than this find repeats through a hash set
// instead of comparing with every earlier key (most objects are small).
constexpr std::size_t linear_repeat_search_limit = 16;

std::optional<std::string> repeated_member_key(const Json& object) {
    const auto& members = object.get_ref<const Json::object_t&>();
    if (members.size() <= linear_repeat_search_limit) {
        for (auto later = members.begin(); later != members.end(); ++later) {
            for (auto earlier = members.begin(); earlier != later; ++earlier) {
                if (earlier->first == later->first) {
                    return later->first;
                }
            }
        }
        return std::nullopt;
    }
    std::unordered_set<std::string_view> seen;
    for (const auto& member : members) {
        if (!seen.insert(member.first).second) {
            return member.first;
        }
    }
    return std::nullopt;
}

// Leaves each repeated key of the object once, at its first place with its last value: how the
// JSON reader treats a repeat in the objects where it does not keep them.
void keep_last_of_repeated_keys(Json& object) {
    if (!object.is_object() || !repeated_member_key(object)) {
        return;
    }
    Json collapsed = Json::object();
    for (auto& [key, member] : object.get_ref<Json::object_t&>()) {
        collapsed[key] = std::move(member);
    }
    object = std::move(collapsed);
}

// The Ok value of a response, in its object or its array form; null when it has none.
Json* success_value(Json& response) {
    Json* result = nullptr;
    if (response.is_object()) {
        if (auto found = response.find("result"); found != response.end()) {
            result = &*found;
        }
    } else if (response.is_array() && response.size() > 2) {
        result = &response[2];
    }
    if (result == nullptr || !result->is_object()) {
        return nullptr;
    }
    auto ok = result->find("Ok");
    return ok == result->end() ? nullptr : &*ok;
}

// ---- the response envelope, as a declared record ----

// {"Ok": value} or {"Err": error}; the value is moved out of the received document.
struct ResultValue {
    using Alternatives = std::variant<Json, ApplicationError>;
    Alternatives value;
    static const ExternalEnumSpec<Alternatives>& spec() {
        static const auto spec = declare_external_enum<Alternatives>(
            {.name = "Result",
             .identity = "kelvanor_application::ipc::Result",
             .variants = {external_newtype<Alternatives, 0, kinds::AnyValue>("Ok"),
                          external_newtype<Alternatives, 1, kinds::ApplicationErrorValue>("Err")}});
        return spec;
    }
};

struct ResponseEnvelope {
    std::uint32_t version = 0;
    Uuid id{};
    ResultValue result{};
    static const RecordSpec<ResponseEnvelope>& spec() {
        static const auto spec = declare_record<ResponseEnvelope>(
            {.name = "Response",
             .identity = "kelvanor_application::ipc::Response",
             .unknown_keys = UnknownKeys::skip},
            {field<&ResponseEnvelope::version, kinds::U32>("version"),
             field<&ResponseEnvelope::id, kinds::UuidText>("id"),
             field<&ResponseEnvelope::result, ExternalEnum<WrappedExternal<ResultValue>>>(
                 "result")});
        return spec;
    }
};

// ---- the request envelope, as a declared record ----

// The keys in their declaration order: the missing keys are told in this order, the unknown-key
// error lists them so, and the array form is [version, client, id, method, arguments?].
struct RequestEnvelope {
    std::uint32_t version = 0;
    Uuid client{};
    Uuid id{};
    std::string method{};
    Json arguments = nullptr;  // moved out of the received document
    static const RecordSpec<RequestEnvelope>& spec() {
        static const auto spec = declare_record<RequestEnvelope>(
            {.name = "Request", .identity = "kelvanor_application::ipc::Request"},
            {field<&RequestEnvelope::version, kinds::U32>("version"),
             field<&RequestEnvelope::client, kinds::UuidText>("client"),
             field<&RequestEnvelope::id, kinds::UuidText>("id"),
             field<&RequestEnvelope::method, kinds::Text>("method"),
             field<&RequestEnvelope::arguments, kinds::AnyValue>("arguments",
                                                                 {.defaulted = true})});
        return spec;
    }
};

}  // namespace

Request new_ipc_request(const Uuid& client, std::string_view method, Json arguments) {
    return Request{.method = std::string(method),
                   .arguments = std::move(arguments),
                   .client = client,
                   .id = Uuid::random_v4(),
                   .version = contract_version};
}

Json to_json(const Request& request) {
    Json value = Json::object();
    value["version"] = request.version;
    value["client"] = request.client.to_string();
    value["id"] = request.id.to_string();
    value["method"] = request.method;
    value["arguments"] = request.arguments;
    return value;
}

std::string raw_success_prefix(const Uuid& id) {
    return "{\"version\":" + std::to_string(contract_version) + ",\"id\":\"" + id.to_string() +
           "\",\"result\":{\"Ok\":";
}

std::string encode_response(const Response& response, std::optional<std::size_t> stop_after_bytes) {
    std::string out = "{\"version\":" + std::to_string(response.version) + ",\"id\":\"" +
                      response.id.to_string() + "\",\"result\":{";
    if (response.result) {
        out += "\"Ok\":";
        telemetry::json::append_json(out, *response.result, {.stop_after_bytes = stop_after_bytes});
    } else {
        out += "\"Err\":";
        append_json(out, response.result.error());
    }
    out += "}}";
    return out;
}

std::expected<Request, std::string> decode_request(std::string_view body) {
    // Only the envelope's own keys are checked for repeats; inside the arguments a repeated key
    // keeps its last value, so that their record never sees the repetition.
    constexpr std::size_t envelope_depth = 1;
    auto value = read_body(body, envelope_depth);
    if (!value) {
        return std::unexpected(value.error());
    }
    auto envelope = read_value<Record<RequestEnvelope>>(std::move(*value));
    if (!envelope) {
        return std::unexpected(std::move(envelope.error()));
    }
    return Request{.method = std::move(envelope->method),
                   .arguments = std::move(envelope->arguments),
                   .client = envelope->client,
                   .id = envelope->id,
                   .version = envelope->version};
}

std::expected<Response, std::string> decode_response(std::string_view body) {
    // The envelope, its result and the error record refuse a key given twice, so repeats are
    // kept down to the record inside the result; inside the Ok value and the error's details a
    // repeated key keeps its last value, as it does in a request's arguments.
    constexpr std::size_t record_in_result_depth = 3;
    auto value = read_body(body, record_in_result_depth);
    if (!value) {
        return std::unexpected(value.error());
    }
    if (Json* success = success_value(*value)) {
        keep_last_of_repeated_keys(*success);
    }
    auto envelope = read_value<Record<ResponseEnvelope>>(std::move(*value));
    if (!envelope) {
        return std::unexpected(std::move(envelope.error()));
    }
    Response response{.result = Json(), .id = envelope->id, .version = envelope->version};
    if (auto* error = std::get_if<ApplicationError>(&envelope->result.value)) {
        response.result = std::unexpected(std::move(*error));
    } else {
        response.result = std::move(std::get<Json>(envelope->result.value));
    }
    return response;
}

}  // namespace kelvanor::application
