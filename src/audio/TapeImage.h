#pragma once
// The tape image: any recording turned into the 8-bit unsigned mono WAV that
// the decoder reads, so that every rule of the decoder runs unchanged on it.
//
// The recording is read once, as a stream: its levels are measured while the
// image is made, and the image goes into a nameless temporary file, so that
// memory stays the same whatever the recording's length. Which channel the
// image takes (Auto: the one with the most signal in the tape band) and
// whether a quiet recording is brought up are known only at its end, so the
// pass makes the image of every channel the choice may fall on, until one
// channel leads clearly (the others' images are then given up; should one of
// them overtake it after all, a second pass makes its image). For a recording
// that costs little to read again (PCM) the pass only measures and a second
// makes the one image. A quiet recording, whose gain is known only at the
// end, takes that second pass too.

#include <cstdint>
#include <memory>
#include <string>

#include "audio/AudioFile.h"
#include "audio/PcmWav.h"
#include "core/ByteSource.h"
#include "core/Outcome.h"

namespace tavlin {

// A recording whose peak is below kQuietPeakDbfs is first brought up so that
// its peak is at kNormalisedPeakDbfs: a quiet tape then fills the 8 bits.
inline constexpr double kQuietPeakDbfs = -20.0;
inline constexpr double kNormalisedPeakDbfs = -1.0;

// The most samples an image holds: what the 32-bit sizes of a WAV file allow.
inline constexpr int64_t kMaxImageSamples = 0xFFFFFFFFLL - (kWavHeaderBytes - 8);

struct TapeImageOptions {
  int m_targetRate = 0;  // samples per second of the image: the decoder's rate
  ChannelChoice m_channel = ChannelChoice::Auto;
  // A longer recording is converted up to where its image is this long (and
  // the warning says so).
  int64_t m_maxSamples = kMaxImageSamples;
};

// The image is an 8-bit mono PCM WAV file with the standard 44-byte header; a
// sample x in [-1, 1] becomes round(128 + 128 x), clamped to 0..255.
struct TapeImage {
  Outcome m_outcome;
  // The WAV file: header, then one byte a sample; null when it failed.
  std::shared_ptr<ByteSource> m_bytes;
  // For the log: "Converted from 16-bit 48000 Hz 2 channel(s), WAV: left
  // channel, normalised +18 dB". The sample size is left out for codecs that
  // have none ("Converted from 44100 Hz 1 channel(s), Ogg Vorbis: mono
  // channel"); the gain is rounded to a whole dB.
  std::string m_description;
  // Empty, or what was wrong with a recording that was converted up to where
  // it could be: one that breaks off before its announced end, or one too
  // long for an image.
  std::string m_warning;
  int m_channel = 0;      // the channel converted (0-based), or kMixedChannel
  double m_gainDb = 0.0;  // the gain applied; 0 unless the recording was normalised
  ChannelLevels m_levels;
};

// Builds the image of an open recording. `progress` runs from 0 to 1 over the
// pass (over both, when it is known from the start that two are needed; the
// second pass of a quiet recording runs from 0 again) and may cancel: the
// outcome then fails with kCancelledMessage. The same recording and options
// always give the same bytes.
TapeImage BuildTapeImage(const AudioFile& file, const TapeImageOptions& options,
                         const AudioProgress& progress = {});

// Opens the recording at `path` and builds its image: the one call that turns
// any recording into what the decoder reads.
TapeImage OpenTapeImage(const std::string& path, const TapeImageOptions& options,
                        const AudioProgress& progress = {});

// The number of samples of the image of `frames` samples at `rate`.
int64_t TapeImageSamples(int64_t frames, int rate, int targetRate);

}  // namespace tavlin
