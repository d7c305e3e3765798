// The second pass of the tape image: the chosen channel through libsoxr into
// 8-bit bytes, and the words the log shows about it.

#include "audio/TapeImage.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <span>

#include "audio/AudioText.h"

namespace tavlin {

namespace {

constexpr size_t kBlockSamples = 4096;
// The largest data chunk whose size still fits the 32-bit RIFF size field.
constexpr int64_t kMaxImageSamples = 0xFFFFFFFFLL - (kWavHeaderBytes - 8);

double DbToAmplitude(double db) {
  return std::pow(10.0, db / 20.0);
}

uint8_t ToByte(float x) {
  if (std::isnan(x)) return kPcm8Centre;
  const float level = std::round(kPcm8Centre + kPcm8Centre * x);
  return static_cast<uint8_t>(std::clamp(level, 0.0f, 255.0f));
}

// Appends mapped samples to the image, never past its announced length, so
// that the image is exactly as long as TapeImageSamples says.
class ImageWriter {
 public:
  ImageWriter(std::vector<uint8_t>& bytes, int64_t samples) : m_bytes(bytes) {
    m_end = static_cast<size_t>(kWavHeaderBytes + samples);
    m_bytes.reserve(m_end);
    m_bytes.assign(kWavHeaderBytes, 0);
  }
  void Append(std::span<const float> samples) {
    const size_t room = m_end - m_bytes.size();
    for (float x : samples.first(std::min(room, samples.size()))) m_bytes.push_back(ToByte(x));
  }
  // Pads a short end with the centre line, then writes the header.
  void Finish(int rate) {
    m_bytes.resize(m_end, kPcm8Centre);
    const auto header = Pcm8MonoWavHeader(static_cast<uint32_t>(rate),
                                          static_cast<uint32_t>(m_end - kWavHeaderBytes));
    std::copy(header.begin(), header.end(), m_bytes.begin());
  }

 private:
  std::vector<uint8_t>& m_bytes;
  size_t m_end = 0;
};

// libsoxr at high quality, one channel of floats, fed a block at a time.
class Resampler {
 public:
  ~Resampler() {
    if (m_soxr != nullptr) soxr_delete(m_soxr);
  }
  Outcome Create(double from, double to) {
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    m_soxr = soxr_create(from, to, 1, &error, &io, &quality, &runtime);
    if (error != nullptr) {
      return Outcome::Fail(std::string("The resampler cannot be set up: ") + error + ".");
    }
    m_out.resize(static_cast<size_t>(std::ceil(kBlockSamples * to / from)) + kBlockSamples);
    return Outcome::Ok();
  }
  // Resamples `in`; an empty span drains what is left at the end.
  Outcome Process(std::span<const float> in, ImageWriter& writer) {
    const bool draining = in.empty();
    size_t offset = 0;
    while (true) {
      size_t used = 0;
      size_t made = 0;
      const soxr_error_t error =
          soxr_process(m_soxr, draining ? nullptr : in.data() + offset, in.size() - offset, &used,
                       m_out.data(), m_out.size(), &made);
      if (error != nullptr) return Outcome::Fail(std::string("Resampling failed: ") + error + ".");
      writer.Append(std::span<const float>(m_out).first(made));
      offset += used;
      if (draining ? made == 0 : offset >= in.size() || (used == 0 && made == 0)) break;
    }
    return Outcome::Ok();
  }

 private:
  soxr_t m_soxr = nullptr;
  std::vector<float> m_out;
};

std::string Description(const AudioFormat& format, int channel, double gainDb) {
  std::string sample;
  if (format.m_bits > 0) {
    sample = std::to_string(format.m_bits) + (format.m_float ? "-bit float " : "-bit ");
  }
  std::string text = "Converted from " + sample + std::to_string(format.m_rate) + " Hz " +
                     std::to_string(format.m_channels) + " channel(s), " + format.m_name + ": " +
                     ChannelName(channel, format.m_channels) + " channel";
  if (gainDb > 0.0) text += ", normalised +" + std::to_string(std::lround(gainDb)) + " dB";
  return text;
}

TapeImage Failed(Outcome outcome) {
  TapeImage image;
  image.m_outcome = std::move(outcome);
  return image;
}

}  // namespace

int64_t TapeImageSamples(int64_t frames, int rate, int targetRate) {
  if (rate == targetRate) return frames;
  const long double samples = static_cast<long double>(frames) * targetRate / rate;
  return static_cast<int64_t>(std::llround(samples));
}

TapeImage BuildTapeImage(const AudioFile& file, const TapeImageOptions& options,
                         const AudioProgress& progress) {
  const AudioFormat& format = file.Format();
  if (format.m_channels == 0) return Failed(Outcome::Fail("No recording is open."));
  if (options.m_targetRate < kMinSampleRate || options.m_targetRate > kMaxSampleRate) {
    return Failed(Outcome::Fail("A tape image of " + std::to_string(options.m_targetRate) +
                                " Hz cannot be made."));
  }
  // The first pass is the first half of the progress, the second the rest.
  auto half = [&progress](double start) {
    return [&progress, start](double fraction) {
      return !progress || progress(start + fraction / 2.0);
    };
  };

  TapeImage image;
  ChannelLevels& levels = image.m_levels;
  if (Outcome measured = file.MeasureLevels(levels, half(0.0)); !measured) return Failed(measured);
  if (levels.m_frames == 0) {
    return Failed(Outcome::Fail(levels.m_damage.empty()
                                    ? std::string(kNoSamplesMessage)
                                    : "The recording cannot be read: " + levels.m_damage + "."));
  }
  if (Outcome picked = file.PickChannel(options.m_channel, levels, image.m_channel); !picked) {
    return Failed(picked);
  }
  const int64_t samples = TapeImageSamples(levels.m_frames, format.m_rate, options.m_targetRate);
  if (samples > kMaxImageSamples) {
    return Failed(
        Outcome::Fail("The recording is too long: its tape image would pass the 4 GB "
                      "a WAV file can hold."));
  }

  float gain = 1.0f;
  const float peak = levels.Peak(image.m_channel);
  if (peak > 0.0f && peak < DbToAmplitude(kQuietPeakDbfs)) {
    gain = static_cast<float>(DbToAmplitude(kNormalisedPeakDbfs) / peak);
    image.m_gainDb = 20.0 * std::log10(static_cast<double>(gain));
  }

  std::unique_ptr<ChannelSource> source;
  if (Outcome opened = file.OpenChannel(image.m_channel, source); !opened) return Failed(opened);
  const bool resample = format.m_rate != options.m_targetRate;
  Resampler resampler;
  if (resample) {
    if (Outcome made = resampler.Create(format.m_rate, options.m_targetRate); !made) {
      return Failed(made);
    }
  }
  ImageWriter writer(image.m_bytes, samples);
  std::vector<float> block(kBlockSamples);
  const AudioProgress second = half(0.5);
  int64_t read = 0;
  // The second pass stops where the first did, so a damaged file gives the
  // same image every time.
  while (read < levels.m_frames) {
    const size_t want = static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>(kBlockSamples), levels.m_frames - read));
    const size_t got = source->Read(std::span<float>(block).first(want));
    if (got == 0) break;
    const std::span<float> part = std::span<float>(block).first(got);
    if (gain != 1.0f) {
      for (float& x : part) x *= gain;
    }
    if (resample) {
      if (Outcome done = resampler.Process(part, writer); !done) return Failed(done);
    } else {
      writer.Append(part);
    }
    read += static_cast<int64_t>(got);
    if (!second(static_cast<double>(read) / static_cast<double>(levels.m_frames))) {
      return Failed(Outcome::Fail(std::string(kCancelledMessage)));
    }
  }
  if (resample) {
    if (Outcome done = resampler.Process({}, writer); !done) return Failed(done);
  }
  writer.Finish(options.m_targetRate);

  image.m_description = Description(format, image.m_channel, image.m_gainDb);
  if (!levels.m_damage.empty()) {
    image.m_warning = "The recording breaks off at " +
                      FixedText(levels.m_frames / double(format.m_rate), 2) + " s of " +
                      FixedText(format.Seconds(), 2) + " s (" + levels.m_damage + ").";
  }
  return image;
}

}  // namespace tavlin
