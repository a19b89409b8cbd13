/*
 * Plays the device's side of a conversation over the loopback. A request that reaches the server
 * goes to answer, which copies the content and any override for the path under the mutex and
 * replies after letting go of it. Protobuf messages are put together from length-prefixed strings,
 * wrapped in a data frame and a trailer frame, and written as one HTTP answer. Tests may change
 * the content or take over a path between or during requests, since both go through the same
 * mutex.
 */
#include "device_standin.hpp"

namespace kelvanor::worker::testing {
namespace {

// Seven bits to a byte, lowest group first, with the top bit set on every byte but the last: 300
// gives 0xac 0x02, and 0 still gives one zero byte.
std::string varint(std::uint64_t value) {
    std::string out;
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7f) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
    return out;
}

// The outing identity of a GetRequest (field 1).
std::string requested_outing(std::string_view body) {
    // Flag and length take five bytes; substr would throw if the body were shorter than that.
    if (body.size() < 5) {
        return {};
    }
    std::string_view message = body.substr(5);
    // 0x0a is the tag of field 1 with wire type 2, 1 << 3 | 2. A message that opens with another
    // field counts as having no identity.
    if (message.size() < 2 || message[0] != 0x0a) {
        return {};
    }
    std::uint64_t length = 0;
    std::size_t at = 1;
    for (int shift = 0; at < message.size(); shift += 7) {
        const auto byte = static_cast<std::uint8_t>(message[at++]);
        length |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) {
            break;
        }
    }
    // After the loop `at` stands on the first byte of the identity. substr clips a length that
    // runs past the message to the bytes present.
    return std::string(message.substr(at, length));
}

}  // namespace

std::string proto_string_field(int number, std::string_view bytes) {
    // The field number sits above three bits of wire type, so field 5 gets the tag 0x2a.
    return varint(static_cast<std::uint64_t>(number) << 3 | 2) + varint(bytes.size()) +
           std::string(bytes);
}

std::string grpc_web_frame(std::uint8_t flag, std::string_view payload) {
    const auto n = static_cast<std::uint32_t>(payload.size());
    std::string frame;
    frame += static_cast<char>(flag);
    frame += static_cast<char>(n >> 24);
    frame += static_cast<char>(n >> 16);
    frame += static_cast<char>(n >> 8);
    frame += static_cast<char>(n);
    frame += payload;
    return frame;
}

std::string grpc_web_body(std::string_view message) {
    // Flag 0x80 marks the trailer frame, which carries the gRPC status as text inside the body;
    // status 0 means success.
    return grpc_web_frame(0, message) + grpc_web_frame(0x80, "grpc-status:0\r\ngrpc-message:\r\n");
}

// server_ is declared last, so the mutex, the content and the overrides exist before its handler
// can run, and are destroyed after it.
DeviceStandIn::DeviceStandIn(DeviceContent content)
    : content_(std::move(content)),
      server_([this](const ServedRequest& request,
                     ServerConnection& connection) { answer(request, connection); },
              LoopbackServer::Mode::plain, LoopbackServer::Name::machine) {}

void DeviceStandIn::set_content(DeviceContent content) {
    const std::lock_guard lock(mutex_);
    content_ = std::move(content);
}

void DeviceStandIn::take_over(const std::string& path, Override answer) {
    const std::lock_guard lock(mutex_);
    overrides_[path] = std::move(answer);
}

void DeviceStandIn::answer(const ServedRequest& request, ServerConnection& connection) {
    // Without a query find gives npos, and substr then takes the whole target.
    const std::string path = request.target.substr(0, request.target.find('?'));
    Override override_answer;
    DeviceContent content;
    {
        // Copies are taken so that the lock is not held while an override runs: it may call
        // set_content or take_over itself without a deadlock.
        const std::lock_guard lock(mutex_);
        if (const auto found = overrides_.find(path); found != overrides_.end()) {
            override_answer = found->second;
        }
        content = content_;
    }
    // An empty function counts as no override, so taking over a path with one hands it back to the
    // device.
    if (override_answer) {
        override_answer(request, connection);
        return;
    }
    const std::vector<std::pair<std::string, std::string>> grpc_headers = {
        {"Content-Type", "application/grpc-web+proto"}};
    std::string message;
    if (request.method == "POST" && path == service_path + "GetStatus") {
        message = proto_string_field(1, content.id) + proto_string_field(2, content.name) +
                  proto_string_field(3, content.ui_version) +
                  proto_string_field(5, content.public_key);
    } else if (request.method == "POST" && path == service_path + "ListOutings") {
        message = proto_string_field(1, content.outings_json);
    } else if (request.method == "POST" && path == service_path + "GetOuting") {
        const auto found = content.outings.find(requested_outing(request.body));
        if (found == content.outings.end()) {
            // An unknown outing is no HTTP error: the answer is 200 with an empty body, and gRPC
            // status 5, not found, travels in the headers.
            connection.write(http_answer(
                200, {{"Content-Type", "application/grpc-web+proto"}, {"grpc-status", "5"}}, ""));
            return;
        }
        message = proto_string_field(1, found->second.first) +
                  proto_string_field(2, found->second.second);
    } else if (request.method == "GET" && content.exports.contains(path)) {
        connection.write(http_answer(200, {{"Content-Type", "application/octet-stream"}},
                                     content.exports.at(path)));
        return;
    } else {
        connection.write(http_answer(404, {{"Content-Type", "application/problem+json"}},
                                     R"({"title":"Not Found","status":404})"));
        return;
    }
    connection.write(http_answer(200, grpc_headers, grpc_web_body(message)));
}

}  // namespace kelvanor::worker::testing
