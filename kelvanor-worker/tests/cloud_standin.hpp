/*
 * Tests set up answers on a local TLS server, run the cloud catalogue code against it, and read
 * back the requests it received. Routes are kept in a table by method and target; the server's
 * handler looks a request up there and runs the answer it finds, or sends a 404. The helper at the
 * end hands the catalogue a context and this server as its one known environment, then checks the
 * outcome for the token. The table is shared by the test and the handler, so a mutex guards it.
 */
#pragma once

// The cloud API over HTTPS on the loopback for the worker's cloud tests, and
// the requests the desktop program sends the worker for it.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>

#include "kelvanor-worker/cloud/cloud_catalog.hpp"
#include "loopback_server.hpp"

namespace kelvanor::worker::testing {

using application::Json;
using application::Outcome;

// A distinctive text, so that finding it in an outcome can only mean the token was passed on.
inline const std::string token = "tok-3f9a-SECRET-b71c";

// The cloud API over HTTPS on the loopback: answers by "METHOD target".
class CloudStandIn {
  public:
    using Answer = std::function<void(const ServedRequest&, ServerConnection&)>;

    // The handler captures this, so the object must stay where it was built; the mutex member
    // already rules out copying and moving it.
    CloudStandIn()
        : server_([this](const ServedRequest& request,
                         ServerConnection& connection) { answer(request, connection); },
                  LoopbackServer::Mode::tls) {}

    // A second call with the same key replaces the answer, so a test can change what a target
    // gives between two requests.
    void route(const std::string& key, Answer answer) {
        const std::lock_guard lock(mutex_);
        routes_[key] = std::move(answer);
    }
    void route_json(const std::string& key, int status, const std::string& body,
                    std::vector<std::pair<std::string, std::string>> headers = {}) {
        // headers is this call's own copy. The lambda below copies it again with status and body,
        // because it runs after this call has returned.
        headers.emplace_back("Content-Type", "application/json");
        route(key, [=](const ServedRequest&, ServerConnection& connection) {
            connection.write(http_answer(status, headers, body));
        });
    }
    std::string origin() const { return server_.origin(); }
    std::vector<ServedRequest> requests() const { return server_.requests(); }
    cloud::CloudEnvironments environments() const {
        return {.known = {{.origin = origin(), .ca_file = test_authority()}}};
    }

  private:
    void answer(const ServedRequest& request, ServerConnection& connection) {
        // The answer is copied out under the lock and run without it, so it may call route itself
        // without locking the mutex twice.
        Answer found;
        {
            const std::lock_guard lock(mutex_);
            if (auto route = routes_.find(request.method + " " + request.target);
                route != routes_.end()) {
                found = route->second;
            }
        }
        if (found) {
            found(request, connection);
            return;
        }
        connection.write(http_answer(
            404, {{"Content-Type", "application/problem+json"}},
            R"({"type":"about:blank","title":"Not Found","status":404,"code":"not_found"})"));
    }

    std::mutex mutex_;
    std::map<std::string, Answer> routes_;
    // Declared last, so it is built after the mutex and the table its handler uses and is
    // destroyed before them.
    LoopbackServer server_;
};

inline Json cloud_request(const std::string& endpoint, Json request,
                          std::optional<std::string> staging = std::nullopt) {
    Json context = {{"endpoint", endpoint},
                    {"access_token", token},
                    {"authorization_generation", 7},
                    {"request", std::move(request)}};
    // Without a staging path the member is still sent, as null.
    context["staging_path"] = staging ? Json(*staging) : Json(nullptr);
    return context;
}

// The token goes to the API's Authorization header and nowhere else.
inline Outcome call(const CloudStandIn& cloud, const Json& context) {
    Outcome outcome = cloud::handle_cloud_catalog_request(context, cloud.environments());
    // Results and errors are both turned into text, so the search covers whichever one came back.
    const std::string text =
        outcome ? outcome->dump() : application::to_json(outcome.error()).dump();
    EXPECT_EQ(text.find(token), std::string::npos) << text;
    return outcome;
}

}  // namespace kelvanor::worker::testing
