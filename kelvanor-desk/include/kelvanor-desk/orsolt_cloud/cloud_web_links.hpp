#pragma once
// Links into the cloud's web app, where the same event, session, lap, outing, track definition or
// live device can be viewed in a browser.

#include "kelvanor-desk/orsolt_cloud/managed_downloads.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace kelvanor::desk {

inline constexpr const char* cloud_web_app_address = "https://app.orsolt-telemetry.com";
// For content recorded against the development environment.
inline constexpr const char* development_web_app_address =
    "https://app.development.orsolt-telemetry.com";

// The address followed by /{kind}/{id}, each a single percent-encoded path segment (a segment
// of one or two dots is left out); for the kind "live", /live?device={id} in form encoding.
// The address is one of the built-in constants: one that is not an absolute https address with
// an empty path stops the program.
std::string cloud_web_url(std::string_view address, std::string_view kind, std::string_view id);

// `url` with the query pair `{name}={value}` added, the value in form encoding (a space becomes
// "+").
std::string with_query_pair(std::string url, std::string_view name, std::string_view value);

// A live device's stream, for the team in view when someone is signed in.
std::string live_device_web_url(std::string_view device_id,
                                const std::optional<std::string>& team_id);

// A downloaded lap or outing in the web app of the environment it came from; a track definition
// has no page of its own.
std::optional<std::string> downloaded_content_web_url(const ManagedResourceKey& key);

}  // namespace kelvanor::desk
