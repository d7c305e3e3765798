#pragma once
// Finding the tape files in a stream of soft bits: the first data mark after
// the leader, the record count sent twice, then every record copy at its
// place, each copy's data mark searched for near where it belongs so that a
// slipped bit does not carry over to the next copy. Each record is decided as
// soon as both copies are in.

#include <array>
#include <cstdint>
#include <vector>

#include "recover/RecordDecision.h"
#include "recover/RecoverTypes.h"
#include "recover/SoftBits.h"
#include "tape/TapeLayout.h"

namespace tavlin {

// Cells from one record copy's data mark to the next copy's: its data and
// checksum, then the next copy's gap and mark.
inline constexpr int kCopyCells = (1 + kRecordBytes + 1 + kGapBytes) * kBitsPerByte;
// A data mark is searched this many cells either side of where it belongs.
inline constexpr int kMarkSearchCells = 16;

// What every file found in the stretch shares.
struct StretchInfo {
  double m_speedPercent = 0;
  double m_equaliser = 0;
  double m_eyeQuality = 0;
};

class Framer {
 public:
  explicit Framer(double sampleRate);

  // Each record's copies are kept beside it (RecoveredFile::m_copies).
  void KeepCopies(bool keep) { m_keepCopies = keep; }
  // A new stretch of soft bits begins.
  void Restart(const StretchInfo& info);
  // Takes soft bits; files that end go to `files`.
  void Push(const SoftBit* bits, size_t count, std::vector<RecoveredFile>& files);
  // The stretch ended. A file whose count is known and whose copies are not
  // all in stays open: the tape may have lost its signal for a while, and
  // the next stretch is sought for the copies where the spacing puts them.
  // Any other file in progress ends with what it has.
  void Finish(std::vector<RecoveredFile>& files);
  // The recording is over: a file still open ends with what it has.
  void Close(std::vector<RecoveredFile>& files);
  // The file being read (its records so far), or null between files.
  const RecoveredFile* FileInProgress() const { return InFile() ? &m_file : nullptr; }
  // A file's first data mark was found and the file is not over, or a file
  // is kept open over a loss of signal.
  bool InFile() const { return m_stage != Stage::SeekMark || m_resuming; }

 private:
  enum class Stage { SeekMark, ReadCount, SeekCopy, ReadCopy, Resume };

  void Advance(std::vector<RecoveredFile>& files);
  bool Bit(int64_t i) const { return m_llrs[static_cast<size_t>(i) & m_mask] > 0; }
  float Llr(int64_t i) const { return m_llrs[static_cast<size_t>(i) & m_mask]; }
  double Seconds(int64_t i) const { return m_times[static_cast<size_t>(i) & m_mask] / m_rate; }
  int ByteAt(int64_t i) const;
  // How many of the 32 cells before `at` read zero and of the 8 from it one.
  int MarkScore(int64_t at) const;
  // The log-likelihood of that pattern from the soft bits.
  double MarkLikelihood(int64_t at) const;
  // ...and of a file's first mark at `at` with its first copy's mark after it.
  double FileStartLikelihood(int64_t at) const;
  void FindCopyMark();
  void TakeCopy();
  void LoseCopy();
  // When the mark of copy `cell` of this stretch comes, in samples, going
  // on at the recent cell length past the last cell taken.
  double TimeOf(int64_t cell) const;
  double CellLength() const;
  void DecideCurrent(bool withB);
  void EndFile(std::vector<RecoveredFile>& files);

  double m_rate;
  bool m_keepCopies = false;
  StretchInfo m_info;
  std::vector<float> m_llrs;                       // ring of soft bits
  std::vector<std::array<float, 2>> m_polarities;  // ring: at each cell's start and end
  std::vector<double> m_times;                     // ring of their cell times
  size_t m_mask;
  int64_t m_count = 0;         // soft bits taken in this stretch
  double m_impulseRate = 0;    // impulses per cell lately, at the newest bit
  double m_burstsPerCopy = 0;  // impulses per copy lately that the copies' contradictions show
  double m_stretchStart = 0;   // the time of its first

  Stage m_stage = Stage::SeekMark;
  int64_t m_next = 0;      // SeekMark: the next cell to look at
  int m_zeros = 0;         // SeekMark: zero bits in a row before m_next
  int64_t m_mark = 0;      // the file's first data mark
  int64_t m_expected = 0;  // where the next copy's data mark belongs
  int64_t m_copyMark = 0;  // where the copy being read has its mark
  bool m_copySynced = false;
  int m_copy = 0;         // index of the copy being sought (A of record r is 2r)
  int m_misses = 0;       // copies in a row whose mark was not found
  int m_synced = 0;       // copies whose mark was found
  int m_lastSynced = -1;  // the last of them
  bool m_countAgreed = true;
  bool m_firstSynced = false;
  bool m_pendingB = false;  // the current record waits: is its unsynced copy B kept?
  // A file kept open over the end of a stretch.
  bool m_resuming = false;
  double m_nextTime = 0;       // when the next copy's mark comes, in samples
  double m_cellLength = 0;     // samples per cell when the last stretch ended
  int64_t m_resumeAt = 0;      // Resume: the cell of this stretch being looked at
  int m_resumeSought = 0;      // copies sought since the stretch began
  bool m_resumeFound = false;  // one of them was found
  CopySoftBits m_a;
  CopySoftBits m_b;
  RecoveredFile m_file;
};

}  // namespace tavlin
