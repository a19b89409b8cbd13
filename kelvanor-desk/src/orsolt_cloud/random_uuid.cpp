/*
 * Makes a version 4 UUID from 16 secure random bytes, printed as lower-case hex in groups of
 * 8-4-4-4-12.
 */
#include "kelvanor-desk/orsolt_cloud/random_uuid.hpp"

#include "kelvanor-platform/secure_random.hpp"

#include <cstdio>

namespace kelvanor::desk {

std::string random_uuid_v4() {
    unsigned char bytes[16];
    platform::fill_secure_random(bytes, sizeof bytes);
    // Sets the version: 0xAB becomes 0x4B.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    // Sets the variant in the top two bits: 0xE7 becomes 0xA7.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    // 32 digits, 4 hyphens and the closing null.
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

}  // namespace kelvanor::desk
