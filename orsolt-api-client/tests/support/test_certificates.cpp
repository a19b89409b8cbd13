/*
 * Makes throwaway certificates by running the openssl command through the shell, in a folder named
 * after the process and a random number so that parallel test runs do not collide. The order
 * matters: the authority and the extensions file must exist before the server's request is signed.
 * A failing command throws, so the caller of test_certificates sees the error.
 */
#include "support/test_certificates.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

namespace orsolt::api::testing {
namespace {

void run(const std::string& command) {
    // The command's own output is discarded, so the exception names the command to allow running
    // it by hand.
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        throw std::runtime_error("test certificate command failed: " + command);
    }
}

std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

void make_authority(const std::filesystem::path& key, const std::filesystem::path& certificate,
                    const std::string& name) {
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -keyout " +
        quoted(key) + " -out " + quoted(certificate) + " -subj '/CN=" + name +
        "' -addext 'basicConstraints=critical,CA:TRUE'"
        " -addext 'keyUsage=critical,keyCertSign,cRLSign'");
}

struct OwnedCertificates {
    TestCertificates certificates;

    OwnedCertificates() {
        std::random_device random;
        auto& c = certificates;
        c.folder =
            std::filesystem::temp_directory_path() /
            ("orsolt-test-ca-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(c.folder);
        c.authority = c.folder / "authority.pem";
        c.server_certificate = c.folder / "server.pem";
        c.server_key = c.folder / "server.key";
        c.stranger_authority = c.folder / "stranger.pem";
        const auto authority_key = c.folder / "authority.key";
        const auto request = c.folder / "server.csr";
        const auto extensions = c.folder / "server.ext";
        make_authority(authority_key, c.authority, "Orsolt Test Authority");
        make_authority(c.folder / "stranger.key", c.stranger_authority, "Stranger Authority");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before openssl reads it. Clients match an IP address against subjectAltName, not the
        // common name.
        std::ofstream(extensions) << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                                     "extendedKeyUsage=serverAuth\n";
        run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " +
            quoted(c.server_key) + " -out " + quoted(request) + " -subj '/CN=127.0.0.1'");
        // Signing a request does not copy its extensions by default, so they come from the
        // extensions file.
        run("openssl x509 -req -days 2 -in " + quoted(request) + " -CA " + quoted(c.authority) +
            " -CAkey " + quoted(authority_key) + " -CAcreateserial -out " +
            quoted(c.server_certificate) + " -extfile " + quoted(extensions));
    }
    ~OwnedCertificates() {
        std::error_code ignored;  // a folder left behind in the temporary folder harms nothing
        std::filesystem::remove_all(certificates.folder, ignored);
    }
};

}  // namespace

const TestCertificates& test_certificates() {
    // Built on the first call, with concurrent first callers waiting; if the constructor throws,
    // the next call tries again.
    static const OwnedCertificates owned;
    return owned.certificates;
}

}  // namespace orsolt::api::testing
