// The recording reader over libsndfile: the format told in words, the checks
// that refuse a recording, the measuring pass and the channel streams.

#include "audio/AudioFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include "audio/AudioText.h"
#include "audio/MpegStream.h"
#include "audio/RiffWave.h"
#include "audio/SourceIo.h"

namespace tavlin {

// An open libsndfile stream and the I/O it reads through.
class SoundStream {
 public:
  SoundStream() = default;
  ~SoundStream() {
    if (m_file != nullptr) sf_close(m_file);
  }
  SoundStream(const SoundStream&) = delete;
  SoundStream& operator=(const SoundStream&) = delete;

  std::unique_ptr<SourceIo> m_io;
  SNDFILE* m_file = nullptr;
  std::unique_ptr<MpegStream> m_mpeg;  // instead of m_file, for MPEG audio
  SF_INFO m_info{};
};

namespace {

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
  // Plain samples in a plain container are read again at little cost.
  const bool plain = encoding != std::end(kEncodings) && !encoding->m_codec;
  format.m_compressed =
      !plain || major == SF_FORMAT_FLAC || major == SF_FORMAT_OGG || major == SF_FORMAT_MPEG;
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
  Biquad() = default;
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
  double m_b0 = 0.0, m_b1 = 0.0, m_b2 = 0.0, m_a1 = 0.0, m_a2 = 0.0;
  double m_z1 = 0.0, m_z2 = 0.0;
};

// The tape band of one channel: a high-pass then a low-pass.
class TapeBandFilter {
 public:
  TapeBandFilter() = default;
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

// Four samples at a time (GCC's vector types, which every target has): the
// long recordings' hot loops, exactly as Clean and std::max work one by one.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = int32_t __attribute__((vector_size(16)));
constexpr Float4 kZero4 = {0.0f, 0.0f, 0.0f, 0.0f};
constexpr Float4 kOne4 = {1.0f, 1.0f, 1.0f, 1.0f};

Float4 Load4(const float* at) {
  Float4 v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

Float4 Clean4(Float4 v) {
  v = v == v ? v : kZero4;  // NaN fails the comparison
  v = v < -kOne4 ? -kOne4 : v;
  return kOne4 < v ? kOne4 : v;
}

// The largest magnitude of the samples made clean (or, with `clean`, clean
// already), into lane (i mod 4) of `peak`.
template <bool Clean>
void Peaks4(const float* samples, size_t count, Float4& peak) {
  for (size_t i = 0; i + 4 <= count; i += 4) {
    const Float4 sample = Clean ? Load4(samples + i) : Clean4(Load4(samples + i));
    const Float4 magnitude = reinterpret_cast<Float4>(reinterpret_cast<Int4>(sample) & 0x7FFFFFFF);
    peak = peak < magnitude ? magnitude : peak;
  }
}

bool Report(const AudioProgress& progress, int64_t done, int64_t total) {
  if (!progress) return true;
  const double fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
  return progress(std::clamp(fraction, 0.0, 1.0));
}

}  // namespace

std::optional<ChannelChoice> ParseChannelChoice(std::string_view name) {
  for (size_t i = 0; i < kChoiceNames.size(); ++i) {
    if (kChoiceNames[i] == name) return static_cast<ChannelChoice>(i);
  }
  return std::nullopt;
}

std::string_view ChannelChoiceName(ChannelChoice choice) {
  return kChoiceNames[static_cast<size_t>(choice)];
}

std::string ChannelName(int channel, int channels) {
  if (channel == kMixedChannel) return channels == 1 ? "mono" : "mixed";
  if (channels == 1) return "mono";
  if (channel < 0 || channel >= kMaxChannels) return "channel " + std::to_string(channel + 1);
  return kChannelNames[channel];
}

// --- Frames and levels -------------------------------------------------------

FrameStream::FrameStream(std::unique_ptr<SoundStream> stream) : m_stream(std::move(stream)) {
  const int subtype = m_stream->m_info.format & SF_FORMAT_SUBMASK;
  m_sixteenBit = subtype == SF_FORMAT_PCM_16;
  // libsndfile scales whole numbers into [-1, 1), and they hold no NaN.
  m_clean = m_sixteenBit || subtype == SF_FORMAT_PCM_S8 || subtype == SF_FORMAT_PCM_U8 ||
            subtype == SF_FORMAT_PCM_24 || subtype == SF_FORMAT_PCM_32;
}

FrameStream::~FrameStream() = default;

int FrameStream::Channels() const {
  return m_stream->m_info.channels;
}

size_t FrameStream::Read(float* out, size_t frames) {
  if (m_ended) return 0;
  if (MpegStream* mpeg = m_stream->m_mpeg.get()) {
    const size_t got = mpeg->Read(out, frames);
    m_damage = mpeg->Damage();
    if (got == 0) {
      m_ended = true;
      m_brokeOff = mpeg->BrokeOff();
      m_readFailed = mpeg->ReadFailed();
    }
    return got;
  }
  sf_count_t got = 0;
  if (m_sixteenBit) {
    // Read as whole numbers and scaled here, as libsndfile scales them (by
    // 1/32768, which is exact), in a loop that vectorises.
    const size_t samples = frames * static_cast<size_t>(Channels());
    if (m_shorts.size() < samples) m_shorts.resize(samples);
    got = sf_readf_short(m_stream->m_file, m_shorts.data(), static_cast<sf_count_t>(frames));
    const size_t read = got > 0 ? static_cast<size_t>(got) * static_cast<size_t>(Channels()) : 0;
    constexpr float kScale = 1.0f / 32768.0f;
    for (size_t i = 0; i < read; ++i) out[i] = static_cast<float>(m_shorts[i]) * kScale;
  } else {
    got = sf_readf_float(m_stream->m_file, out, static_cast<sf_count_t>(frames));
  }
  if (!m_stream->m_io->Error().empty()) {
    m_ended = true;
    m_readFailed = true;
    m_brokeOff = true;
    m_damage = m_stream->m_io->Error();
    return 0;
  }
  if (got > 0) return static_cast<size_t>(got);
  m_ended = true;
  if (sf_error(m_stream->m_file) != SF_ERR_NO_ERROR) {
    m_damage = Reason(sf_strerror(m_stream->m_file));
    m_brokeOff = true;
  }
  return 0;
}

void TakeChannel(const float* frames, size_t count, int channels, int channel, float* out) {
  const float* frame = frames;
  if (channel == kMixedChannel) {
    const float share = 1.0f / static_cast<float>(channels);
    for (size_t f = 0; f < count; ++f, frame += channels) {
      float sum = 0.0f;
      for (int c = 0; c < channels; ++c) sum += Clean(frame[c]);
      out[f] = sum * share;
    }
  } else if (channels == 1) {
    size_t f = 0;
    for (; f + 4 <= count; f += 4) {
      const Float4 clean = Clean4(Load4(frames + f));
      std::memcpy(out + f, &clean, sizeof clean);
    }
    for (; f < count; ++f) out[f] = Clean(frames[f]);
  } else {
    for (size_t f = 0; f < count; ++f, frame += channels) out[f] = Clean(frame[channel]);
  }
}

class ChannelMeter::Filters {
 public:
  Filters(int channels, double rate)
      : m_filters(static_cast<size_t>(channels), TapeBandFilter(rate)) {}
  std::vector<TapeBandFilter> m_filters;
};

ChannelMeter::ChannelMeter(int channels, double rate, bool bandEnergy) : m_channels(channels) {
  if (bandEnergy) m_filters = std::make_unique<Filters>(channels, rate);
}

ChannelMeter::~ChannelMeter() = default;

namespace {

// A block of frames measured with the meter's state held in locals, so that
// it stays in registers. `Channels` is the channel count when it is known at
// compile time (0: `channels`). Each channel's filters and energy run in the
// order of its samples, as a sum in double must; the peaks are maxima, which
// come out the same in any order.
template <int Channels, bool Filtered>
void MeasureBlock(const float* frames, size_t count, int channels, TapeBandFilter* filters,
                  ChannelLevels& levels, std::array<double, kMaxChannels>& energySum) {
  const int n = Channels > 0 ? Channels : channels;
  std::array<float, kMaxChannels> peak = levels.m_peak;
  std::array<double, kMaxChannels> energy = energySum;
  std::array<TapeBandFilter, Filtered ? (Channels > 0 ? Channels : kMaxChannels) : 1> local;
  if constexpr (Filtered) {
    for (int c = 0; c < n; ++c) local[c] = filters[c];
  }
  float mixedPeak = levels.m_mixedPeak;
  const float share = 1.0f / static_cast<float>(n);
  const float* frame = frames;
  if constexpr (!Filtered && (Channels == 1 || Channels == 2)) {
    // Four samples at a time hold whole frames: lane i is channel i mod n.
    const size_t whole = count * n / 4 * 4;
    Float4 lanes = kZero4;
    Peaks4<false>(frames, whole, lanes);
    for (int lane = 0; lane < 4; ++lane) peak[lane % n] = std::max(peak[lane % n], lanes[lane]);
    for (size_t i = whole; i < count * n; ++i) {
      peak[i % n] = std::max(peak[i % n], std::abs(Clean(frames[i])));
    }
    if (n > 1) {
      for (size_t f = 0; f < count; ++f, frame += n) {
        float sum = 0.0f;
        for (int c = 0; c < n; ++c) sum += Clean(frame[c]);
        mixedPeak = std::max(mixedPeak, std::abs(sum * share));
      }
    }
    count = 0;  // measured
  }
  for (size_t f = 0; f < count; ++f, frame += n) {
    float sum = 0.0f;
    for (int c = 0; c < n; ++c) {
      const float x = Clean(frame[c]);
      peak[c] = std::max(peak[c], std::abs(x));
      if constexpr (Filtered) {
        const double y = local[c].Step(x);
        energy[c] += y * y;
      }
      sum += x;
    }
    // One channel is its own average.
    if (n > 1) mixedPeak = std::max(mixedPeak, std::abs(sum * share));
  }
  if (n == 1) mixedPeak = peak[0];
  if constexpr (Filtered) {
    for (int c = 0; c < n; ++c) {
      local[c].Settle();
      filters[c] = local[c];
    }
  }
  levels.m_peak = peak;
  levels.m_mixedPeak = mixedPeak;
  energySum = energy;
}

}  // namespace

void ChannelMeter::Add(const float* frames, size_t count) {
  TapeBandFilter* filters = m_filters ? m_filters->m_filters.data() : nullptr;
  if (filters != nullptr) {
    if (m_channels == 2) {
      MeasureBlock<2, true>(frames, count, 2, filters, m_levels, m_energy);
    } else {
      MeasureBlock<0, true>(frames, count, m_channels, filters, m_levels, m_energy);
    }
  } else if (m_channels == 1) {
    MeasureBlock<1, false>(frames, count, 1, filters, m_levels, m_energy);
  } else if (m_channels == 2) {
    MeasureBlock<2, false>(frames, count, 2, filters, m_levels, m_energy);
  } else {
    MeasureBlock<0, false>(frames, count, m_channels, filters, m_levels, m_energy);
  }
  m_levels.m_frames += static_cast<int64_t>(count);
}

void ChannelMeter::AddClean(const float* samples, size_t count) {
  if (m_channels != 1 || m_filters) {
    Add(samples, count);  // clean samples measure as they are
    return;
  }
  const size_t whole = count / 4 * 4;
  Float4 lanes = kZero4;
  Peaks4<true>(samples, whole, lanes);
  float peak = m_levels.m_peak[0];
  for (int lane = 0; lane < 4; ++lane) peak = std::max(peak, lanes[lane]);
  for (size_t i = whole; i < count; ++i) peak = std::max(peak, std::abs(samples[i]));
  m_levels.m_peak[0] = peak;
  m_levels.m_mixedPeak = peak;
  m_levels.m_frames += static_cast<int64_t>(count);
}

ChannelLevels ChannelMeter::Levels(std::string damage) const {
  ChannelLevels levels = m_levels;
  levels.m_damage = std::move(damage);
  if (m_filters && levels.m_frames > 0) {
    for (int c = 0; c < m_channels; ++c) {
      levels.m_bandEnergy[c] = m_energy[c] / static_cast<double>(levels.m_frames);
    }
  }
  return levels;
}

std::string DamageText(int64_t frames, const AudioFormat& format, const std::string& damage,
                       bool brokeOff) {
  if (damage.empty()) return {};
  if (!brokeOff) return "The recording is damaged: " + damage + ".";
  const double rate = format.m_rate > 0 ? format.m_rate : 1.0;
  return "The recording breaks off at " + FixedText(static_cast<double>(frames) / rate, 2) +
         " s of " + FixedText(format.Seconds(), 2) + " s (" + damage + ").";
}

// --- ChannelSource ---------------------------------------------------------

ChannelSource::ChannelSource(std::unique_ptr<FrameStream> frames, int channel, double rate,
                             int64_t length)
    : m_frames(std::move(frames)), m_channel(channel), m_rate(rate), m_length(length) {
  m_block.resize(kBlockFrames * static_cast<size_t>(m_frames->Channels()));
}

ChannelSource::~ChannelSource() = default;

size_t ChannelSource::Read(std::span<float> out) {
  const int channels = m_frames->Channels();
  size_t done = 0;
  while (done < out.size()) {
    const size_t want = std::min(kBlockFrames, out.size() - done);
    const size_t got = m_frames->Read(m_block.data(), want);
    if (got == 0) break;
    TakeChannel(m_block.data(), got, channels, m_channel, out.data() + done);
    done += got;
  }
  m_read += static_cast<int64_t>(done);
  return done;
}

// --- AudioFile -------------------------------------------------------------

AudioFile::AudioFile() = default;
AudioFile::~AudioFile() = default;

Outcome AudioFile::Open(const std::string& path) {
  m_source.reset();
  m_format = AudioFormat{};
  std::unique_ptr<FileByteSource> file;
  if (Outcome opened = FileByteSource::Open(path, file); !opened) {
    return Outcome::Fail("The recording cannot be read: " + opened.Message() + ".");
  }
  return Open(std::move(file));
}

Outcome AudioFile::Open(std::shared_ptr<ByteSource> bytes) {
  m_source = std::move(bytes);
  const Outcome checked = Check();
  if (checked || Recognised()) return checked;
  // A WAV whose chunks libsndfile does not walk (an odd-sized chunk without
  // its pad byte, "fmt " after "data", two "data" chunks) is read as the
  // chunk walk of Open reads it: what one command reads, all read.
  std::shared_ptr<ByteSource> plain = PlainWavView(m_source, ReadWavFormat(*m_source));
  if (plain == nullptr) return checked;
  std::shared_ptr<ByteSource> original = std::exchange(m_source, std::move(plain));
  const Outcome viewed = Check();
  if (viewed || Recognised()) return viewed;
  m_source = std::move(original);
  m_format = AudioFormat{};
  return checked;
}

Outcome AudioFile::Check() {
  m_format = AudioFormat{};
  // MPEG audio is read through libmpg123 itself, which then says nothing on
  // standard error (libsndfile would let it).
  m_mpeg = MpegStream::LooksLikeMpeg(*m_source);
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
  if (m_source == nullptr) return Outcome::Fail("No recording is open.");
  if (m_mpeg) {
    if (Outcome opened = MpegStream::Open(m_source, stream->m_mpeg); !opened) {
      stream.reset();
      return opened;
    }
    const MpegStream& mpeg = *stream->m_mpeg;
    constexpr int kLayers[] = {SF_FORMAT_MPEG_LAYER_I, SF_FORMAT_MPEG_LAYER_II,
                               SF_FORMAT_MPEG_LAYER_III};
    stream->m_info.format =
        SF_FORMAT_MPEG | (mpeg.Layer() >= 1 && mpeg.Layer() <= 3 ? kLayers[mpeg.Layer() - 1] : 0);
    stream->m_info.samplerate = mpeg.Rate();
    stream->m_info.channels = mpeg.Channels();
    stream->m_info.frames = mpeg.Frames();
    return CheckUnchanged(stream);
  }
  stream->m_io = std::make_unique<SourceIo>(m_source);
  stream->m_file = stream->m_io->Open(stream->m_info);
  if (stream->m_file == nullptr) {
    // A read that failed says so; otherwise libsndfile says what it found.
    const std::string reason =
        !stream->m_io->Error().empty() ? stream->m_io->Error() : Reason(sf_strerror(nullptr));
    stream.reset();
    return Outcome::Fail("The recording cannot be read: " + reason + ".");
  }
  return CheckUnchanged(stream);
}

Outcome AudioFile::CheckUnchanged(std::unique_ptr<SoundStream>& stream) const {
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
  std::unique_ptr<FrameStream> frames;
  if (Outcome opened = OpenFrames(frames); !opened) return opened;
  ChannelMeter meter(m_format.m_channels, static_cast<double>(m_format.m_rate), true);
  std::vector<float> block(kBlockFrames * static_cast<size_t>(m_format.m_channels));
  int64_t read = 0;
  while (const size_t got = frames->Read(block.data(), kBlockFrames)) {
    meter.Add(block.data(), got);
    read += static_cast<int64_t>(got);
    if (!Report(progress, read, m_format.m_frames)) {
      return Outcome::Fail(std::string(kCancelledMessage));
    }
  }
  levels = meter.Levels(frames->Damage());
  levels.m_brokeOff = frames->BrokeOff();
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

std::vector<int> AudioFile::TapeChannels(const ChannelLevels& levels) const {
  std::vector<int> channels;
  for (int c = 0; c < m_format.m_channels && c < kMaxChannels; ++c) channels.push_back(c);
  // The first channel wins a tie, as Auto's pick does.
  std::stable_sort(channels.begin(), channels.end(), [&](int a, int b) {
    return levels.m_bandEnergy[static_cast<size_t>(a)] >
           levels.m_bandEnergy[static_cast<size_t>(b)];
  });
  if (channels.empty()) return channels;
  const double strongest = levels.m_bandEnergy[static_cast<size_t>(channels.front())];
  std::erase_if(channels, [&](int c) {
    return !(levels.m_bandEnergy[static_cast<size_t>(c)] >= kTapeChannelShare * strongest);
  });
  if (channels.empty()) channels.push_back(0);
  return channels;
}

Outcome AudioFile::OpenChannel(int channel, std::unique_ptr<ChannelSource>& source) const {
  if (channel != kMixedChannel && (channel < 0 || channel >= m_format.m_channels)) {
    return Outcome::Fail("The recording has no channel " + std::to_string(channel + 1) + ".");
  }
  std::unique_ptr<FrameStream> frames;
  if (Outcome opened = OpenFrames(frames); !opened) return opened;
  source.reset(new ChannelSource(std::move(frames), channel, m_format.m_rate, m_format.m_frames));
  return Outcome::Ok();
}

Outcome AudioFile::OpenFrames(std::unique_ptr<FrameStream>& frames) const {
  std::unique_ptr<SoundStream> stream;
  if (Outcome opened = OpenStream(stream); !opened) return opened;
  frames.reset(new FrameStream(std::move(stream)));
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
