#pragma once

#include <array>

// The chunks the host loads to call a script's callbacks and to take its
// emissions. They are the script's callers, not part of it: like the runtime
// library's own chunks they stand where a real Luau host has C functions, so
// an error whose level names one of their frames carries no position.
namespace kelvanor::telemetry::scripting::runtime {

inline constexpr const char* kSessionChunk = "=session";
inline constexpr const char* kSampleChunk = "=sample";
inline constexpr const char* kBlockChunk = "=block";
inline constexpr const char* kEmitChunk = "=emit";
inline constexpr const char* kRowsChunk = "=rows";

// With the runtime library's chunks: every chunk name of ours.
inline constexpr std::array<const char*, 7> kInternalChunks = {
    "=runtime", "=record", kSessionChunk, kSampleChunk, kBlockChunk, kEmitChunk, kRowsChunk,
};

}  // namespace kelvanor::telemetry::scripting::runtime
