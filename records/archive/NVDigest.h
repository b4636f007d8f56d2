// Checksums of files and texts (SHA-256 and the other algorithms a BagIt
// manifest may name), by OpenSSL's libcrypto, as lowercase hexadecimal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace nv {

class TDigest {
 public:
  // "sha256", "sha512", "md5", ...; an algorithm libcrypto does not know
  // raises EConvertError.
  explicit TDigest(const std::string& algorithm = "sha256");
  ~TDigest();
  TDigest(const TDigest&) = delete;
  TDigest& operator=(const TDigest&) = delete;

  void Update(const void* data, size_t size);
  void Update(std::string_view text) { Update(text.data(), text.size()); }
  // The digest in hexadecimal; the object starts again afterwards.
  std::string Hex();

  // Whether libcrypto knows the algorithm of that name.
  static bool Known(const std::string& algorithm);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

std::string Sha256Hex(std::string_view bytes);
// The digest of the file's bytes; its size in bytes to size when not null.
// An unreadable file raises EFOpenError / EReadError naming it.
std::string FileDigestHex(const std::string& path, const std::string& algorithm = "sha256", int64_t* size = nullptr);

}  // namespace nv
