/*
 * Declares the kit's texts, so that script_kit.cpp can list them by path without holding the long
 * literals itself.
 */
#pragma once

// The texts of the script kit, one constant per file.
namespace kelvanor::telemetry::scripting::kit_detail {

// A namespace-scope const is local to its source file unless declared extern first, so a file
// defining these must include this header.
extern const char* const kDistanceIntegral;
extern const char* const kPredefinedAcceleration;
extern const char* const kThresholdEvents;
extern const char* const kTypeDefinitions;
extern const char* const kLuauRc;
extern const char* const kGuide;
extern const char* const kChannelDifference;
extern const char* const kCombinedG;
extern const char* const kBrakeAggression;
extern const char* const kReferenceLine;
extern const char* const kFilters;
extern const char* const kSmoothedSpeed;
extern const char* const kTimeAboveThreshold;
extern const char* const kRms;
extern const char* const kSpeedWhileBraking;

}  // namespace kelvanor::telemetry::scripting::kit_detail
