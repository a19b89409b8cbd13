#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "kelvanor-mcp/transport/request_handler.hpp"

namespace kelvanor::mcp {

inline constexpr std::string_view program_name = "kelvanor-mcp";
inline constexpr std::string_view server_name = "kelvanor";
inline constexpr std::string_view server_version = "0.1.0";
inline constexpr std::uint32_t application_contract_version = 1;
inline constexpr std::string_view skills_version = "1.4.0";

// The newest protocol revision the server knows, and the older ones it answers with.
inline constexpr std::string_view current_revision = "2026-07-28";
inline constexpr std::array<std::string_view, 4> offered_revisions = {"2024-11-05", "2025-03-26",
                                                                      "2025-06-18", "2025-11-25"};
inline constexpr std::string_view fallback_revision = "2025-11-25";

inline constexpr std::string_view connect_tool_name = "kelvanor__connect";

// "kelvanor-mcp 0.1.0 contract=1 skills=1.4.0" and a line end.
std::string version_line();

// The one tool offered while the desktop program is not attached.
Json connect_tool();

// The answer to `initialize`: revision "2026-07-28", the prompts, resources and
// tools capabilities (tools with listChanged), name, version and instructions.
Json server_info();

// The revision the answer to `initialize` names: the requested one when it is
// one of the four earlier revisions, "2025-11-25" for anything else.
std::string negotiate_revision(std::string_view requested);

// True when a request speaks revision "2026-07-28" or later: the request's
// `_meta` revision when it names one, else the revision the client asked for
// at initialisation (not the one it was answered with). Every answer that differs by revision asks
// this one test.
bool uses_current_revision(const RequestContext& context);

// Compares revisions byte by byte over the shorter length; the longer text is
// the greater when those bytes are equal.
bool revision_at_least(std::string_view revision, std::string_view floor);

}  // namespace kelvanor::mcp
