#pragma once
// One or more FIADs as one tape, written in any of the forms a player takes:
// the computer's own 8-bit, 44100 Hz WAV (drawn from the wave table, as Save
// As writes it), a WAV or FLAC at 44100, 48000 or 96000 Hz of 8, 16 or 24
// bits (the same wave-table cells, each placed on the rate's clock and drawn
// at its own time, so nothing drifts however long the tape), a TZX or a CSW
// file. The
// GUI's Save As, `tavlin-cli encode` and the archive all come here.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/Outcome.h"
#include "decode/TuningSettings.h"
#include "fiad/Fiad.h"
#include "tape/TapeModel.h"
#include "tapefile/Tzx.h"

namespace tavlin {

enum class TapeFormat { Wav, Flac, Tzx, Csw };

// The forms by name ("wav", "flac", "tzx", "csw") and by a file name's
// extension (either case); nullopt for none.
std::optional<TapeFormat> TapeFormatNamed(std::string_view name);
std::optional<TapeFormat> TapeFormatOfPath(std::string_view path);
std::string_view TapeFormatExtension(TapeFormat format);

// The silence between two files of a tape (and of a played one): time for
// the computer to finish one file and for the next OLD CS1 to be typed and
// answered.
inline constexpr double kDefaultTapeGapSeconds = 5.0;
inline constexpr double kMostTapeGapSeconds = 60.0;
inline constexpr double kQuietestPlayerLevelDb = -40.0;

struct TapeOutput {
  TapeFormat m_format = TapeFormat::Wav;
  int m_rate = 44100;               // WAV, FLAC, CSW: 44100, 48000 or 96000
  int m_bits = 8;                   // WAV, FLAC: 8, 16 or 24
  std::optional<double> m_levelDb;  // WAV, FLAC: the peak; unset the default
  bool m_inverted = false;          // WAV, FLAC, CSW: the signal upside down
  std::string m_writer;             // "Tavlin 0.97b", for TZX and CSW
};

// The bits a sample a recording of `format` is written with unless asked:
// 16 for FLAC (what FLAC players take most), else 8.
int DefaultTapeBits(TapeFormat format);

// The rates and sizes offered; Ok, or why not.
Outcome CheckTapeOutput(const TapeOutput& output);

// The output is the computer's own recording, the one Save As writes: an
// 8-bit, 44100 Hz WAV at the wave table's levels.
bool IsNativeRecording(const TapeOutput& output);

// The FIADs one after another, `gapSeconds` of silence between two. Fails,
// naming the FIAD, when one needs more records than a tape announces.
Outcome TapeOfFiads(std::span<const Fiad> fiads, double gapSeconds, TapeModel& tape);

// Progress: the share (0..1) written; false cancels (the outcome then fails
// with kCancelledMessage).
using TapeProgress = std::function<bool(double fraction)>;

// Writes the tape in `output`'s form into `sink`; the native recording
// draws its cells from the wave table of `settings`' recognition method.
// Every other form gets kTapeLeadInSeconds of blank tape first.
Outcome WriteTape(const TapeModel& tape, std::span<const Fiad> fiads, const TapeOutput& output,
                  const TuningSettings& settings, const ByteSink& sink,
                  const TapeProgress& progress = {});

// The FIADs as one tape in `output`'s form, written to `path` whole or not
// at all (AtomicFile): what Save As of several FIADs calls.
Outcome SaveTape(std::span<const Fiad> fiads, double gapSeconds, const TapeOutput& output,
                 const TuningSettings& settings, const std::string& path,
                 const TapeProgress& progress = {});

// The bytes WriteTape produces for a native recording of `tape` (for the summary).
int64_t NativeRecordingBytes(const TapeModel& tape);

}  // namespace tavlin
