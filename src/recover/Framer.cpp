#include "recover/Framer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tavlin {

namespace {

constexpr int kRingBits = 4096;
constexpr int kPushChunk = 1024;
constexpr int kLeadZeros = kGapBytes * kBitsPerByte;  // zeros before a file's first data mark
constexpr int kMarkZeros = 32;  // zeros before a copy's data mark weighed when seeking it
constexpr int kMarkCells = kMarkZeros + kBitsPerByte;
constexpr int kMarkFound = kMarkCells - 3;  // cells of the pattern that must agree
constexpr int kCountCells = 2 * kBitsPerByte;
// From the file's first mark to the first copy's mark: the mark, the count
// twice and the copy's gap.
constexpr int kFirstCopyOffset = kBitsPerByte + kCountCells + kGapBytes * kBitsPerByte;

// The weight of a record's contradictions in the running count of them.
constexpr double kBurstWeight = 0.1;

// The first copy after the signal came back is sought this close to where
// the spacing puts it.
constexpr int kResumeSearchCells = 4;

// What a data mark one cell away from where the copy spacing puts it costs,
// in nats: the spacing holds unless the tape slipped.
constexpr double kOffsetCost = 4;

// The log-likelihood that a soft bit is what the pattern wants.
double LogAgree(float llr, bool one) {
  const double x = one ? llr : -llr;
  return x >= 0 ? -std::log1p(std::exp(-x)) : x - std::log1p(std::exp(x));
}

}  // namespace

Framer::Framer(double sampleRate)
    : m_rate(sampleRate),
      m_llrs(kRingBits),
      m_polarities(kRingBits),
      m_times(kRingBits),
      m_mask(kRingBits - 1) {}

void Framer::Restart(const StretchInfo& info) {
  m_info = info;
  m_count = 0;
  m_next = 0;
  m_zeros = 0;
  m_resumeAt = 0;
  m_resumeSought = 0;
  m_resumeFound = false;
  m_stage = m_resuming ? Stage::Resume : Stage::SeekMark;
}

void Framer::Push(const SoftBit* bits, size_t count, std::vector<RecoveredFile>& files) {
  while (count > 0) {
    const size_t take = std::min<size_t>(count, kPushChunk);
    if (m_count == 0) m_stretchStart = bits[0].m_time;
    for (size_t k = 0; k < take; ++k) {
      const size_t at = static_cast<size_t>(m_count++) & m_mask;
      m_llrs[at] = bits[k].m_llr;
      m_polarities[at] = {bits[k].m_startLlr, bits[k].m_endLlr};
      m_times[at] = bits[k].m_time;
    }
    m_impulseRate = bits[take - 1].m_impulseRate;
    bits += take;
    count -= take;
    Advance(files);
  }
}

int Framer::ByteAt(int64_t i) const {
  int value = 0;
  for (int bit = 0; bit < kBitsPerByte; ++bit) value = (value << 1) | (Bit(i + bit) ? 1 : 0);
  return value;
}

double Framer::MarkLikelihood(int64_t at) const {
  if (at - kMarkZeros < 0 || at + kBitsPerByte > m_count) {
    return -std::numeric_limits<double>::infinity();
  }
  double likelihood = 0;
  for (int64_t i = at - kMarkZeros; i < at; ++i) likelihood += LogAgree(Llr(i), false);
  for (int64_t i = at; i < at + kBitsPerByte; ++i) likelihood += LogAgree(Llr(i), true);
  return likelihood;
}

double Framer::FileStartLikelihood(int64_t at) const {
  return MarkLikelihood(at) + MarkLikelihood(at + kFirstCopyOffset);
}

int Framer::MarkScore(int64_t at) const {
  if (at - kMarkZeros < 0 || at + kBitsPerByte > m_count) return -1;
  int score = 0;
  for (int64_t i = at - kMarkZeros; i < at; ++i) score += !Bit(i);
  for (int64_t i = at; i < at + kBitsPerByte; ++i) score += Bit(i);
  return score;
}

void Framer::Advance(std::vector<RecoveredFile>& files) {
  for (;;) {
    switch (m_stage) {
      case Stage::SeekMark: {
        // The first eight ones after the leader's zeros.
        while (m_next < m_count) {
          if (!Bit(m_next)) {
            ++m_zeros;
            ++m_next;
            continue;
          }
          if (m_zeros >= kLeadZeros) {
            if (m_next + 1 + kFirstCopyOffset + kBitsPerByte > m_count) return;
            if (ByteAt(m_next) == kDataMark) break;
          }
          m_zeros = 0;
          ++m_next;
        }
        if (m_next >= m_count) return;
        // The last leader zero read as a one puts the mark a cell early, and
        // the count and every copy would be read from there. The mark alone
        // cannot tell, nor can the count (its two copies may agree a cell
        // off); the first copy's mark, a fixed distance on, can.
        m_mark = m_next;
        for (const int64_t at : {m_next - 1, m_next + 1}) {
          if (FileStartLikelihood(at) > FileStartLikelihood(m_mark)) m_mark = at;
        }
        m_stage = Stage::ReadCount;
        break;
      }
      case Stage::ReadCount: {
        const int64_t first = m_mark + kBitsPerByte;
        const int64_t second = first + kBitsPerByte;
        int count = ByteAt(first);
        m_countAgreed = count == ByteAt(second);
        if (!m_countAgreed) {
          // The two copies disagree: add their soft bits.
          count = 0;
          for (int bit = 0; bit < kBitsPerByte; ++bit) {
            count = (count << 1) | (Llr(first + bit) + Llr(second + bit) > 0 ? 1 : 0);
          }
        }
        m_file = RecoveredFile{};
        m_file.m_seconds = Seconds(m_mark);
        m_file.m_announced = count;
        m_file.m_speedPercent = m_info.m_speedPercent;
        m_file.m_equaliser = m_info.m_equaliser;
        m_file.m_eyeQuality = m_info.m_eyeQuality;
        m_expected = m_mark + kFirstCopyOffset;
        m_copyMark = m_mark + kBitsPerByte + kCountCells - kCopyCells;  // "no copy yet"
        m_copy = 0;
        m_misses = 0;
        m_synced = 0;
        m_lastSynced = -1;
        m_firstSynced = false;
        m_pendingB = false;
        m_a = CopySoftBits{};
        m_b = CopySoftBits{};
        m_stage = Stage::SeekCopy;
        break;
      }
      case Stage::SeekCopy: {
        if (m_countAgreed && m_copy >= 2 * m_file.m_announced) {
          EndFile(files);
          break;
        }
        if (m_expected + kMarkSearchCells + kBitsPerByte > m_count) return;
        FindCopyMark();
        if (m_resuming && !m_resumeFound) {
          m_resumeFound = m_copySynced;
          if (!m_copySynced && ++m_resumeSought >= 2) {
            // Two copies missing where the file would go on: this stretch
            // is something else, a new file perhaps. The open file ends
            // and the stretch is searched from its start.
            if (m_copy % 2 == 1) DecideCurrent(false);
            EndFile(files);
            m_next = std::max<int64_t>(0, m_count - kRingBits / 2);
            break;
          }
        }
        if (!m_copySynced && !m_countAgreed && m_misses >= 2) {
          // Two copies in a row without a mark: the file is over, and the
          // first of them is not kept.
          if (m_pendingB) DecideCurrent(false);
          EndFile(files);
          break;
        }
        if (m_pendingB) DecideCurrent(true);
        m_stage = Stage::ReadCopy;
        break;
      }
      case Stage::ReadCopy: {
        if (m_copyMark + kBitsPerByte + kCopyBits > m_count) return;
        TakeCopy();
        m_stage = Stage::SeekCopy;
        break;
      }
      case Stage::Resume: {
        if (m_count == 0) return;
        const double length = m_count > kCopyCells ? CellLength() : m_cellLength;
        // Copies whose marks went by before this stretch began are lost.
        const double first = m_stretchStart;
        const int copies = 2 * m_file.m_announced;
        while (m_copy < copies && m_nextTime < first + kMarkSearchCells * length) {
          LoseCopy();
          m_nextTime += kCopyCells * length;
        }
        if (m_copy >= copies) {
          EndFile(files);
          m_next = 0;
          break;
        }
        while (m_resumeAt < m_count &&
               m_times[static_cast<size_t>(m_resumeAt) & m_mask] < m_nextTime - length / 2) {
          m_zeros = Bit(m_resumeAt) ? 0 : m_zeros + 1;
          ++m_resumeAt;
          if (m_zeros > kCopyCells) break;
        }
        if (m_zeros > kCopyCells) {
          // Within a file a mark comes every copy: this is a leader, and
          // the stretch holds a new file.
          Close(files);
          m_next = 0;
          m_zeros = 0;
          break;
        }
        if (m_resumeAt >= m_count) return;
        m_expected = m_resumeAt;
        m_stage = Stage::SeekCopy;
        break;
      }
    }
  }
}

void Framer::FindCopyMark() {
  // Where the signal was lost for a while the spacing still holds, but a
  // wide search could take another file's copy for this one's.
  const int64_t search = m_resuming && !m_resumeFound ? kResumeSearchCells : kMarkSearchCells;
  // The place whose soft bits agree best with a mark after its gap, weighed
  // against how far it lies from where the copy spacing puts it. A place one
  // cell off misses by one sure bit, which a count of bits ties with one
  // noisy bit at the true place; a slip of the tape shows as more than that.
  double best = -std::numeric_limits<double>::infinity();
  int64_t bestAt = m_expected;
  for (int64_t at = m_expected - search; at <= m_expected + search; ++at) {
    const double likelihood =
        MarkLikelihood(at) - kOffsetCost * static_cast<double>(std::llabs(at - m_expected));
    if (likelihood > best) {
      best = likelihood;
      bestAt = at;
    }
  }
  m_copySynced = MarkScore(bestAt) >= kMarkFound;
  if (m_copySynced) {
    m_copyMark = bestAt;
    m_misses = 0;
    ++m_synced;
    m_lastSynced = m_copy;
  } else {
    m_copyMark = m_expected;
    ++m_misses;
  }
  if (m_copy == 0) m_firstSynced = m_copySynced;
  m_expected = m_copyMark + kCopyCells;
}

void Framer::TakeCopy() {
  CopySoftBits& copy = m_copy % 2 == 0 ? m_a : m_b;
  const int64_t from = m_copyMark + kBitsPerByte;
  // A copy cut short by the end of the stretch lends what it has; the bits
  // it lacks weigh nothing either way.
  for (int i = 0; i < kCopyBits; ++i) {
    copy.m_llrs[static_cast<size_t>(i)] = from + i < m_count ? Llr(from + i) : 0.f;
  }
  for (int i = 0; i <= kCopyBits; ++i) {
    const int64_t cell = from + std::min(i, kCopyBits - 1);
    copy.m_polarities[static_cast<size_t>(i)] =
        cell < m_count ? m_polarities[static_cast<size_t>(cell) & m_mask][i == kCopyBits] : 0.f;
  }
  copy.m_hasPolarities = true;
  copy.m_present = true;
  copy.m_synced = m_copySynced;
  copy.m_impulseChance = UnseenImpulseChance(m_impulseRate, m_burstsPerCopy);
  copy.m_seconds = Seconds(m_copyMark);
  if (m_copy % 2 == 0) {
    m_b.m_present = false;
  } else if (m_countAgreed || m_copySynced) {
    DecideCurrent(true);
  } else {
    // Without a count to go by, an unsynced copy B is kept only if the next
    // copy shows that the file goes on.
    m_pendingB = true;
  }
  ++m_copy;
}

void Framer::DecideCurrent(bool withB) {
  CopySoftBits absent;
  const CopySoftBits& b = withB ? m_b : absent;
  m_file.m_records.push_back(DecideRecord(m_a, b));
  if (m_keepCopies) m_file.m_copies.push_back({m_a, b});
  m_pendingB = false;
  // The impulses this record's copies show between them, for the records
  // after it: a burst is one impulse in one of the two.
  if (m_a.m_present && b.m_present && m_a.m_synced && b.m_synced) {
    const double perCopy = ContradictionBursts(m_a, b) / 2.0;
    m_burstsPerCopy += kBurstWeight * (perCopy - m_burstsPerCopy);
  }
}

double Framer::CellLength() const {
  const int64_t last = m_count - 1;
  const int64_t from = std::max<int64_t>(0, last - kCopyCells);
  if (last - from < kCopyCells / 2) return m_rate / kCellsPerSecond;
  return (m_times[static_cast<size_t>(last) & m_mask] -
          m_times[static_cast<size_t>(from) & m_mask]) /
         static_cast<double>(last - from);
}

double Framer::TimeOf(int64_t cell) const {
  const int64_t last = m_count - 1;
  if (cell <= last) return m_times[static_cast<size_t>(cell) & m_mask];
  return m_times[static_cast<size_t>(last) & m_mask] +
         static_cast<double>(cell - last) * CellLength();
}

void Framer::LoseCopy() {
  if (m_copy % 2 == 0) {
    m_a = CopySoftBits{};
    m_b.m_present = false;
  } else {
    DecideCurrent(false);
  }
  ++m_copy;
}

void Framer::Finish(std::vector<RecoveredFile>& files) {
  if (m_stage == Stage::ReadCopy && m_copyMark + kBitsPerByte < m_count) TakeCopy();
  const bool inFile =
      m_stage == Stage::SeekCopy || m_stage == Stage::ReadCopy || m_stage == Stage::Resume;
  if (inFile && m_countAgreed && m_synced > 0 && m_copy < 2 * m_file.m_announced) {
    if (m_stage != Stage::Resume && m_count > 0) {
      m_cellLength = CellLength();
      m_nextTime = TimeOf(m_stage == Stage::ReadCopy ? m_copyMark + kCopyCells : m_expected);
    }
    m_resuming = true;
    m_stage = Stage::Resume;
    return;
  }
  if (inFile) Close(files);
  m_stage = Stage::SeekMark;
}

void Framer::Close(std::vector<RecoveredFile>& files) {
  if (m_stage != Stage::SeekCopy && m_stage != Stage::ReadCopy && m_stage != Stage::Resume) {
    return;
  }
  // A record whose copy A is in is decided without B, unless, with no count
  // to go by, that copy is an unsynced last one, which is dropped.
  if (m_pendingB) {
    DecideCurrent(false);
  } else if (m_copy % 2 == 1 && (m_countAgreed || m_a.m_synced)) {
    DecideCurrent(false);
  }
  EndFile(files);
}

void Framer::EndFile(std::vector<RecoveredFile>& files) {
  std::vector<RecoveredRecord>& records = m_file.m_records;
  if (m_countAgreed && m_file.m_announced > 0 && m_synced < 2 && !m_firstSynced) {
    // A count that the copies do not bear out may be noise: the file ends
    // with the record of the last copy whose mark was found.
    m_countAgreed = false;
    const size_t kept = m_lastSynced < 0 ? 0 : static_cast<size_t>(m_lastSynced / 2 + 1);
    if (records.size() > kept) records.resize(kept);
  }
  if (m_countAgreed) {
    // Records the stretch never reached stay Bad, without bytes.
    while (static_cast<int>(records.size()) < m_file.m_announced) records.emplace_back();
  }
  m_file.m_countAgreed = m_countAgreed;
  if (m_keepCopies) m_file.m_copies.resize(records.size());
  if (!records.empty() && m_synced > 0) files.push_back(std::move(m_file));
  m_file = RecoveredFile{};
  m_stage = Stage::SeekMark;
  m_resuming = false;
  m_next = std::max(m_copyMark + kBitsPerByte + kCopyBits, m_mark + kBitsPerByte + kCountCells);
  m_zeros = 0;
}

}  // namespace tavlin
