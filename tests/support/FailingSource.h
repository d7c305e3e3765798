#pragma once
// Bytes in memory whose reads fail from a chosen offset on, as a disk with a
// bad sector (an errno such as EIO) or a file cut short while it is read
// (error 0) fails: what lies before the offset is read.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "core/ByteSource.h"

namespace tavlin::test {

class FailingSource final : public ByteSource {
 public:
  FailingSource(std::vector<uint8_t> bytes, int64_t failAt, int error)
      : m_bytes(std::move(bytes)), m_failAt(failAt), m_error(error) {}
  int64_t Length() const override { return static_cast<int64_t>(m_bytes.size()); }
  Outcome Read(int64_t offset, std::span<uint8_t> out, size_t& read) override {
    const int64_t end = offset + static_cast<int64_t>(out.size());
    read = static_cast<size_t>(std::max<int64_t>(0, std::min(end, m_failAt) - offset));
    std::copy_n(m_bytes.begin() + offset, read, out.begin());
    if (end <= m_failAt) return Outcome::Ok();
    return Outcome::Fail(ReadFailure(offset + static_cast<int64_t>(read), Length(), m_error));
  }

 private:
  std::vector<uint8_t> m_bytes;
  int64_t m_failAt;
  int m_error;
};

}  // namespace tavlin::test
