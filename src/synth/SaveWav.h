#pragma once
// A FIAD written as a cassette recording that plays back into the computer:
// 8-bit, 44100 Hz, mono PCM, every bit one 32-sample cell from the wave table
// of the current RecognitionMethod.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "audio/PcmWav.h"
#include "core/Outcome.h"
#include "decode/TuningSettings.h"
#include "fiad/FiadList.h"
#include "tape/TapeLayout.h"

namespace tavlin {

// Samples of the leader, the data mark and the count twice (197376), and of
// one record's two copies, each a gap, a mark, the data and the checksum (37888).
inline constexpr int kLeaderSamples = (kLeaderBytes + 1 + 2) * kBitsPerByte * kCellSamples;
inline constexpr int kRecordSamples =
    kRecordCopies * (kGapBytes + 1 + kRecordBytes + 1) * kBitsPerByte * kCellSamples;

// The record count the tape announces for a slot (from its header); a damaged
// header that gives a negative count gives 0.
int WavRecordCount(const FiadSlot& slot);

// The length of the recording of `records` records, header included.
int64_t WavFileLength(int records);

// ".wav" is appended unless the path ends in ".wav" or ".WAV".
std::string WavPathWithExtension(const std::string& path);

// The binary digits of a value of 0 or above, most significant first, padded
// with "0" on the left to eight characters (more for 256 and above).
std::string BinaryText8(int16_t value);

// Progress: called with 64 x (r - 1) + 1 before record r; the range is 0..64 x R.
using WavProgress = std::function<void(int value, int maximum)>;

// Receives the recording piece by piece, in order.
using WavSink = std::function<void(std::span<const uint8_t> bytes)>;

// Produces the recording of `slot` into `sink`. Fails, before producing
// anything, when the FIAD needs more records than a tape can announce.
Outcome StreamWav(const TuningSettings& settings, const FiadSlot& slot, const WavSink& sink,
                  const WavProgress& progress = {});

// Writes the recording of `slot` to `path` (the path is used as given).
Outcome SaveWav(const TuningSettings& settings, const FiadSlot& slot, const std::string& path,
                const WavProgress& progress = {});

}  // namespace tavlin
