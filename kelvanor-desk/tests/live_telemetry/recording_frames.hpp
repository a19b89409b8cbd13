#pragma once
// A real recording as the frames a publishing device sends: the samples of amg.ibt in
// Samples frames of 64 rows, written by the telemetry library's frame writer.

#include <string>
#include <vector>

namespace kelvanor::desk::live::testing {

// Empty when the recording cannot be read.
std::vector<std::string> recording_frames();

}  // namespace kelvanor::desk::live::testing
