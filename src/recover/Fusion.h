#pragma once
// Several captures of one tape read as one: the takes of a hard tape played
// again, on other decks, the two channels of a stereo recording, and the
// reading of the classic decoder. Their files are matched (by their place in
// order, their record count and the records that read cleanly in both), and
// each record is decided from the soft bits of every capture's copies added,
// with the same checksum-weighed decision and acceptance limit as one
// recording's. A capture whose files contradict the others (another tape, or
// another version of the program) is told and left out.
//
//   std::vector<FusionCapture> captures = {{&take1}, {&take2}, {&take3}};
//   FusedTape fused = FuseCaptures(captures);
//   ... fused.m_tape.m_files ..., fused.m_records[f][r].m_from ...

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "recover/RecordDecision.h"
#include "recover/RecoverTypes.h"

namespace tavlin {

// Another decoder's reading of a record with its checksum right (Start's)
// is weighed as record-level evidence. It is wrong only when an error struck
// the record and happened to keep the checksum: errors strike that decoder's
// records about as often as its checksum fails on the same tape (counted
// over the tape, with one failure more than seen and one success, so that a
// short clean tape is not taken as flawless), and one in kHardErrorsCancel
// of them keeps the checksum (one in 256 for errors at random, far more for
// the bursts of a click: kHardBurstsCancel where the soft copies show
// impulses). Recover's own odds that those bytes are wrong, from the soft
// bits, are multiplied by these odds; the record is accepted only if the
// result is below the acceptance limit. So Start's bytes tip a record
// Recover's bits lean to on a tape Start reads well, and never one they
// contradict. On a hard real-chain set Start's records called good were
// wrong about one in 200 while it failed about two in five: one in ~80.
inline constexpr double kHardErrorsCancel = 64;
inline constexpr double kHardBurstsCancel = 16;
// A copy whose unseen-impulse chance is above this shows impulses.
inline constexpr double kImpulsesShown = 1e-3;

struct FusionCapture {
  const RecoveredTape* m_tape = nullptr;  // read with RecoverOptions::m_keepCopies
  // Its records are another decoder's readings (HardCopies): each is one
  // more candidate weighed against the soft bits of the others, never a
  // reading of its own, and no part of their sum.
  bool m_hard = false;
};

// The share of a hard capture's records struck by errors: its failed ones,
// plus one, over all of them plus two.
double HardErrorShare(const RecoveredTape& tape);

// A record another decoder read as `bytes`, with the checksum they make, as
// the copy A of a capture (copy B absent): each bit +-1.
RecordCopies HardCopies(const RecordBytes& bytes);

enum class CaptureFit : uint8_t {
  Fused,      // its files were matched and its records fused
  Different,  // it holds another tape or another version of a program: left out
  Empty,      // no file was found on it
};

struct CaptureVerdict {
  CaptureFit m_fit = CaptureFit::Empty;
  int m_filesMatched = 0;  // of its files, those matched to the others'
  // Different: the first of its files that contradicts (0-based), and the
  // record; -1 when none of its files matches any other.
  int m_conflictFile = -1;
  int m_conflictRecord = -1;
};

// What one capture gave a fused record.
struct Contribution {
  int m_capture = 0;
  bool m_copyA = false;  // which of its copies the tape reached
  bool m_copyB = false;
  double m_weight = 0;  // its share of the evidence in the sum (all shares add to 1)
};

struct FusedRecord {
  std::vector<Contribution> m_from;
  // The capture whose own reading was taken, -1 when the sum of them all
  // decided (or the record is Bad).
  int m_takenFrom = -1;
};

struct FusedTape {
  RecoveredTape m_tape;  // the files as fused; the map and rate are the reference's
  int m_reference = -1;  // the capture the others were matched to
  std::vector<CaptureVerdict> m_captures;
  // Per fused file, per capture: the index of its file matched there, or -1.
  std::vector<std::vector<int>> m_fileOf;
  // Per fused file, per record.
  std::vector<std::vector<FusedRecord>> m_records;
};

// Matches the captures' files and fuses every record. Captures read without
// their copies kept are matched, and lend their verdicts but no soft bits.
FusedTape FuseCaptures(std::span<const FusionCapture> captures);

// One record from the copies of several captures: the sum of them all, or
// one capture's own reading where the others do not contradict it. `own` is
// each capture's verdict (null for a hard one), `copies` its copies (null
// when not kept).
struct FusionInput {
  const RecoveredRecord* m_own = nullptr;
  const RecordCopies* m_copies = nullptr;
  int m_capture = 0;
  bool m_hard = false;  // another decoder's reading (see kHardErrorsCancel)
  // Hard: the share of that decoder's records on this tape whose checksum
  // failed, as HardErrorShare counts it.
  double m_hardErrors = 1;
};
RecoveredRecord DecideFusedRecord(std::span<const FusionInput> inputs, FusedRecord& how);

}  // namespace tavlin
