/*
 * Sets up the process-wide spdlog logger and the ways the program ends on a fatal error. Starting
 * tries the given folders in order and logs to the first file that opens, or to the console if
 * none does. Either sink is wrapped in a filter, and that one wrapped sink serves both the default
 * logger and the module loggers. The terminate handler goes in after the logger, so its last
 * record has somewhere to go.
 */
#include "kelvanor-desk/main/program_logging.hpp"

#include <array>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "kelvanor-desk/main/log_files.hpp"
#include "kelvanor-platform/known_folders.hpp"
#include "kelvanor-platform/standard_streams.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

// Targets of the live link's protocol libraries, which log every packet.
constexpr std::array<std::string_view, 7> dropped_target_prefixes = {
    "webrtc", "dtls", "ice", "sctp", "sdp", "stun", "turn"};

// %n prints the logger name, the same text the target filter tests; %^ and %$ limit colour to the
// level.
constexpr const char* record_pattern = "%Y-%m-%dT%H:%M:%S.%e %^%l%$ %n: %v";

// Matches only at the start and with case: "ice::agent" is dropped, "desk::ice" is kept.
bool is_dropped_target(std::string_view target) {
    for (const auto prefix : dropped_target_prefixes) {
        if (target.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

// Passes records on to the inner sink unless their target is dropped.
class TargetFilterSink final : public spdlog::sinks::sink {
  public:
    explicit TargetFilterSink(spdlog::sink_ptr inner) : inner_(std::move(inner)) {}

    // Takes no lock of its own, so the inner sink must do its own locking, as the _mt sinks used
    // here do.
    void log(const spdlog::details::log_msg& message) override {
        if (!is_dropped_target(
                std::string_view(message.logger_name.data(), message.logger_name.size()))) {
            inner_->log(message);
        }
    }
    void flush() override { inner_->flush(); }
    void set_pattern(const std::string& pattern) override { inner_->set_pattern(pattern); }
    void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override {
        inner_->set_formatter(std::move(formatter));
    }

  private:
    spdlog::sink_ptr inner_;
};

// Errors to standard error, every other record to standard output.
class ConsoleSink final : public spdlog::sinks::sink {
  public:
    // Critical ranks above err and so goes to standard error too; a warning goes to standard
    // output.
    void log(const spdlog::details::log_msg& message) override {
        (message.level >= spdlog::level::err ? err_ : out_)->log(message);
    }
    void flush() override {
        out_->flush();
        err_->flush();
    }
    void set_pattern(const std::string& pattern) override {
        out_->set_pattern(pattern);
        err_->set_pattern(pattern);
    }
    void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override {
        // A formatter has a single owner, so one stream gets a clone, made before the original is
        // moved away.
        err_->set_formatter(formatter->clone());
        out_->set_formatter(std::move(formatter));
    }

  private:
    spdlog::sink_ptr out_ = std::make_shared<spdlog::sinks::stdout_color_sink_mt>();
    spdlog::sink_ptr err_ = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
};

// Replaces the default logger; records below debug are dropped.
void install_logger(spdlog::sink_ptr inner) {
    auto sink = std::make_shared<TargetFilterSink>(std::move(inner));
    sink->set_pattern(record_pattern);
    auto logger = std::make_shared<spdlog::logger>(std::string(desk_log_target), sink);
    logger->set_level(spdlog::level::debug);
    logger->flush_on(spdlog::level::info);
    spdlog::set_default_logger(logger);
    spdlog::set_level(spdlog::level::debug);
    // Module loggers made later share the sink and take the registry's pattern and flush level:
    // every record from info up is in the file at once, for whoever reads it while we run.
    spdlog::set_pattern(record_pattern);
    spdlog::flush_on(spdlog::level::info);
    telemetry::set_module_log_sinks({sink});
}

// Runs as the terminate handler, which must not return, hence the abort at the end. Terminate can
// also be called with no exception in flight; the text then stays "unknown exception", as it does
// for a thrown value not derived from std::exception.
void log_unhandled_exception() {
    std::string what = "unknown exception";
    if (const auto current = std::current_exception()) {
        try {
            // Rethrowing is how the exception's type is recovered; the catch-all keeps it from
            // escaping and ending in terminate again.
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            what = error.what();
        } catch (...) {
        }
    }
    spdlog::error("Unhandled panic: {}", what);
    spdlog::default_logger()->flush();
    std::abort();
}

}  // namespace

// In order of preference. A folder the platform cannot name is left out, so the list may be empty.
std::vector<std::filesystem::path> log_folder_candidates() {
    std::vector<std::filesystem::path> folders;
    if (auto folder = platform::default_log_folder()) {
        folders.push_back(*folder);
    }
    if (auto documents = platform::documents_folder()) {
        folders.push_back(*documents / "Kelvanor" / "logs");
    }
    return folders;
}

std::optional<std::filesystem::path> start_program_logging(
    std::chrono::system_clock::time_point start,
    const std::vector<std::filesystem::path>& folders) {
    // Worked out once, so each folder is tried with the same file name stem.
    const std::string stem = log_file_stem(start);
    std::optional<OpenLogFile> file;
    for (const auto& folder : folders) {
        file = open_log_file(folder, stem);
        if (file) {
            break;
        }
    }
    if (file) {
        // The sink opens the file again by its path, while the descriptor already open serves to
        // redirect standard error into the same file.
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(file->path.string());
        (void)platform::redirect_stderr_to_file(file->fd);  // one left in place only loses prints
        install_logger(std::move(sink));
    } else {
        install_logger(std::make_shared<ConsoleSink>());
    }
    std::set_terminate(log_unhandled_exception);
    // Reported only now, since the console logger has to be installed first.
    if (!file) {
        spdlog::warn("Could not open a bundled log file");
        return std::nullopt;
    }
    spdlog::info("Logging to {}", file->path.string());
    return file->path;
}

// _Exit runs no destructors or atexit handlers, so the record is flushed by hand first.
void stop_with_fatal_error(std::string_view text) {
    spdlog::error("Unhandled panic: {}", text);
    spdlog::default_logger()->flush();
    std::_Exit(1);
}

}  // namespace kelvanor::desk
