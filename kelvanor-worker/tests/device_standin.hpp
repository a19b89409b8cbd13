#pragma once

// A device on the loopback: its configuration service over gRPC-web (plain
// HTTP POST, one message frame and a trailer per answer) with the messages
// encoded here from the service's field tables, independently of the
// worker's codec, and its HTTP export of outing files. A test changes what it
// serves, or takes over the answers of one path altogether.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "loopback_server.hpp"

namespace kelvanor::worker::testing {

// Field `number` of wire type 2 holding `bytes`.
std::string proto_string_field(int number, std::string_view bytes);
// One frame: flag, 4-byte big-endian length, payload.
std::string grpc_web_frame(std::uint8_t flag, std::string_view payload);
// A whole successful answer body carrying `message`.
std::string grpc_web_body(std::string_view message);

struct DeviceContent {
    std::string id = "dev-1";
    std::string name = "Pit wall";
    std::string ui_version = "4.2";
    std::string public_key = "key";
    std::string outings_json = "[]";
    std::map<std::string, std::pair<std::string, std::string>>
        outings{};                                 // id -> (outing, recordings)
    std::map<std::string, std::string> exports{};  // path -> file
};

class DeviceStandIn {
  public:
    using Override = std::function<void(const ServedRequest&, ServerConnection&)>;

    explicit DeviceStandIn(DeviceContent content = {});

    std::string origin() const { return server_.origin(); }
    std::vector<ServedRequest> requests() const { return server_.requests(); }
    void set_content(DeviceContent content);
    // Answers requests for this path (without query) in place of the device.
    void take_over(const std::string& path, Override answer);

  private:
    void answer(const ServedRequest& request, ServerConnection& connection);

    mutable std::mutex mutex_;
    DeviceContent content_;
    std::map<std::string, Override> overrides_;
    LoopbackServer server_;
};

inline const std::string service_path = "/orsolt.configuration.v1.ConfigurationService/";

}  // namespace kelvanor::worker::testing
