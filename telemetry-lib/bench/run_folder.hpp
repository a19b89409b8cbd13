#pragma once

// A temporary folder of one benchmark run's own: made on first use under the
// system's temporary folder and removed, with all it holds, when the program
// ends, so that runs side by side never share a file and none is left behind.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace kelvanor::telemetry::bench {

class RunFolder {
  public:
    RunFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kelvanor-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::fprintf(stderr, "cannot make a temporary folder %s: %s\n", pattern.c_str(),
                         std::strerror(errno));
            std::exit(1);
        }
        path_ = pattern;
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    ~RunFolder() {
        std::error_code error;  // what cannot be removed at exit stays; nothing to tell
        std::filesystem::remove_all(path_, error);
    }

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// A path for `name` in this run's folder.
inline std::filesystem::path run_file(const std::string& name) {
    static const RunFolder folder;
    return folder.path() / name;
}

}  // namespace kelvanor::telemetry::bench
