#pragma once

// A certificate authority made for this test process, in a temporary folder
// of its own: the authority's certificate, a server certificate and key it
// signed for 127.0.0.1, and the certificate of a second authority that
// signed nothing the server shows (for a server the client must refuse).

#include <filesystem>

namespace orsolt::api::testing {

struct TestCertificates {
    std::filesystem::path folder;
    std::filesystem::path authority;           // PEM
    std::filesystem::path server_certificate;  // PEM, for IP 127.0.0.1
    std::filesystem::path server_key;          // PEM
    std::filesystem::path stranger_authority;  // PEM
};

// Made once per process with the openssl tool; removed when the process ends.
const TestCertificates& test_certificates();

}  // namespace orsolt::api::testing
