/*
 * Collects labelled time marks in one process-wide list and prints them to stderr on demand. A
 * mutex guards the list, and reset empties it and restarts the clock that later marks count from.
 */
#pragma once
// LOCAL ONLY
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>
#include <unistd.h>
#include <sys/syscall.h>
namespace zz {
// label is stored as a bare pointer, so its text must outlive the entry, as a string literal does.
struct Mark { double ms; long tid; const char* label; };
inline std::mutex& mu() { static std::mutex m; return m; }
inline std::vector<Mark>& marks() { static std::vector<Mark> v; return v; }
inline std::chrono::steady_clock::time_point& origin() { static auto o = std::chrono::steady_clock::now(); return o; }
inline void mark(const char* label) {
    double ms = std::chrono::duration<double>(std::chrono::steady_clock::now() - origin()).count() * 1e3;
    long tid = syscall(SYS_gettid);
    std::lock_guard l(mu()); marks().push_back({ms, tid, label});
}
inline void reset() { std::lock_guard l(mu()); marks().clear(); origin() = std::chrono::steady_clock::now(); }
inline void dump() { std::lock_guard l(mu()); for (auto& m : marks()) fprintf(stderr, "%8.2f %6ld %s\n", m.ms, m.tid % 100000, m.label); }
}
