#pragma once
// The installation id every request to the maps proxy carries: 32 lower-case hexadecimal digits
// of 128 random bits, drawn once and kept in the persisted value "maps_install_id", so the proxy
// sees one installation across runs. An existing value is used as stored.

#include <string>

namespace kui {
class App;
}

namespace kelvanor::desk {

inline constexpr const char* maps_install_id_key = "maps_install_id";

// Without the program's persisted values (tests, tools), one id for the run.
std::string maps_install_id(kui::App& app);

// 32 lower-case hexadecimal digits, leading zeros written.
std::string random_install_id();

}  // namespace kelvanor::desk
