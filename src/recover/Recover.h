#pragma once
// Recover: the decoder for worn, noisy and real tapes. It reads a recording at
// its own sample rate, finds every tape file on it, follows the cells through
// speed drift and flutter, weighs every bit, and decides each record from its
// two copies and the checksum, calling a record good only when the chance that
// it is wrong is below one in ten thousand.
//
//   RecoveredTape tape;
//   Outcome done = RecoverTape(source, tape, [&](double f) { bar.Set(f); return !stop; });
//   for (const RecoveredFile& file : tape.m_files) ... file.m_records[r].m_bytes ...
//
// Memory stays the same however long the recording: about two seconds of it
// are held for the search of a file's start, and nothing grows per sample.

#include <memory>
#include <span>

#include "audio/SampleSource.h"
#include "core/Outcome.h"
#include "decode/TapeSignal.h"
#include "recover/RecoverTypes.h"

namespace tavlin {

// The rates Recover reads: from a telephone's or voice recorder's up.
inline constexpr double kRecoverLowestRate = 8000.0;
inline constexpr double kRecoverHighestRate = kSampleRate * 16.0;
// Below half the computer's own rate a cell has too few samples to follow:
// a recording at a lower rate is resampled to this one first (the tape's
// band, up to a few kHz, is all there at 8000 Hz).
inline constexpr double kRecoverFollowedRate = kSampleRate / 2.0;

// Ok when Recover can read a recording at `sampleRate`, else why not.
Outcome CheckRecoverRate(double sampleRate);

// What a reading keeps beyond the records' verdicts.
struct RecoverOptions {
  // Each record's two copies as soft bits (RecoveredFile::m_copies, about
  // 4 KB a record): for fusing several captures of one tape.
  bool m_keepCopies = false;
};

// Reads `source` to its end (or until `progress` returns false, which leaves
// what was found so far and sets m_cancelled) and fills `tape`. Fails only
// when the sample rate is out of range.
Outcome RecoverTape(SampleSource& source, RecoveredTape& tape, const RecoverProgress& progress = {},
                    const RecoverOptions& options = {});

class RecoverEngine;
class Resampler;

// The same, fed by the caller: samples in [-1, 1] in blocks of any size.
class TapeRecoverer {
 public:
  // The rate must pass CheckRecoverRate.
  explicit TapeRecoverer(double sampleRate, const RecoverOptions& options = {});
  ~TapeRecoverer();
  TapeRecoverer(const TapeRecoverer&) = delete;
  TapeRecoverer& operator=(const TapeRecoverer&) = delete;

  void Push(std::span<const float> samples);
  // The recording is over: files in progress end with what they have.
  void Finish();

  // What has been found; complete after Finish.
  const RecoveredTape& Tape() const;
  // The file being read, with the records decided so far (it joins Tape()'s
  // files when it ends), or null between files.
  const RecoveredFile* FileInProgress() const;
  RecoveredTape TakeTape();

 private:
  void Resample(std::span<const float> samples);

  double m_sampleRate;
  std::unique_ptr<Resampler> m_resampler;  // below kRecoverFollowedRate
  std::unique_ptr<RecoverEngine> m_engine;
};

}  // namespace tavlin
