#pragma once
// Any recording Tavlin is given, read through libsndfile: WAV of any sample
// size (also extensible and RF64), AIFF, FLAC, Ogg Vorbis and Opus, MP3, with
// up to eight channels. The file is described, refused with a reason when it
// cannot be used, and read one channel at a time as a stream of samples.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/SampleSource.h"
#include "core/ByteSource.h"
#include "core/Outcome.h"

namespace tavlin {

class SoundStream;

// What a recording may be: more channels, or rates outside this range, are refused.
inline constexpr int kMaxChannels = 8;
inline constexpr int kMinSampleRate = 8000;
inline constexpr int kMaxSampleRate = 384000;

// The band the tape's signal lives in (a zero bit's half-wave to a one bit's
// whole wave, with room either side); hum and hiss fall outside it.
inline constexpr double kTapeBandLowHz = 300.0;
inline constexpr double kTapeBandHighHz = 3000.0;

// A channel with this share of the strongest channel's energy in the tape
// band (-10 dB) carries the tape as well.
inline constexpr double kTapeChannelShare = 0.1;

// The channel number that stands for every channel averaged.
inline constexpr int kMixedChannel = -1;

// Said when opening or reading finds nothing to convert, and when the
// progress callback cancels (the caller knows why and may say nothing).
inline constexpr std::string_view kNoSamplesMessage = "The recording holds no samples.";
inline constexpr std::string_view kCancelledMessage = "Cancelled.";

// Long passes report progress as a fraction from 0 to 1, once a block; the
// callback returns false to cancel.
using AudioProgress = std::function<bool(double fraction)>;

// Which channel of the recording to read. Left and right are channels 1 and 2
// of any recording; Auto takes the channel with the most energy in the tape
// band, Mix the average of all of them.
enum class ChannelChoice : uint8_t { Auto, Left, Right, Mix };

// The choice called "auto", "left", "right" or "mix", the names the faces offer.
std::optional<ChannelChoice> ParseChannelChoice(std::string_view name);
// The name of a choice, as ParseChannelChoice takes it.
std::string_view ChannelChoiceName(ChannelChoice choice);

// How a channel is named in the log: "left", "right", "third" to "eighth",
// "mono" for the one channel of a mono recording, "mixed" for kMixedChannel.
std::string ChannelName(int channel, int channels);

// The recording as it is on disk.
struct AudioFormat {
  std::string m_container;   // "WAV", "AIFF", "FLAC", "Ogg", "MPEG", ...
  std::string m_encoding;    // "16-bit PCM", "32-bit float", "Vorbis", "MPEG layer III", ...
  std::string m_name;        // the two in short, for the log: "WAV", "FLAC", "Ogg Vorbis", "MP3"
  int m_bits = 0;            // bits a sample; 0 for codecs that have none (Vorbis, Opus, MPEG)
  bool m_float = false;      // samples are floating point
  bool m_compressed = true;  // FLAC, Vorbis, MPEG, ...: costly to read twice
  int m_rate = 0;            // samples per second
  int m_channels = 0;
  int64_t m_frames = 0;  // samples per channel, as the file announces them

  double Seconds() const { return m_rate > 0 ? static_cast<double>(m_frames) / m_rate : 0.0; }
};

// One pass over a recording: per channel, the energy in the tape band and the
// peak. A damaged file ends the pass early; m_damage then says why.
struct ChannelLevels {
  std::array<double, kMaxChannels> m_bandEnergy{};  // mean square in the tape band
  std::array<float, kMaxChannels> m_peak{};         // largest magnitude, 0..1
  float m_mixedPeak = 0;                            // the same for the average of the channels
  int64_t m_frames = 0;                             // samples per channel read
  std::string m_damage;                             // libsndfile's reason, or empty
  bool m_brokeOff = false;                          // the pass ended early for it

  float Peak(int channel) const { return channel == kMixedChannel ? m_mixedPeak : m_peak[channel]; }
};

// A recording's frames as libsndfile gives them, every channel interleaved,
// from its start, a block at a time.
class FrameStream {
 public:
  ~FrameStream();
  FrameStream(const FrameStream&) = delete;
  FrameStream& operator=(const FrameStream&) = delete;

  int Channels() const;
  // Reads up to `frames` frames into `out` (room for frames x Channels()):
  // the frames read; 0 once the recording is over or cannot be read on
  // (Damage() then says why).
  size_t Read(float* out, size_t frames);
  // What was wrong: why the stream ended before its announced length
  // (libsndfile's reason, or why the file could not be read on), or where an
  // MPEG stream skipped bytes; empty otherwise.
  const std::string& Damage() const { return m_damage; }
  // The stream ended early (for a damage of the first kind).
  bool BrokeOff() const { return m_brokeOff; }
  // The file itself could not be read on (a disk error, a file cut short
  // while it is read): Damage() says where. The frames of the block that
  // failed are not given.
  bool ReadFailed() const { return m_readFailed; }
  // Every sample read is clean already (in [-1, 1], never NaN): the file
  // holds whole numbers.
  bool Clean() const { return m_clean; }

 private:
  friend class AudioFile;
  explicit FrameStream(std::unique_ptr<SoundStream> stream);

  std::unique_ptr<SoundStream> m_stream;
  std::string m_damage;
  bool m_ended = false;
  bool m_brokeOff = false;
  bool m_readFailed = false;
  bool m_clean = false;
  bool m_sixteenBit = false;
  std::vector<int16_t> m_shorts;  // a 16-bit file's block as it is read
};

// What a damaged recording is reported with, after `frames` frames were
// read: one that breaks off, "The recording breaks off at 101.80 s of
// 253.37 s (flac decoder lost sync).", `damage` being libsndfile's reason or
// why the file could not be read on; any other, "The recording is damaged:
// <damage>." Empty when `damage` is.
std::string DamageText(int64_t frames, const AudioFormat& format, const std::string& damage,
                       bool brokeOff);

// Frames read at a time by every pass over a recording, and between progress
// reports.
inline constexpr size_t kBlockFrames = 4096;

// One channel of a block of interleaved frames, as Tavlin reads it: samples
// clamped to [-1, 1], a float file's NaN as silence; kMixedChannel averages
// the channels.
void TakeChannel(const float* frames, size_t count, int channels, int channel, float* out);

// Measures a recording block by block (the blocks a pass reads, each of
// kBlockFrames but the last): every channel's peak, the peak of their
// average, and, when `bandEnergy` is asked for, every channel's energy in the
// tape band.
class ChannelMeter {
 public:
  ChannelMeter(int channels, double rate, bool bandEnergy);
  ~ChannelMeter();
  void Add(const float* frames, size_t count);
  // The same for a mono recording's block already made clean (TakeChannel).
  void AddClean(const float* samples, size_t count);
  // The levels of every block added; `damage` is why the recording ended early.
  ChannelLevels Levels(std::string damage) const;
  // Each channel's energy in the tape band so far (a sum, not yet a mean).
  const std::array<double, kMaxChannels>& EnergySoFar() const { return m_energy; }

 private:
  class Filters;
  int m_channels;
  std::unique_ptr<Filters> m_filters;  // none without band energy
  ChannelLevels m_levels;
  std::array<double, kMaxChannels> m_energy{};
};

// One channel of a recording as a stream, from its start. Samples are clamped
// to [-1, 1]; a float file's NaN is read as silence.
class ChannelSource final : public SampleSource {
 public:
  ~ChannelSource() override;
  ChannelSource(const ChannelSource&) = delete;
  ChannelSource& operator=(const ChannelSource&) = delete;

  double SampleRate() const override { return m_rate; }
  int64_t Length() const override { return m_length; }
  size_t Read(std::span<float> out) override;

  // Why the stream ended before Length(): libsndfile's reason, or why the
  // file could not be read on; empty otherwise.
  // The channel read (the one Source chose): 0..channels - 1, or kMixedChannel.
  int Channel() const { return m_channel; }
  const std::string& Damage() const { return m_frames->Damage(); }
  bool BrokeOff() const { return m_frames->BrokeOff(); }
  bool ReadFailed() const { return m_frames->ReadFailed(); }
  // The samples read so far.
  int64_t SamplesRead() const { return m_read; }

 private:
  friend class AudioFile;
  ChannelSource(std::unique_ptr<FrameStream> frames, int channel, double rate, int64_t length);

  std::unique_ptr<FrameStream> m_frames;
  int m_channel;
  double m_rate;
  int64_t m_length;
  int64_t m_read = 0;
  std::vector<float> m_block;  // one block of interleaved frames
};

class AudioFile {
 public:
  AudioFile();
  ~AudioFile();
  AudioFile(const AudioFile&) = delete;
  AudioFile& operator=(const AudioFile&) = delete;

  // Opens a recording on disk, or the one a byte source holds (kept while
  // the AudioFile and its streams read it). Fails with the reason when the
  // recording cannot be read or cannot be used. A WAV whose header claims
  // more than the file holds (a recorder that stopped before writing the
  // sizes) opens with the samples that are there: libsndfile takes the
  // length from the file.
  Outcome Open(const std::string& path);
  Outcome Open(std::shared_ptr<ByteSource> bytes);

  const AudioFormat& Format() const { return m_format; }
  // libsndfile read the file's header (also when Open then refused it for its
  // channels, rate or length): it is a recording, whether usable or not.
  bool Recognised() const { return m_format.m_channels > 0; }
  // "FLAC, 16-bit PCM, 48000 Hz, 2 channels, 96000 frames (2.0 s)".
  std::string Describe() const;

  // Reads the whole recording once and measures every channel.
  Outcome MeasureLevels(ChannelLevels& levels, const AudioProgress& progress = {}) const;

  // The channel a choice stands for. Auto needs the levels; the others ignore them.
  Outcome PickChannel(ChannelChoice choice, const ChannelLevels& levels, int& channel) const;

  // The channels that all carry the tape, strongest first: every channel
  // whose energy in the tape band is at least kTapeChannelShare of the
  // strongest one's (a mono track read by a stereo head, a deck with two
  // heads). Auto reads them side by side where the reader can fuse them.
  std::vector<int> TapeChannels(const ChannelLevels& levels) const;

  // A stream of one channel (0..channels - 1, or kMixedChannel).
  Outcome OpenChannel(int channel, std::unique_ptr<ChannelSource>& source) const;

  // A stream of every channel's frames.
  Outcome OpenFrames(std::unique_ptr<FrameStream>& frames) const;

  // The stream of the chosen channel; Auto reads the recording once first to
  // weigh the channels.
  Outcome Source(ChannelChoice choice, std::unique_ptr<ChannelSource>& source) const;

 private:
  Outcome Check();
  Outcome OpenStream(std::unique_ptr<SoundStream>& stream) const;
  Outcome CheckUnchanged(std::unique_ptr<SoundStream>& stream) const;

  std::shared_ptr<ByteSource> m_source;
  bool m_mpeg = false;  // read through libmpg123 (MpegStream), not libsndfile
  AudioFormat m_format;
};

}  // namespace tavlin
