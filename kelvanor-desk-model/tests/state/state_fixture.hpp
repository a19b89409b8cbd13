#pragma once
// What the state tests share: a fresh temporary folder, files written into it in one line, and
// the log records of the persistent storage captured as text.

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk::testing {

class TempFolder {
  public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kelvanor-state-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        // Inside a folder of its own, so that what the program keeps beside it (the workspace
        // store beside the persistence folder) is the test's own too.
        root_ = pattern;
        path_ = root_ / "t";
        std::filesystem::create_directory(path_);
    }
    ~TempFolder() {
        std::error_code ignored;  // a test may have removed it already
        std::filesystem::remove_all(root_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  private:
    std::filesystem::path root_;
    std::filesystem::path path_;
};

inline void write_text(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::vector<std::string> file_names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Collects "<level>: <message>" of every module log record while it lives.
class LogCapture {
  public:
    LogCapture() : sink_(std::make_shared<Sink>()) { telemetry::set_module_log_sinks({sink_}); }
    ~LogCapture() { telemetry::set_module_log_sinks({}); }
    std::vector<std::string> records() const {
        std::lock_guard lock(sink_->records_mutex);
        return sink_->records;
    }
    bool contains(std::string_view text) const {
        for (const auto& record : records())
            if (record.find(text) != std::string::npos)
                return true;
        return false;
    }
    void clear() {
        std::lock_guard lock(sink_->records_mutex);
        sink_->records.clear();
    }

  private:
    struct Sink final : spdlog::sinks::base_sink<std::mutex> {
        mutable std::mutex records_mutex;
        std::vector<std::string> records;
        void sink_it_(const spdlog::details::log_msg& msg) override {
            std::lock_guard lock(records_mutex);
            records.push_back(std::string(spdlog::level::to_string_view(msg.level).data(),
                                          spdlog::level::to_string_view(msg.level).size()) +
                              ": " + std::string(msg.payload.data(), msg.payload.size()));
        }
        void flush_() override {}
    };
    std::shared_ptr<Sink> sink_;
};

}  // namespace kelvanor::desk::testing
