#include "support/private_keyring.hpp"

#include "kelvanor-platform/credential_store.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

extern char** environ;

namespace kelvanor::platform::testing {
namespace {

// The bus lives as long as the shell under it, which waits for the end of its standard input:
// the write end stays open in this process, so the bus ends when the process does.
constexpr const char* keyring_script =
    "export HOME=\"$1\" XDG_DATA_HOME=\"$1/data\" XDG_CONFIG_HOME=\"$1/config\" "
    "XDG_RUNTIME_DIR=\"$1/run\"\n"
    "mkdir -p \"$1/run\" && chmod 700 \"$1/run\" || exit 1\n"
    // In the foreground, so that the daemon is this shell's child and ends with it.
    "printf 'kelvanor-test' | gnome-keyring-daemon --foreground --unlock --components=secrets "
    ">/dev/null 2>&1 &\n"
    "daemon=$!\n"
    "trap 'kill $daemon 2>/dev/null' EXIT\n"
    // The daemon makes its login collection after it starts; calls made before fail. A
    // machine busy with the whole suite in parallel can take many seconds to start it.
    "for i in $(seq 1200); do [ -e \"$1/data/keyrings/login.keyring\" ] && break; sleep 0.05; "
    "done\n"
    "echo \"$DBUS_SESSION_BUS_ADDRESS\"\n"
    "echo \"$daemon\"\n"
    "cat >/dev/null\n";

struct Keyring {
    bool started = false;
    std::string why;
    pid_t daemon = 0;
};

std::string read_line(int descriptor) {
    std::string line;
    char byte = 0;
    while (read(descriptor, &byte, 1) == 1 && byte != '\n') {
        line.push_back(byte);
    }
    return line;
}

Keyring start_keyring() {
    char folder_template[] = "/tmp/kelvanor-keyring-XXXXXX";
    if (!mkdtemp(folder_template)) {
        return {false, "no temporary folder"};
    }
    int input[2];
    int output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
        return {false, "no pipe"};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"dbus-run-session", "--",   "sh", "-c", keyring_script, "sh",
                          folder_template,    nullptr};
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "dbus-run-session", &actions, nullptr,
                                     const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    if (spawned != 0) {
        return {false, "dbus-run-session could not be started"};
    }
    const std::string address = read_line(output[0]);
    const std::string daemon = read_line(output[0]);
    close(output[0]);
    if (address.empty()) {
        return {false, "the keyring daemon did not start"};
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    static std::filesystem::path folder = folder_template;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    // The daemon may take a moment more before its collection takes entries.
    const CredentialEntry probe{"com.example.kelvanor.probe", "probe"};
    for (int attempt = 0; attempt < 1200; ++attempt) {
        if (store_credential(probe, "ready", "").has_value()) {
            remove_credential(probe);
            // input[1] stays open for the life of the process
            return {true, {}, static_cast<pid_t>(std::atol(daemon.c_str()))};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {false, "the keyring daemon takes no entries"};
}

Keyring& private_keyring() {
    static std::once_flag once;
    static Keyring keyring;
    std::call_once(once, [] { keyring = start_keyring(); });
    return keyring;
}

}  // namespace

bool use_private_keyring(std::string& why) {
    why = private_keyring().why;
    return private_keyring().started;
}

KeyringStopped::KeyringStopped() : daemon_(private_keyring().daemon) {
    if (daemon_ > 0) {
        kill(daemon_, SIGSTOP);
    }
}

KeyringStopped::~KeyringStopped() {
    resume();
}

void KeyringStopped::resume() {
    if (daemon_ > 0) {
        kill(daemon_, SIGCONT);
        daemon_ = 0;
    }
}

namespace {
std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}
void restore(const char* name, const std::optional<std::string>& value) {
    value ? setenv(name, value->c_str(), 1) : unsetenv(name);
}
}  // namespace

NoSessionBus::NoSessionBus()
    : address_(variable("DBUS_SESSION_BUS_ADDRESS")), runtime_(variable("XDG_RUNTIME_DIR")) {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("XDG_RUNTIME_DIR", "/nonexistent-kelvanor-runtime", 1);
}

NoSessionBus::~NoSessionBus() {
    restore("DBUS_SESSION_BUS_ADDRESS", address_);
    restore("XDG_RUNTIME_DIR", runtime_);
}

}  // namespace kelvanor::platform::testing
