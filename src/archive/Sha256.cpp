#include "archive/Sha256.h"

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tavlin {

namespace {

struct DigestContext {
  DigestContext() : m_context(EVP_MD_CTX_new()) {
    if (m_context != nullptr) EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr);
  }
  ~DigestContext() { EVP_MD_CTX_free(m_context); }
  DigestContext(const DigestContext&) = delete;
  DigestContext& operator=(const DigestContext&) = delete;

  void Add(const void* data, size_t size) { EVP_DigestUpdate(m_context, data, size); }
  std::string Hex() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context, digest.data(), &length);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
      hex += kDigits[digest[i] >> 4];
      hex += kDigits[digest[i] & 0xF];
    }
    return hex;
  }

  EVP_MD_CTX* m_context;
};

}  // namespace

std::string Sha256Hex(std::span<const uint8_t> bytes) {
  DigestContext context;
  context.Add(bytes.data(), bytes.size());
  return context.Hex();
}

Outcome Sha256OfFile(const std::string& path, FileDigest& digest) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             std::fclose);
  if (!file) return Outcome::Fail("'" + path + "' cannot be read: " + std::strerror(errno));
  DigestContext context;
  digest.m_bytes = 0;
  std::array<unsigned char, 65536> buffer;
  size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
    context.Add(buffer.data(), n);
    digest.m_bytes += n;
  }
  if (std::ferror(file.get())) {
    return Outcome::Fail("'" + path + "' cannot be read to its end: " + std::strerror(errno));
  }
  digest.m_sha256 = context.Hex();
  return Outcome::Ok();
}

}  // namespace tavlin
