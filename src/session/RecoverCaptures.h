#pragma once
// The captures one Recover run reads before their files are fused: each
// recording given, both channels of a stereo recording whose channels carry
// the tape alike, and Start's reading of a recording where Recover left a
// record BAD (a record Start reads with its checksum right is one more
// reading, weighed by the same decision).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioFile.h"
#include "core/ByteSource.h"
#include "core/Outcome.h"
#include "recover/Fusion.h"
#include "recover/RecoverTypes.h"

namespace tavlin {

// The channel of a capture read as --channel chose it (not one of several).
inline constexpr int kChosenChannel = -2;

struct CaptureRead {
  std::string m_path;
  int m_channel = kChosenChannel;  // both channels read: which one this is
  bool m_start = false;            // Start's reading of m_path
  RecoveredTape m_tape;
  // What the audio layer found wrong with the recording (DamageText), and
  // whether it could not be read on.
  std::string m_damage;
  bool m_readFailed = false;
};

// Reads the recording at `path` with Recover, each record's copies kept,
// into one capture, or with Auto into one a channel when several channels
// carry the tape (AudioFile::TapeChannels), read in one pass. Fails when
// the recording cannot be read or Recover cannot read its rate.
Outcome ReadCaptures(const std::string& path, ChannelChoice channel, bool keepCopies,
                     const RecoverProgress& progress, std::vector<CaptureRead>& out);

// Start's reading of the recording at `path` (its tape image through
// `channel`): every file it finished, each record it read with its checksum
// right as hard bits (fusion's HardCopies), the others absent.
Outcome ReadStartCapture(const std::string& path, ChannelChoice channel,
                         const RecoverProgress& progress, CaptureRead& out);
// The same on a tape image already made (an 8-bit WAV, as Open makes one).
void ReadStartCapture(std::shared_ptr<ByteSource> image, const std::string& path, CaptureRead& out);

// What the captures of one tape came to.
struct FusedReading {
  RecoveredTape m_tape;
  // Per file, per record, what each capture gave; empty when one capture
  // was read on its own and nothing else was weighed.
  std::vector<std::vector<FusedRecord>> m_how;
  std::vector<CaptureVerdict> m_verdicts;  // per capture of `reads`, as it ends
};

// The captures in `reads` fused (one is taken as it is). Where a record is
// then BAD, `addStart` appends Start's readings to `reads`, and such records
// are decided again with them; every other record keeps its verdict. The
// copies are dropped from the tape given back.
FusedReading FuseReadings(std::vector<CaptureRead>& reads,
                          const std::function<void(std::vector<CaptureRead>&)>& addStart);

}  // namespace tavlin
