#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor::telemetry::scripting {

// One file of the script kit: a library-relative path and its text.
struct ScriptKitEntry {
    std::string_view path;
    std::string_view content;
};

// The kit's files, in their fixed order.
std::span<const ScriptKitEntry> script_kit_entries();

// SipHash-1-3 (zero key) over every path and content, each followed by 0xFF.
std::uint64_t script_kit_fingerprint();

// The fingerprint as 16 lower-case hexadecimal digits.
std::string script_kit_version();

// The name a new kit file gets beside a copy the user changed:
// "examples/rms.luau" becomes "examples/rms.{version}.luau".
std::string script_kit_beside_path(std::string_view path, std::string_view version);

struct ScriptKitInstall {
    // Kit files whose copy in the folder the user changed: left alone, with
    // the new version written beside them.
    std::vector<std::string> kept_user_copies;
    std::vector<std::string> written_beside;
};

// Writes the kit into the folder, creating missing folders. A copy whose
// text differs from what the previous install wrote (or that no install
// recorded) is kept, and the new text goes beside it. Each file is replaced
// whole or not at all; the first failure stops and is returned.
std::expected<ScriptKitInstall, std::string> install_script_kit(
    const std::filesystem::path& folder);

}  // namespace kelvanor::telemetry::scripting
