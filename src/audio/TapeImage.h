#pragma once
// The tape image: any recording turned into the 8-bit unsigned mono WAV that
// the decoder reads, so that every rule of the decoder runs unchanged on it.
// Two passes stream the recording: the first weighs the channels and finds
// the peak, the second picks the channel, resamples it and writes the bytes.
// Only the image itself is held in memory.

#include <cstdint>
#include <string>
#include <vector>

#include "audio/AudioFile.h"
#include "audio/PcmWav.h"
#include "core/Outcome.h"

namespace tavlin {

// A recording whose peak is below kQuietPeakDbfs is first brought up so that
// its peak is at kNormalisedPeakDbfs: a quiet tape then fills the 8 bits.
inline constexpr double kQuietPeakDbfs = -20.0;
inline constexpr double kNormalisedPeakDbfs = -1.0;

struct TapeImageOptions {
  int m_targetRate = 0;  // samples per second of the image: the decoder's rate
  ChannelChoice m_channel = ChannelChoice::Auto;
};

// The image is an 8-bit mono PCM WAV file with the standard 44-byte header; a
// sample x in [-1, 1] becomes round(128 + 128 x), clamped to 0..255.
struct TapeImage {
  Outcome m_outcome;
  std::vector<uint8_t> m_bytes;  // the WAV file: header, then one byte a sample
  // For the log: "Converted from 16-bit 48000 Hz 2 channel(s), WAV: left
  // channel, normalised +18 dB". The sample size is left out for codecs that
  // have none ("Converted from 44100 Hz 1 channel(s), Ogg Vorbis: mono
  // channel"); the gain is rounded to a whole dB.
  std::string m_description;
  // Empty, or what was wrong with a recording that was converted all the same
  // (one that breaks off before its announced end).
  std::string m_warning;
  int m_channel = 0;      // the channel converted (0-based), or kMixedChannel
  double m_gainDb = 0.0;  // the gain applied; 0 unless the recording was normalised
  ChannelLevels m_levels;
};

// Builds the image of an open recording. `progress` runs from 0 to 1 over
// both passes and may cancel (the outcome then fails with kCancelledMessage).
// The same recording and options always give the same bytes.
TapeImage BuildTapeImage(const AudioFile& file, const TapeImageOptions& options,
                         const AudioProgress& progress = {});

// The number of samples of the image of `frames` samples at `rate`.
int64_t TapeImageSamples(int64_t frames, int rate, int targetRate);

}  // namespace tavlin
