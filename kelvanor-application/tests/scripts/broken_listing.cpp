#include "broken_listing.hpp"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

namespace kelvanor::application::testing {
namespace {

struct Broken {
    dev_t device = 0;
    ino_t inode = 0;
    std::size_t entries_first = 0;
};

std::mutex guard;
std::optional<Broken> broken;
// Entries handed out so far by each open listing of the broken folder. Made on first use: the
// standard library may list folders before this file's objects are made.
std::map<DIR*, std::size_t>& handed_out() {
    static std::map<DIR*, std::size_t> counts;
    return counts;
}

using ReadDir = dirent* (*)(DIR*);
using CloseDir = int (*)(DIR*);

// The C library's own functions of these names.
ReadDir system_readdir() {
    static const auto function = reinterpret_cast<ReadDir>(::dlsym(RTLD_NEXT, "readdir"));
    return function;
}

CloseDir system_closedir() {
    static const auto function = reinterpret_cast<CloseDir>(::dlsym(RTLD_NEXT, "closedir"));
    return function;
}

bool is_broken(DIR* listing) {
    struct stat info {};
    return broken && ::fstat(::dirfd(listing), &info) == 0 && info.st_dev == broken->device &&
           info.st_ino == broken->inode;
}

bool is_dot_entry(const dirent* entry) {
    return std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0;
}

}  // namespace

BrokenListing::BrokenListing(const std::filesystem::path& folder, std::size_t entries_first) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return;
    }
    std::lock_guard lock(guard);
    broken = Broken{info.st_dev, info.st_ino, entries_first};
    handed_out().clear();
}

BrokenListing::~BrokenListing() {
    std::lock_guard lock(guard);
    broken.reset();
    handed_out().clear();
}

}  // namespace kelvanor::application::testing

// Every listing in this program, the library's own and the standard library's, comes here.
extern "C" dirent* readdir(DIR* listing) {
    using namespace kelvanor::application::testing;
    std::unique_lock lock(guard);
    if (!is_broken(listing)) {
        lock.unlock();
        return system_readdir()(listing);
    }
    std::size_t& given = handed_out()[listing];
    if (given >= broken->entries_first) {
        errno = EIO;
        return nullptr;
    }
    dirent* entry = system_readdir()(listing);
    if (entry != nullptr && !is_dot_entry(entry)) {
        ++given;
    }
    return entry;
}

// A closed listing's count goes with it: a later listing may get the same address.
extern "C" int closedir(DIR* listing) {
    using namespace kelvanor::application::testing;
    {
        std::lock_guard lock(guard);
        handed_out().erase(listing);
    }
    return system_closedir()(listing);
}
