/*
 * Creates a throwaway P-256 key with a self-signed certificate, and turns a certificate into the
 * hash text that session descriptions carry. The same formatting serves both sides: the local text
 * goes into the offer, and the text of the remote certificate is compared with the answer after
 * the handshake, so case and separator must stay as they are.
 */
#include "live_telemetry/transport/webrtc/dtls_identity.hpp"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <cstdio>

namespace kelvanor::desk::live::webrtc {

std::string certificate_fingerprint(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1) {
        return {};
    }
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        char pair[4];
        // Always two digits: the bytes 0x0A and 0xFF give "0A:FF".
        std::snprintf(pair, sizeof pair, "%02X", digest[i]);
        if (i > 0) {
            text += ':';
        }
        text += pair;
    }
    return text;
}

std::expected<DtlsIdentity, std::string> make_dtls_identity() {
    std::shared_ptr<EVP_PKEY> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::shared_ptr<X509> certificate(X509_new(), X509_free);
    if (!key || !certificate) {
        return std::unexpected("could not make a DTLS key");
    }
    X509* cert = certificate.get();
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    std::shared_ptr<BIGNUM> number(BN_bin2bn(serial, sizeof serial, nullptr), BN_free);
    // The field counts from zero, so 2 means X.509 version 3.
    X509_set_version(cert, 2);
    BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(cert));
    // Starting an hour in the past tolerates a remote clock that runs somewhat behind.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("kelvanor"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    if (X509_set_pubkey(cert, key.get()) != 1 || X509_sign(cert, key.get(), EVP_sha256()) == 0) {
        return std::unexpected("could not sign the DTLS certificate");
    }
    return DtlsIdentity{key, certificate, certificate_fingerprint(cert)};
}

}  // namespace kelvanor::desk::live::webrtc
