/*
 * Computes SHA-256 digests with OpenSSL, either piece by piece through a Sha256 object or in one
 * call through the sha256 functions. State owns the OpenSSL context, update feeds it, and digest
 * finishes a copy of it, so a digest can be taken midway and more bytes added afterwards. A failed
 * OpenSSL call ends in fail_invariant by way of require.
 */
#include "telemetry-lib/util/sha256.hpp"

#include <openssl/evp.h>

#include <string>

#include "telemetry-lib/telemetry_files/internal_failure.hpp"

namespace kelvanor::telemetry {
namespace {

// OpenSSL fails these calls only when memory runs out; there is no sensible
// way on from there, so the process stops with a message.
void require(int ok, const char* what) {
    if (ok == 1)
        return;
    fail_invariant(std::string("SHA-256: ") + what + " failed");
}

}  // namespace

struct Sha256::State {
    EVP_MD_CTX* context = nullptr;

    State() : context(EVP_MD_CTX_new()) {
        require(context != nullptr, "EVP_MD_CTX_new");
        require(EVP_DigestInit_ex(context, EVP_sha256(), nullptr), "EVP_DigestInit_ex");
    }
    // Duplicates the running hash into a context of its own, so that each State frees only what it
    // allocated.
    State(const State& other) : context(EVP_MD_CTX_new()) {
        require(context != nullptr, "EVP_MD_CTX_new");
        require(EVP_MD_CTX_copy_ex(context, other.context), "EVP_MD_CTX_copy_ex");
    }
    State& operator=(const State&) = delete;
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}

Sha256::~Sha256() = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
    require(EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()), "EVP_DigestUpdate");
}

void Sha256::update(std::string_view bytes) {
    update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Sha256Digest Sha256::digest() const {
    // Finishing a context closes it to further updates, so that is done to a copy and state_ stays
    // open.
    const State copy(*state_);
    Sha256Digest out{};
    unsigned int length = 0;
    require(EVP_DigestFinal_ex(copy.context, out.data(), &length), "EVP_DigestFinal_ex");
    return out;
}

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
    Sha256 hash;
    hash.update(bytes);
    return hash.digest();
}

Sha256Digest sha256(std::string_view bytes) {
    Sha256 hash;
    hash.update(bytes);
    return hash.digest();
}

std::string to_hex(const Sha256Digest& digest) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(digest.size() * 2);
    for (std::uint8_t byte : digest) {
        // The high half comes first: the byte 0x3F becomes "3f".
        out += hex[byte >> 4];
        out += hex[byte & 0xF];
    }
    return out;
}

}  // namespace kelvanor::telemetry
