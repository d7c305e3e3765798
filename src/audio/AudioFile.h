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

// "auto", "left", "right", "mix": the names the faces offer.
std::string_view ChannelChoiceName(ChannelChoice choice);
std::optional<ChannelChoice> ParseChannelChoice(std::string_view name);

// How a channel is named in the log: "left", "right", "third" to "eighth",
// "mono" for the one channel of a mono recording, "mixed" for kMixedChannel.
std::string ChannelName(int channel, int channels);

// The recording as it is on disk.
struct AudioFormat {
  std::string m_container;  // "WAV", "AIFF", "FLAC", "Ogg", "MPEG", ...
  std::string m_encoding;   // "16-bit PCM", "32-bit float", "Vorbis", "MPEG layer III", ...
  std::string m_name;       // the two in short, for the log: "WAV", "FLAC", "Ogg Vorbis", "MP3"
  int m_bits = 0;           // bits a sample; 0 for codecs that have none (Vorbis, Opus, MPEG)
  bool m_float = false;     // samples are floating point
  int m_rate = 0;           // samples per second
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

  float Peak(int channel) const { return channel == kMixedChannel ? m_mixedPeak : m_peak[channel]; }
};

// One channel of a recording as a stream, from its start. Samples are clamped
// to [-1, 1]; a float file's NaN is read as silence.
class ChannelSource final : public SampleSource {
 public:
  ~ChannelSource() override;
  ChannelSource(const ChannelSource&) = delete;
  ChannelSource& operator=(const ChannelSource&) = delete;

  double SampleRate() const override;
  int64_t Length() const override;
  size_t Read(std::span<float> out) override;

  // The channel read: 0..channels - 1, or kMixedChannel.
  int Channel() const { return m_channel; }
  // Why the stream ended before Length(): libsndfile's reason, or empty.
  const std::string& Damage() const { return m_damage; }

 private:
  friend class AudioFile;
  ChannelSource(std::unique_ptr<SoundStream> stream, int channel);

  std::unique_ptr<SoundStream> m_stream;
  int m_channel;
  std::vector<float> m_frames;  // one block of interleaved frames
  std::string m_damage;
  bool m_ended = false;
};

class AudioFile {
 public:
  AudioFile();
  ~AudioFile();
  AudioFile(const AudioFile&) = delete;
  AudioFile& operator=(const AudioFile&) = delete;

  // Opens a recording on disk, or one in memory (`bytes` must outlive the
  // AudioFile and its sources). Fails with the reason when the recording
  // cannot be read or cannot be used. A WAV whose header claims more than the
  // file holds (a recorder that stopped before writing the sizes) opens with
  // the samples that are there: libsndfile takes the length from the file.
  Outcome Open(const std::string& path);
  Outcome OpenMemory(std::span<const uint8_t> bytes);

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

  // A stream of one channel (0..channels - 1, or kMixedChannel).
  Outcome OpenChannel(int channel, std::unique_ptr<ChannelSource>& source) const;

  // The stream of the chosen channel; Auto reads the recording once first to
  // weigh the channels.
  Outcome Source(ChannelChoice choice, std::unique_ptr<ChannelSource>& source) const;

 private:
  Outcome Check();
  Outcome OpenStream(std::unique_ptr<SoundStream>& stream) const;

  std::string m_path;
  std::span<const uint8_t> m_bytes;
  bool m_inMemory = false;
  AudioFormat m_format;
};

}  // namespace tavlin
