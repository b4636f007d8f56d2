// SHA-256 digests (OpenSSL's libcrypto), for telling whether a file's
// content changed.
#pragma once

#include <string>
#include <string_view>

namespace nv {

// SHA-256 of bytes, as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace nv
