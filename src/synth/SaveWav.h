#pragma once
// A FIAD written as a cassette recording that plays back into the computer:
// 8-bit, 44100 Hz, mono PCM, the tape model of the FIAD drawn cell by cell
// from the wave table of the current RecognitionMethod.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "audio/PcmWav.h"
#include "core/Outcome.h"
#include "decode/TuningSettings.h"
#include "decode/WaveTables.h"
#include "fiad/Fiad.h"
#include "tape/TapeLayout.h"
#include "tape/TapeModel.h"

namespace tavlin {

// Samples of the leader, the data mark and the count twice (197376), and of
// one record's two copies, each a gap, a mark, the data and the checksum (37888).
inline constexpr int kLeaderSamples = TapeCopyCell(1, TapeCopy::A) * kCellSamples;
inline constexpr int kRecordSamples = kTapeRecordBytes * kBitsPerByte * kCellSamples;

// The tape announces its record count in one byte: a longer file would be
// read back by the computer as a file of the count's low bits. Ok, or why not.
Outcome CheckTapeRecordCount(int records);

// The length of the recording of `records` records, header included.
int64_t WavFileLength(int records);

// ".wav" is appended unless the path ends in ".wav" or ".WAV".
std::string WavPathWithExtension(const std::string& path);

// The tape file of a FIAD: its data in the records the tape announces (its
// TapeRecords).
TapeFile TapeFileOf(const Fiad& fiad);

// Progress: called with 64 x (r - 1) + 1 before record r; the range is 0..64 x R.
using WavProgress = std::function<void(int value, int maximum)>;

// Receives the recording piece by piece, in order.
using WavSink = std::function<void(std::span<const uint8_t> bytes)>;

// Produces the recording of `fiad` into `sink`. Fails, before producing
// anything, when the FIAD needs more records than a tape can announce.
Outcome StreamWav(const TuningSettings& settings, const Fiad& fiad, const WavSink& sink,
                  const WavProgress& progress = {});

// Produces the recording of a whole tape, drawn from `table`, into `sink`: the
// WAV header as the first piece, then the samples. Progress goes over the
// records of every file in turn. Fails, before producing anything, when the
// tape is too long for a WAV file.
Outcome StreamTapeWav(const WaveTable& table, const TapeModel& tape, const WavSink& sink,
                      const WavProgress& progress = {});

// Writes the recording of `fiad` to `path` (the path is used as given).
Outcome SaveWav(const TuningSettings& settings, const Fiad& fiad, const std::string& path,
                const WavProgress& progress = {});

}  // namespace tavlin
