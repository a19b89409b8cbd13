#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

// How many processors this process may really use, for sizing thread pools.
// The machine's processor count overstates it in a process pinned to a few
// cores (taskset, a container's CPU set) or held to a CPU quota.
namespace kelvanor::platform {

// The processors of the calling thread's affinity mask, lowered to the
// process's cgroup CPU quota where one is set (a quota of 2.5 CPUs counts as
// 3); at least 1. The mask is read on every call, so a pool sized after a
// change of affinity follows it; the quota is read once per process.
unsigned usable_cpu_count();

// The whole CPUs a cgroup v2 `cpu.max` text ("<quota> <period>", or "max
// <period>" for none) allows, rounded up; nothing for no quota or a text that
// does not read.
std::optional<unsigned> cpu_max_limit(std::string_view text);

// The tightest `cpu.max` limit of the cgroup at `cgroup` (a path below the
// cgroup file system's `root`, such as "/user.slice/session.scope") and of
// every cgroup above it; nothing where none of them sets a quota.
std::optional<unsigned> cgroup_cpu_limit(const std::filesystem::path& root,
                                         const std::filesystem::path& cgroup);

}  // namespace kelvanor::platform
