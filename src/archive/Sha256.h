#pragma once
// SHA-256 checksums of bags, through OpenSSL's libcrypto: of bytes in memory,
// and of a file read piece by piece (memory stays the same whatever its size).

#include <cstdint>
#include <span>
#include <string>

#include "core/Outcome.h"

namespace tavlin {

// The checksum as 64 lower-case hexadecimal digits, as sha256sum prints it.
std::string Sha256Hex(std::span<const uint8_t> bytes);

// The checksum and the length of the file at `path`; fails with why the file
// could not be read.
struct FileDigest {
  std::string m_sha256;
  uint64_t m_bytes = 0;
};
Outcome Sha256OfFile(const std::string& path, FileDigest& digest);

}  // namespace tavlin
