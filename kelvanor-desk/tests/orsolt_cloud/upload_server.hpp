/*
 * Replaces the parts an upload talks to with local, repeatable ones. A test starts its own server,
 * passes it to the fixture for a signed-in session, and queues the strings built here as replies.
 * The builders paste their arguments into JSON without escaping them, so callers must pass text
 * that is already valid at that place.
 */
#pragma once
// What the upload tests share: a session signed in to the test server (tokens installed, the
// keyring private to the test), a transfer client that trusts the test authority, a local file
// with given bytes, and the reply bodies of upload sessions, part tickets and jobs.

#include "kelvanor-desk/orsolt_cloud/cloud_session.hpp"

#include "orsolt-api-client/http_client.hpp"
#include "orsolt-api-client/records/sign_in_replies.hpp"
#include "support/cloud_test_server.hpp"
#include "support/private_keyring.hpp"
#include "support/temporary_folder.hpp"
#include "support/test_certificates.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace kelvanor::desk::testing {

using orsolt::api::testing::CloudTestServer;
using orsolt::api::testing::json_reply;
using orsolt::api::testing::TestReply;

class UploadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        // A skip raised in SetUp also skips the test body, so a machine without a keyring reports
        // skipped tests instead of failures.
        if (!platform::testing::use_private_keyring(why)) {
            GTEST_SKIP() << "no keyring daemon: " << why;
        }
    }
    std::shared_ptr<CloudSession> signed_in(const CloudTestServer& server) {
        auto made =
            CloudSession::create({.api_base_url = server.url(),
                                  .sign_in_base_url = server.url("auth/"),
                                  .client_id = "kelvanor-desktop",
                                  .ca_file = orsolt::api::testing::test_certificates().authority});
        orsolt::api::records::TokenSet tokens;
        tokens.access_token = "access-1";
        tokens.refresh_token = "refresh-1";
        // Without the tokens the session would exist but be signed out, so they are installed
        // before it is handed to the test.
        EXPECT_TRUE((*made)->install_token_set(0, tokens).has_value());
        return *made;
    }
    std::shared_ptr<const orsolt::api::HttpClient> transfer_client() {
        auto settings = orsolt::api::cloud_http_client_builder();
        settings.ca_file = orsolt::api::testing::test_certificates().authority;
        return *orsolt::api::build_http_client(settings);
    }
    std::filesystem::path file_with(const std::string& bytes, const std::string& name = "a.kln") {
        const auto path = folder_.path() / name;
        // The unnamed stream closes at the end of this statement, so the bytes are on disk before
        // the path is returned. Binary mode keeps line endings as given.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    TemporaryFolder folder_;
};

// The completed text goes between the brackets as it stands: "1,2" gives "completedParts":[1,2],
// and the default gives an empty array.
inline std::string session_json(std::uint64_t part_size, std::uint32_t total,
                                const std::string& completed = "") {
    return R"({"id":"us-1","importId":"imp-1","clientFileId":"c","state":"open","partSizeBytes":)" +
           std::to_string(part_size) + R"(,"totalParts":)" + std::to_string(total) +
           R"(,"completedParts":[)" + completed + R"(],"expiresAt":""})";
}

inline std::string part_ticket_json(const std::string& url, const std::string& method = "PUT",
                                    const std::string& headers = R"({"x-part":"1"})") {
    return R"({"url":")" + url + R"(","method":")" + method + R"(","headers":)" + headers +
           R"(,"expiresAt":""})";
}

inline std::string job_json(const std::string& id, const std::string& state,
                            const std::string& detail = "") {
    // Stays empty without a detail, so the reply then has no error member at all. Otherwise it
    // begins with its own comma, as it follows updatedAt directly.
    std::string error;
    if (!detail.empty()) {
        error = R"(,"error":{"type":"about:blank","title":"Failed","status":422,"code":"x",)"
                R"("detail":")" +
                detail + R"(","requestId":"r"})";
    }
    return R"({"id":")" + id + R"(","kind":"check","state":")" + state +
           R"(","progressPermille":500,"createdAt":"","updatedAt":"")" + error + "}";
}

// The artifact reads "ready" whatever the state of the verification job, so a test can pair a
// finished artifact with a failed check.
inline std::string completion_json(const std::string& verification_state,
                                   const std::string& detail = "") {
    return R"({"artifact":{"id":"a-9","kind":"telemetrySource","state":"ready","fileName":"a",)"
           R"("contentType":"x"},"verificationJob":)" +
           job_json("j-v", verification_state, detail) + "}";
}

inline TestReply etag_reply(std::string etag) {
    return TestReply{.status = 200, .headers = {{"ETag", std::move(etag)}}};
}

}  // namespace kelvanor::desk::testing
