/*
 * Computes checksums through OpenSSL's EVP interface and gives them as lowercase hex. A digest
 * finds its algorithm by name, takes bytes in pieces and starts anew once its hex is read; the
 * free functions run that cycle over a block of memory or a whole file.
 */
#include "records/archive/NVDigest.h"

#include <openssl/evp.h>

#include <vector>

#include "platform/Classes.h"
#include "platform/SysUtils.h"

namespace nv {

struct TDigest::TImpl {
  const EVP_MD* Md = nullptr;
  EVP_MD_CTX* Ctx = nullptr;
  // Also runs when the constructor of TDigest throws, as FImpl is complete by then.
  ~TImpl() {
    if (Ctx) EVP_MD_CTX_free(Ctx);
  }
};

TDigest::TDigest(const std::string& algorithm) : FImpl(std::make_unique<TImpl>()) {
  FImpl->Md = EVP_get_digestbyname(algorithm.c_str());
  if (!FImpl->Md) throw EConvertError("the checksum algorithm " + algorithm + " is not known");
  FImpl->Ctx = EVP_MD_CTX_new();
  if (!FImpl->Ctx || EVP_DigestInit_ex(FImpl->Ctx, FImpl->Md, nullptr) != 1) throw std::bad_alloc();
}

TDigest::~TDigest() = default;

bool TDigest::Known(const std::string& algorithm) { return EVP_get_digestbyname(algorithm.c_str()) != nullptr; }

void TDigest::Update(const void* data, size_t size) {
  // An empty piece leaves the checksum as it is.
  if (size && EVP_DigestUpdate(FImpl->Ctx, data, size) != 1) throw EConvertError("the checksum failed");
}

std::string TDigest::Hex() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // Finalizing ends the context's computation, so it is set up again for the next one.
  if (EVP_DigestFinal_ex(FImpl->Ctx, md, &n) != 1 || EVP_DigestInit_ex(FImpl->Ctx, FImpl->Md, nullptr) != 1)
    throw EConvertError("the checksum failed");
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  s.reserve(2 * n);
  for (unsigned i = 0; i < n; ++i) {
    // High half first: 0xAF gives "a", then "f".
    s += kDigits[md[i] >> 4];
    s += kDigits[md[i] & 15];
  }
  return s;
}

std::string Sha256Hex(std::string_view bytes) {
  TDigest d;
  d.Update(bytes);
  return d.Hex();
}

std::string FileDigestHex(const std::string& path, const std::string& algorithm, int64_t* size) {
  TDigest d(algorithm);
  TFileStream in(path, fmOpenRead);
  // One buffer a thread: many small files are hashed one after the other.
  thread_local std::vector<char> buf(1 << 18);
  int64_t total = 0;
  for (;;) {
    int64_t n = in.Read(buf.data(), static_cast<int64_t>(buf.size()));
    if (n <= 0) break;
    d.Update(buf.data(), static_cast<size_t>(n));
    total += n;
  }
  // Counted from the bytes hashed, so Prepare stores a size that matches its checksum.
  if (size) *size = total;
  return d.Hex();
}

}  // namespace nv
