#pragma once
// What Recover finds on a recording: every tape file with its records, each
// record with its bytes and how far they can be trusted, and a coarse map of
// the tape (speed and level along it) for a picture.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "tape/TapeLayout.h"

namespace tavlin {

using RecordBytes = std::array<uint8_t, kRecordBytes>;

// The soft bits of one copy after its data mark: 64 data bytes and the
// checksum, most significant bit first; positive means a one, in nats.
inline constexpr int kCopyBits = (kRecordBytes + 1) * kBitsPerByte;
using CopyLlrs = std::array<float, kCopyBits>;

// The polarities at a copy's cell boundaries, before its first bit to after
// its last: a bit is the agreement of the two either side of it.
using CopyPolarities = std::array<float, kCopyBits + 1>;

// One copy as the framer found it.
struct CopySoftBits {
  CopyLlrs m_llrs{};
  CopyPolarities m_polarities{};
  bool m_hasPolarities = false;  // else the copy is read from its bits alone
  bool m_present = false;        // the tape reached it
  bool m_synced = false;         // its data mark was found where it belongs
  double m_seconds = -1;         // where its data mark lies
  double m_impulseChance = 0;    // that an impulse struck it unseen
};

// A record's two copies as they were decided, kept when asked
// (RecoverOptions): what the fusion of several captures combines.
struct RecordCopies {
  CopySoftBits m_a;
  CopySoftBits m_b;
};

// How a record was read. Every status but Bad is a record whose estimated
// chance of being wrong is below the acceptance limit.
enum class RecordStatus : uint8_t {
  CopyA,     // copy A alone, checksum right as read
  CopyB,     // copy B alone, checksum right as read
  Combined,  // both copies added bit by bit, checksum right as read
  Repaired,  // the weakest bits of a reading were set to meet the checksum
  Bad,       // no reading was trustworthy; the bytes are the best guess
};

// Which reading the bytes come from.
enum class RecordReading : uint8_t { None, CopyA, CopyB, Combined };

struct RecoveredRecord {
  RecordBytes m_bytes{};
  RecordStatus m_status = RecordStatus::Bad;
  RecordReading m_reading = RecordReading::None;
  int m_repairedBits = 0;  // bits set against their soft decision to meet the checksum
  double m_pWrong = 1.0;   // estimated probability that m_bytes are wrong
  double m_seconds = -1;   // where copy A's data mark lies (copy B's without A); -1 never reached

  bool IsOk() const { return m_status != RecordStatus::Bad; }
};

struct RecoveredFile {
  double m_seconds = 0;       // where the file's first data mark lies
  int m_announced = 0;        // the record count as the tape sent it
  bool m_countAgreed = true;  // both copies of the count read alike and the records bore it out
  double m_speedPercent = 0;  // tape speed against the computer's at the start of the file
  double m_equaliser = 0;     // time constant of the high-pass undone, in cells; 0 none
  double m_eyeQuality = 0;    // 1 when both halves of every cell carry full level
  std::vector<RecoveredRecord> m_records;
  // One per record when the copies were kept (RecoverOptions), else empty.
  std::vector<RecordCopies> m_copies;

  int OkCount() const {
    int ok = 0;
    for (const RecoveredRecord& record : m_records) ok += record.IsOk();
    return ok;
  }
};

// One stretch of the tape map.
struct TapeMapPoint {
  float m_level = 0;         // RMS of the recording (DC removed), full scale 1
  float m_speedPercent = 0;  // mean speed deviation of the cells followed; 0 when none
  float m_followed = 0;      // fraction of the stretch in which cells were followed
};

struct RecoveredTape {
  std::vector<RecoveredFile> m_files;
  // The tape map: point i covers [i, i + 1) x m_mapStepSeconds. The step
  // doubles whenever the map would pass kTapeMapPoints, so it stays small.
  std::vector<TapeMapPoint> m_map;
  double m_mapStepSeconds = 0;
  double m_sampleRate = 0;
  double m_seconds = 0;  // the length of the recording read
  bool m_cancelled = false;
};

inline constexpr int kTapeMapPoints = 2048;

// Progress, called now and then with the fraction of the recording read
// (-1 when its length is unknown); returning false cancels.
using RecoverProgress = std::function<bool(double fraction)>;

}  // namespace tavlin
