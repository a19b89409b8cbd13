#pragma once
// A machine whose only network is its loopback: the current test run again, alone, in a child
// process with a network of its own that has nothing but an up loopback interface. Nothing the
// child does reaches the machine's other networks.

#include <optional>
#include <string>

namespace kelvanor::desk::testing {

// Whether this process is such a child.
bool in_loopback_only_network();

// Runs the current test again in a loopback-only network and waits for it. Gives whether the
// child's run passed, or nothing, with the reason in `why`, when this machine cannot make such a
// network for a process of this user.
std::optional<bool> passes_in_loopback_only_network(std::string& why);

}  // namespace kelvanor::desk::testing
