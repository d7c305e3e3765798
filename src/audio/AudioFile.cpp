// The recording reader over libsndfile: the format told in words, the checks
// that refuse a recording, the measuring pass and the channel streams.

#include "audio/AudioFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio/AudioText.h"
#include "audio/MemoryIo.h"

namespace tavlin {

// An open libsndfile stream and, for a recording in memory, the I/O it reads through.
class SoundStream {
 public:
  SoundStream() = default;
  ~SoundStream() {
    if (m_file != nullptr) sf_close(m_file);
  }
  SoundStream(const SoundStream&) = delete;
  SoundStream& operator=(const SoundStream&) = delete;

  std::unique_ptr<MemoryIo> m_io;
  SNDFILE* m_file = nullptr;
  SF_INFO m_info{};
};

namespace {

// Frames read from libsndfile at a time, and between progress reports.
constexpr sf_count_t kBlockFrames = 4096;

constexpr std::array<std::string_view, 4> kChoiceNames = {"auto", "left", "right", "mix"};

constexpr std::array<const char*, kMaxChannels> kChannelNames = {
    "left", "right", "third", "fourth", "fifth", "sixth", "seventh", "eighth"};

// Containers by libsndfile's major format; others take libsndfile's own name.
struct Container {
  int m_major;
  const char* m_name;
};
constexpr Container kContainers[] = {
    {SF_FORMAT_WAV, "WAV"},   {SF_FORMAT_WAVEX, "WAV"}, {SF_FORMAT_RF64, "RF64"},
    {SF_FORMAT_W64, "W64"},   {SF_FORMAT_AIFF, "AIFF"}, {SF_FORMAT_CAF, "CAF"},
    {SF_FORMAT_FLAC, "FLAC"}, {SF_FORMAT_OGG, "Ogg"},   {SF_FORMAT_MPEG, "MPEG"},
    {SF_FORMAT_AU, "AU"},
};

// Encodings by libsndfile's subtype. A codec is named after the container in
// the log ("Ogg Vorbis"); plain PCM and float are not ("WAV"). MPEG streams
// go by their usual name.
struct Encoding {
  int m_subtype;
  int m_bits;
  bool m_float;
  bool m_codec;
  const char* m_name;
  const char* m_fileName = nullptr;  // the name of the whole file, when it has one
};
constexpr Encoding kEncodings[] = {
    {SF_FORMAT_PCM_S8, 8, false, false, "8-bit PCM"},
    {SF_FORMAT_PCM_U8, 8, false, false, "8-bit PCM"},
    {SF_FORMAT_PCM_16, 16, false, false, "16-bit PCM"},
    {SF_FORMAT_PCM_24, 24, false, false, "24-bit PCM"},
    {SF_FORMAT_PCM_32, 32, false, false, "32-bit PCM"},
    {SF_FORMAT_FLOAT, 32, true, false, "32-bit float"},
    {SF_FORMAT_DOUBLE, 64, true, false, "64-bit float"},
    {SF_FORMAT_ULAW, 8, false, true, "u-law"},
    {SF_FORMAT_ALAW, 8, false, true, "A-law"},
    {SF_FORMAT_ALAC_16, 16, false, true, "ALAC"},
    {SF_FORMAT_ALAC_20, 20, false, true, "ALAC"},
    {SF_FORMAT_ALAC_24, 24, false, true, "ALAC"},
    {SF_FORMAT_ALAC_32, 32, false, true, "ALAC"},
    {SF_FORMAT_VORBIS, 0, false, true, "Vorbis"},
    {SF_FORMAT_OPUS, 0, false, true, "Opus"},
    {SF_FORMAT_MPEG_LAYER_I, 0, false, true, "MPEG layer I", "MP1"},
    {SF_FORMAT_MPEG_LAYER_II, 0, false, true, "MPEG layer II", "MP2"},
    {SF_FORMAT_MPEG_LAYER_III, 0, false, true, "MPEG layer III", "MP3"},
};

std::string LibraryFormatName(int format) {
  SF_FORMAT_INFO info{};
  info.format = format;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof(info)) != 0 || info.name == nullptr) {
    return "format " + std::to_string(format);
  }
  return info.name;
}

AudioFormat DescribeInfo(const SF_INFO& info) {
  AudioFormat format;
  const int major = info.format & SF_FORMAT_TYPEMASK;
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  const auto container = std::find_if(std::begin(kContainers), std::end(kContainers),
                                      [major](const Container& c) { return c.m_major == major; });
  format.m_container =
      container != std::end(kContainers) ? container->m_name : LibraryFormatName(major);
  const auto encoding =
      std::find_if(std::begin(kEncodings), std::end(kEncodings),
                   [subtype](const Encoding& e) { return e.m_subtype == subtype; });
  if (encoding != std::end(kEncodings)) {
    format.m_encoding = encoding->m_name;
    format.m_bits = encoding->m_bits;
    format.m_float = encoding->m_float;
    if (encoding->m_fileName != nullptr) {
      format.m_name = encoding->m_fileName;
    } else if (encoding->m_codec) {
      format.m_name = format.m_container + " " + encoding->m_name;
    } else {
      format.m_name = format.m_container;
    }
  } else {
    format.m_encoding = LibraryFormatName(subtype);
    format.m_name = format.m_container + " " + format.m_encoding;
  }
  format.m_rate = info.samplerate;
  format.m_channels = info.channels;
  format.m_frames = info.frames;
  return format;
}

// libsndfile's message without its "Error : " and final stop, to be quoted.
std::string Reason(const char* text) {
  std::string reason = text != nullptr ? text : "unknown error";
  constexpr std::string_view kPrefix = "Error : ";
  if (reason.starts_with(kPrefix)) reason.erase(0, kPrefix.size());
  for (size_t at = reason.find(" : "); at != std::string::npos; at = reason.find(" : ")) {
    reason.replace(at, 3, ": ");
  }
  while (!reason.empty() && (reason.back() == '.' || reason.back() == '\n')) reason.pop_back();
  return reason;
}

// A second-order section (the audio cookbook's low- and high-pass, Butterworth Q).
class Biquad {
 public:
  enum class Kind { LowPass, HighPass };
  Biquad(Kind kind, double cornerHz, double rate) {
    const double w0 = 2.0 * std::numbers::pi * cornerHz / rate;
    const double cosW0 = std::cos(w0);
    constexpr double kButterworthQ = std::numbers::sqrt2 / 2.0;
    const double alpha = std::sin(w0) / (2.0 * kButterworthQ);
    const double a0 = 1.0 + alpha;
    const double edge = kind == Kind::LowPass ? (1.0 - cosW0) / 2.0 : (1.0 + cosW0) / 2.0;
    m_b0 = edge / a0;
    m_b1 = (kind == Kind::LowPass ? 2.0 : -2.0) * edge / a0;
    m_b2 = edge / a0;
    m_a1 = -2.0 * cosW0 / a0;
    m_a2 = (1.0 - alpha) / a0;
  }
  double Step(double x) {
    const double y = m_b0 * x + m_z1;
    m_z1 = m_b1 * x - m_a1 * y + m_z2;
    m_z2 = m_b2 * x - m_a2 * y;
    return y;
  }
  // A silent stretch lets the state decay towards the slow subnormal range;
  // it is cut to zero well before (called once a block).
  void Settle() {
    constexpr double kTiny = 1e-20;
    if (std::abs(m_z1) < kTiny && std::abs(m_z2) < kTiny) m_z1 = m_z2 = 0.0;
  }

 private:
  double m_b0, m_b1, m_b2, m_a1, m_a2;
  double m_z1 = 0.0, m_z2 = 0.0;
};

// The tape band of one channel: a high-pass then a low-pass.
class TapeBandFilter {
 public:
  explicit TapeBandFilter(double rate)
      : m_high(Biquad::Kind::HighPass, kTapeBandLowHz, rate),
        m_low(Biquad::Kind::LowPass, kTapeBandHighHz, rate) {}
  double Step(double x) { return m_low.Step(m_high.Step(x)); }
  void Settle() {
    m_high.Settle();
    m_low.Settle();
  }

 private:
  Biquad m_high;
  Biquad m_low;
};

// A sample as the rest of Tavlin sees it: in [-1, 1], a float file's NaN as silence.
float Clean(float x) {
  return std::isnan(x) ? 0.0f : std::clamp(x, -1.0f, 1.0f);
}

bool Report(const AudioProgress& progress, int64_t done, int64_t total) {
  if (!progress) return true;
  const double fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
  return progress(std::clamp(fraction, 0.0, 1.0));
}

}  // namespace

std::string_view ChannelChoiceName(ChannelChoice choice) {
  return kChoiceNames[static_cast<size_t>(choice)];
}

std::optional<ChannelChoice> ParseChannelChoice(std::string_view name) {
  for (size_t i = 0; i < kChoiceNames.size(); ++i) {
    if (kChoiceNames[i] == name) return static_cast<ChannelChoice>(i);
  }
  return std::nullopt;
}

std::string ChannelName(int channel, int channels) {
  if (channel == kMixedChannel) return channels == 1 ? "mono" : "mixed";
  if (channels == 1) return "mono";
  if (channel < 0 || channel >= kMaxChannels) return "channel " + std::to_string(channel + 1);
  return kChannelNames[channel];
}

// --- ChannelSource ---------------------------------------------------------

ChannelSource::ChannelSource(std::unique_ptr<SoundStream> stream, int channel)
    : m_stream(std::move(stream)), m_channel(channel) {
  m_frames.resize(static_cast<size_t>(kBlockFrames * m_stream->m_info.channels));
}

ChannelSource::~ChannelSource() = default;

double ChannelSource::SampleRate() const {
  return m_stream->m_info.samplerate;
}

int64_t ChannelSource::Length() const {
  return m_stream->m_info.frames;
}

size_t ChannelSource::Read(std::span<float> out) {
  const int channels = m_stream->m_info.channels;
  size_t done = 0;
  while (done < out.size() && !m_ended) {
    const sf_count_t want =
        std::min<sf_count_t>(kBlockFrames, static_cast<sf_count_t>(out.size() - done));
    const sf_count_t got = sf_readf_float(m_stream->m_file, m_frames.data(), want);
    if (got <= 0) {
      m_ended = true;
      if (sf_error(m_stream->m_file) != SF_ERR_NO_ERROR) {
        m_damage = Reason(sf_strerror(m_stream->m_file));
      }
      break;
    }
    const float* frame = m_frames.data();
    float* to = out.data() + done;
    if (m_channel == kMixedChannel) {
      const float share = 1.0f / static_cast<float>(channels);
      for (sf_count_t f = 0; f < got; ++f, frame += channels) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c) sum += Clean(frame[c]);
        to[f] = sum * share;
      }
    } else {
      for (sf_count_t f = 0; f < got; ++f, frame += channels) to[f] = Clean(frame[m_channel]);
    }
    done += static_cast<size_t>(got);
  }
  return done;
}

// --- AudioFile -------------------------------------------------------------

AudioFile::AudioFile() = default;
AudioFile::~AudioFile() = default;

Outcome AudioFile::Open(const std::string& path) {
  m_path = path;
  m_bytes = {};
  m_inMemory = false;
  return Check();
}

Outcome AudioFile::OpenMemory(std::span<const uint8_t> bytes) {
  m_path.clear();
  m_bytes = bytes;
  m_inMemory = true;
  return Check();
}

Outcome AudioFile::Check() {
  m_format = AudioFormat{};
  std::unique_ptr<SoundStream> stream;
  if (Outcome opened = OpenStream(stream); !opened) return opened;
  m_format = DescribeInfo(stream->m_info);
  if (m_format.m_channels > kMaxChannels) {
    return Outcome::Fail("The recording has " + std::to_string(m_format.m_channels) +
                         " channels; Tavlin reads at most " + std::to_string(kMaxChannels) + ".");
  }
  if (m_format.m_rate < kMinSampleRate || m_format.m_rate > kMaxSampleRate) {
    return Outcome::Fail("The recording's sample rate is " + std::to_string(m_format.m_rate) +
                         " Hz; Tavlin reads " + std::to_string(kMinSampleRate) + " to " +
                         std::to_string(kMaxSampleRate) + " Hz.");
  }
  if (m_format.m_frames <= 0) return Outcome::Fail(std::string(kNoSamplesMessage));
  return Outcome::Ok();
}

Outcome AudioFile::OpenStream(std::unique_ptr<SoundStream>& stream) const {
  stream = std::make_unique<SoundStream>();
  if (m_inMemory) {
    stream->m_io = std::make_unique<MemoryIo>(m_bytes);
    stream->m_file = stream->m_io->Open(SFM_READ, stream->m_info);
  } else {
    stream->m_file = sf_open(m_path.c_str(), SFM_READ, &stream->m_info);
  }
  if (stream->m_file == nullptr) {
    const std::string reason = Reason(sf_strerror(nullptr));
    stream.reset();
    return Outcome::Fail("The recording cannot be read: " + reason + ".");
  }
  if (m_format.m_channels != 0 && (stream->m_info.channels != m_format.m_channels ||
                                   stream->m_info.samplerate != m_format.m_rate)) {
    stream.reset();
    return Outcome::Fail("The recording has changed since it was opened.");
  }
  return Outcome::Ok();
}

std::string AudioFile::Describe() const {
  const AudioFormat& f = m_format;
  return f.m_name + ", " + f.m_encoding + ", " + std::to_string(f.m_rate) + " Hz, " +
         std::to_string(f.m_channels) + (f.m_channels == 1 ? " channel, " : " channels, ") +
         std::to_string(f.m_frames) + " frames (" + FixedText(f.Seconds(), 1) + " s)";
}

Outcome AudioFile::MeasureLevels(ChannelLevels& levels, const AudioProgress& progress) const {
  levels = ChannelLevels{};
  std::unique_ptr<SoundStream> stream;
  if (Outcome opened = OpenStream(stream); !opened) return opened;
  const int channels = m_format.m_channels;
  std::vector<TapeBandFilter> filters(static_cast<size_t>(channels),
                                      TapeBandFilter(static_cast<double>(m_format.m_rate)));
  std::vector<float> block(static_cast<size_t>(kBlockFrames * channels));
  std::array<double, kMaxChannels> energy{};
  const float share = 1.0f / static_cast<float>(channels);
  while (true) {
    const sf_count_t got = sf_readf_float(stream->m_file, block.data(), kBlockFrames);
    if (got <= 0) break;
    const float* frame = block.data();
    for (sf_count_t f = 0; f < got; ++f, frame += channels) {
      float sum = 0.0f;
      for (int c = 0; c < channels; ++c) {
        const float x = Clean(frame[c]);
        levels.m_peak[c] = std::max(levels.m_peak[c], std::abs(x));
        const double y = filters[c].Step(x);
        energy[c] += y * y;
        sum += x;
      }
      levels.m_mixedPeak = std::max(levels.m_mixedPeak, std::abs(sum * share));
    }
    for (TapeBandFilter& filter : filters) filter.Settle();
    levels.m_frames += got;
    if (!Report(progress, levels.m_frames, m_format.m_frames)) {
      return Outcome::Fail(std::string(kCancelledMessage));
    }
  }
  if (sf_error(stream->m_file) != SF_ERR_NO_ERROR) {
    levels.m_damage = Reason(sf_strerror(stream->m_file));
  }
  if (levels.m_frames > 0) {
    for (int c = 0; c < channels; ++c) {
      levels.m_bandEnergy[c] = energy[c] / static_cast<double>(levels.m_frames);
    }
  }
  return Outcome::Ok();
}

Outcome AudioFile::PickChannel(ChannelChoice choice, const ChannelLevels& levels,
                               int& channel) const {
  const int channels = m_format.m_channels;
  switch (choice) {
    case ChannelChoice::Left:
      channel = 0;
      return Outcome::Ok();
    case ChannelChoice::Right:
      if (channels < 2) {
        return Outcome::Fail("The recording has one channel; there is no right channel.");
      }
      channel = 1;
      return Outcome::Ok();
    case ChannelChoice::Mix:
      channel = channels == 1 ? 0 : kMixedChannel;
      return Outcome::Ok();
    case ChannelChoice::Auto:
      // The first channel wins a tie, so a recording with the same signal on
      // both sides reads its left one.
      channel = 0;
      for (int c = 1; c < channels; ++c) {
        if (levels.m_bandEnergy[c] > levels.m_bandEnergy[channel]) channel = c;
      }
      return Outcome::Ok();
  }
  return Outcome::Fail("Unknown channel choice.");
}

Outcome AudioFile::OpenChannel(int channel, std::unique_ptr<ChannelSource>& source) const {
  if (channel != kMixedChannel && (channel < 0 || channel >= m_format.m_channels)) {
    return Outcome::Fail("The recording has no channel " + std::to_string(channel + 1) + ".");
  }
  std::unique_ptr<SoundStream> stream;
  if (Outcome opened = OpenStream(stream); !opened) return opened;
  source.reset(new ChannelSource(std::move(stream), channel));
  return Outcome::Ok();
}

Outcome AudioFile::Source(ChannelChoice choice, std::unique_ptr<ChannelSource>& source) const {
  ChannelLevels levels;
  if (choice == ChannelChoice::Auto && m_format.m_channels > 1) {
    if (Outcome measured = MeasureLevels(levels); !measured) return measured;
  }
  int channel = 0;
  if (Outcome picked = PickChannel(choice, levels, channel); !picked) return picked;
  return OpenChannel(channel, source);
}

}  // namespace tavlin
