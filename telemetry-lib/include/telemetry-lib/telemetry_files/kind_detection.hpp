#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace kelvanor::telemetry {

// The text after the last dot of the final path component, ASCII letters
// lower-cased; empty without an extension or when it is not valid UTF-8.
std::string lowercase_extension(const std::filesystem::path& path);

// Whether a content probe recognises a file; a probe that fails answers false.
using ContentProbe = std::function<bool(const std::filesystem::path&)>;

// Whether a path looks like a telemetry file that can be loaded, in this
// order: a Pi Toolbox workbook (xls) or LMU database (duckdb) by extension; a
// native file by its first bytes; a Pi Toolbox text export by the PI probe
// (the importers' probe; no probe means none recognised); then the extensions
// ibt, vbo, csv, kln, xkln and akln. Never fails: probe errors count as not
// recognised.
bool is_telemetry_file(const std::filesystem::path& path, const ContentProbe& probe_pi = {});

}  // namespace kelvanor::telemetry
