#pragma once
// The certificate this side shows in the DTLS handshake: a fresh self-signed P-256 key for each
// peer connection, announced in the offer by its SHA-256 fingerprint.

#include <openssl/types.h>

#include <expected>
#include <memory>
#include <string>

namespace kelvanor::desk::live::webrtc {

struct DtlsIdentity {
    std::shared_ptr<EVP_PKEY> key;
    std::shared_ptr<X509> certificate;
    std::string fingerprint;  // "AB:CD:..." of the certificate's DER form
};

std::expected<DtlsIdentity, std::string> make_dtls_identity();
// The SHA-256 fingerprint of a certificate in upper-case hex pairs joined by ':'.
std::string certificate_fingerprint(X509* certificate);

}  // namespace kelvanor::desk::live::webrtc
