/*
 * Installs the script kit's files into a folder and updates them later without overwriting a
 * user's edits. install_script_kit compares each file on disk with the kit's text and with the
 * hash recorded in the manifest by an earlier install, which tells an untouched older copy from an
 * edited one. A new text for an edited file goes beside it, under a name carrying the kit's
 * version. That version is a hash over the table in entries(), so it follows from the contents and
 * needs no manual bump.
 */
#include "telemetry-lib/scripting/kit/script_kit.hpp"

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "kelvanor-script-modules/sip_hash.hpp"
#include "scripting/kit/script_kit_files.hpp"
#include "telemetry_files/kln/replacing_file.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

namespace fs = std::filesystem;
using namespace kit_detail;

// What the last install wrote: the hash of each kit file's text, by path.
constexpr const char* kManifestName = ".kit-manifest";

// The array's size must follow the table: a size left too large would add empty entries, which the
// installer would treat as files. The order matters as well, since it feeds the fingerprint.
const std::array<ScriptKitEntry, 15>& entries() {
    static const std::array<ScriptKitEntry, 15> table = {{
        {"examples/distance-integral.luau", kDistanceIntegral},
        {"examples/predefined-acceleration.luau", kPredefinedAcceleration},
        {"examples/threshold-events.luau", kThresholdEvents},
        {"kelvanor.d.luau", kTypeDefinitions},
        {".luaurc", kLuauRc},
        {"README.md", kGuide},
        {"examples/channel-difference.luau", kChannelDifference},
        {"examples/combined-g.luau", kCombinedG},
        {"examples/brake-aggression.luau", kBrakeAggression},
        {"examples/reference-line.luau", kReferenceLine},
        {"examples/filters.luau", kFilters},
        {"examples/smoothed-speed.luau", kSmoothedSpeed},
        {"examples/time-above-threshold.luau", kTimeAboveThreshold},
        {"examples/rms.luau", kRms},
        {"examples/speed-while-braking.luau", kSpeedWhileBraking},
    }};
    return table;
}

std::string hex64(std::uint64_t value) {
    // Sixteen digits and the terminating zero; 255 becomes 00000000000000ff.
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(value));
    return buffer;
}

std::string content_hash(std::string_view text) {
    return hex64(script_modules::text_key(text));
}

std::expected<std::string, std::string> read_file(const fs::path& path) {
    // Binary mode keeps line endings as stored, so the text can be compared and hashed byte for
    // byte.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::unexpected("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes beside the target first, flushes it to the disk and renames it over the target, so a
// failed write never leaves a partial file in place of a good one.
std::expected<void, std::string> write_file(const fs::path& path, std::string_view text) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec)
        return std::unexpected("cannot create " + path.parent_path().string() + ": " +
                               ec.message());
    if (auto written = kln::replace_file_contents(path, text.data(), text.size()); !written)
        return std::unexpected("cannot write " + path.string() + ": " + written.error());
    return {};
}

using Manifest = std::map<std::string, std::string, std::less<>>;

Manifest read_manifest(const fs::path& folder) {
    Manifest manifest;
    // Without a readable manifest the result is empty, and install_script_kit then takes every
    // differing file for an edited one.
    auto text = read_file(folder / kManifestName);
    if (!text)
        return manifest;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        // Each line is the hash, a space and the path. Splitting at the first space keeps paths
        // that contain spaces whole; a line without a space is skipped.
        std::size_t space = line.find(' ');
        if (space != std::string::npos)
            manifest[line.substr(space + 1)] = line.substr(0, space);
    }
    return manifest;
}

std::string manifest_text(const Manifest& manifest) {
    std::string text;
    for (const auto& [path, hash] : manifest)
        text += hash + " " + path + "\n";
    return text;
}

}  // namespace

std::span<const ScriptKitEntry> script_kit_entries() {
    return entries();
}

std::uint64_t script_kit_fingerprint() {
    script_modules::SipHasher13 hasher;
    // Paths count as well as texts, so renaming a file changes the version too.
    for (const ScriptKitEntry& entry : script_kit_entries()) {
        hasher.write_text(entry.path);
        hasher.write_text(entry.content);
    }
    return hasher.finish();
}

std::string script_kit_version() {
    return hex64(script_kit_fingerprint());
}

std::string script_kit_beside_path(std::string_view path, std::string_view version) {
    fs::path p(path);
    // The version goes before the last extension: with version V, examples/rms.luau becomes
    // examples/rms.V.luau. A name such as .luaurc has no extension by the rules of std::filesystem
    // and becomes .luaurc.V.
    fs::path name = p.stem();
    name += ".";
    name += std::string(version);
    name += p.extension();
    return (p.parent_path() / name).generic_string();
}

std::expected<ScriptKitInstall, std::string> install_script_kit(const fs::path& folder) {
    ScriptKitInstall result;
    Manifest previous = read_manifest(folder);
    Manifest next = previous;
    std::string version = script_kit_version();
    for (const ScriptKitEntry& entry : script_kit_entries()) {
        fs::path target = folder / fs::path(entry.path);
        std::string path(entry.path);
        std::error_code ec;
        if (fs::exists(target, ec)) {
            auto current = read_file(target);
            if (!current)
                return std::unexpected(current.error());
            if (*current == entry.content) {
                next[path] = content_hash(entry.content);
                continue;
            }
            auto recorded = previous.find(path);
            // A file is unedited only if its hash is the recorded one; a file with no record may
            // be the user's own.
            bool edited = recorded == previous.end() || recorded->second != content_hash(*current);
            if (edited) {
                std::string beside = script_kit_beside_path(entry.path, version);
                if (auto written = write_file(folder / fs::path(beside), entry.content); !written)
                    return std::unexpected(written.error());
                result.kept_user_copies.push_back(path);
                result.written_beside.push_back(beside);
                // The old record stays in next, so the file still counts as edited at the next
                // install, unless the user restores the recorded text.
                continue;
            }
        }
        if (auto written = write_file(target, entry.content); !written)
            return std::unexpected(written.error());
        next[path] = content_hash(entry.content);
    }
    // Written last: if an earlier step fails, the files already replaced equal the kit's texts,
    // and a repeated install records them through the equality branch above.
    if (auto written = write_file(folder / kManifestName, manifest_text(next)); !written)
        return std::unexpected(written.error());
    return result;
}

}  // namespace kelvanor::telemetry::scripting
