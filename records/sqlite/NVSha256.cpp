/*
 * Digests the whole input in one OpenSSL call, throwing if that fails, then turns the raw bytes
 * into text.
 */
#include "records/sqlite/NVSha256.h"

#include <openssl/evp.h>

#include "platform/SysUtils.h"

namespace nv {

std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw Exception("SHA-256 failed");
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    // High four bits first, so byte 0x3A gives '3', then 'a'.
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

}  // namespace nv
