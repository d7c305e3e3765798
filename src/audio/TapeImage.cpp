// The tape image: the pass over the recording, the channels' images made as
// it goes (through libsoxr where the rate differs), and the words the log
// shows about it.

#include "audio/TapeImage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <span>
#include <vector>

#include "audio/AudioText.h"
#include "audio/Resampler.h"
#include "core/ScratchFile.h"

namespace tavlin {

namespace {

// How often the channels' energies are compared while every channel's image
// is made, and by how much one must lead for the others to be given up.
constexpr double kLeadCheckSeconds = 30.0;
constexpr double kClearLead = 2.0;

double DbToAmplitude(double db) {
  return std::pow(10.0, db / 20.0);
}

// The image of one channel, made as the pass reads: the gain, the resampler
// where the rates differ, the bytes appended to a temporary file. The header
// is written once the length is known.
class ChannelImage {
 public:
  ChannelImage(int channel, float gain) : m_channel(channel), m_gain(gain) {
    m_samples.resize(kBlockFrames);
  }

  int Channel() const { return m_channel; }

  Outcome Start(int fromRate, int toRate) {
    if (Outcome made = ScratchFile::Create(m_file); !made) return made;
    const std::array<uint8_t, kWavHeaderBytes> header{};  // written again at the end
    if (Outcome written = m_file->Append(header); !written) return written;
    if (fromRate == toRate) return Outcome::Ok();
    m_resampler = std::make_unique<Resampler>();
    return m_resampler->Create(fromRate, toRate);
  }

  // One block of interleaved frames, or, with `clean`, the one channel of a
  // mono recording already taken.
  Outcome Add(const float* frames, size_t count, int channels, bool clean = false) {
    std::span<const float> input(frames, count);
    if (!clean || m_gain != 1.0f) {
      const std::span<float> part = std::span<float>(m_samples).first(count);
      if (clean) {
        std::copy_n(frames, count, part.begin());
      } else {
        TakeChannel(frames, count, channels, m_channel, part.data());
      }
      if (m_gain != 1.0f) {
        for (float& x : part) x *= m_gain;
      }
      input = part;
    }
    if (!m_resampler) return Emit(input);
    return m_resampler->Process(input, [this](std::span<const float> made) { return Emit(made); });
  }

  // Drains the resampler, then makes the image exactly `samples` long (a
  // short end is padded with the centre line) and writes its header.
  Outcome Finish(int64_t samples, int rate) {
    if (m_resampler) {
      if (Outcome drained =
              m_resampler->Process({}, [this](std::span<const float> made) { return Emit(made); });
          !drained) {
        return drained;
      }
    }
    if (Outcome sized = m_file->Resize(kWavHeaderBytes + samples, kPcm8Centre); !sized) {
      return sized;
    }
    const auto header =
        Pcm8MonoWavHeader(static_cast<uint32_t>(rate), static_cast<uint32_t>(samples));
    return m_file->WriteAt(0, header);
  }

  std::shared_ptr<ByteSource> Bytes() { return std::move(m_file); }

 private:
  Outcome Emit(std::span<const float> samples) {
    m_bytes.resize(samples.size());
    Pcm8FromFloats(samples, m_bytes.data());
    return m_file->Append(m_bytes);
  }

  int m_channel;
  float m_gain;
  std::unique_ptr<ScratchFile> m_file;
  std::unique_ptr<Resampler> m_resampler;
  std::vector<float> m_samples;  // the channel's block
  std::vector<uint8_t> m_bytes;  // the bytes of one piece
};

// Reads the recording once, up to `maxFrames` frames: each block goes to the
// meter and to every image. `report` gets the fraction read of `total`
// frames; false cancels.
struct Pass {
  ChannelMeter* m_meter = nullptr;
  std::vector<ChannelImage*> m_images;
  int64_t m_maxFrames = 0;
  int64_t m_total = 0;
  std::function<bool(double)> m_report;
  // After each block: may take images out of m_images.
  std::function<void(Pass&)> m_afterBlock;
  // What the pass found.
  int64_t m_frames = 0;
  std::string m_damage;
  bool m_brokeOff = false;
};

Outcome RunPass(const AudioFile& file, Pass& pass) {
  std::unique_ptr<FrameStream> frames;
  if (Outcome opened = file.OpenFrames(frames); !opened) return opened;
  const int channels = frames->Channels();
  std::vector<float> block(kBlockFrames * static_cast<size_t>(channels));
  // A mono recording's channel is taken once, for the meter and the image
  // (one of whole numbers is its own clean channel).
  const bool takeMono = channels == 1 && !frames->Clean();
  std::vector<float> mono(takeMono ? kBlockFrames : 0);
  while (pass.m_frames < pass.m_maxFrames) {
    const size_t want =
        static_cast<size_t>(std::min<int64_t>(kBlockFrames, pass.m_maxFrames - pass.m_frames));
    const size_t got = frames->Read(block.data(), want);
    if (got == 0) break;
    const float* samples = block.data();
    if (takeMono) {
      TakeChannel(block.data(), got, 1, 0, mono.data());
      samples = mono.data();
    }
    if (pass.m_meter != nullptr) {
      if (channels == 1) {
        pass.m_meter->AddClean(samples, got);
      } else {
        pass.m_meter->Add(samples, got);
      }
    }
    for (ChannelImage* image : pass.m_images) {
      if (Outcome added = image->Add(samples, got, channels, channels == 1); !added) return added;
    }
    pass.m_frames += static_cast<int64_t>(got);
    if (pass.m_afterBlock) pass.m_afterBlock(pass);
    const double fraction =
        pass.m_total > 0 ? static_cast<double>(pass.m_frames) / static_cast<double>(pass.m_total)
                         : 0.0;
    if (pass.m_report && !pass.m_report(std::clamp(fraction, 0.0, 1.0))) {
      return Outcome::Fail(std::string(kCancelledMessage));
    }
  }
  pass.m_damage = frames->Damage();
  pass.m_brokeOff = frames->BrokeOff();
  // A file that cannot be read on is no recording that breaks off.
  if (frames->ReadFailed()) {
    return Outcome::Fail("The recording cannot be read: " + frames->Damage() + ".");
  }
  return Outcome::Ok();
}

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

// The frames of a recording whose image is at most `samples` long.
int64_t FramesForSamples(int64_t samples, int rate, int targetRate) {
  if (rate == targetRate) return samples;
  const long double frames = static_cast<long double>(samples) * rate / targetRate;
  int64_t most = static_cast<int64_t>(frames);
  while (most > 0 && TapeImageSamples(most, rate, targetRate) > samples) --most;
  return most;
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
  const int target = options.m_targetRate;
  if (target < kMinSampleRate || target > kMaxSampleRate) {
    return Failed(
        Outcome::Fail("A tape image of " + std::to_string(target) + " Hz cannot be made."));
  }
  TapeImage image;

  // The channel, when the choice needs no levels; else every channel may be
  // the one. A recording that is cheap to read again is measured first.
  const bool choiceByLevels = options.m_channel == ChannelChoice::Auto && format.m_channels > 1;
  std::vector<std::unique_ptr<ChannelImage>> candidates;
  if (!choiceByLevels) {
    int channel = 0;
    if (Outcome picked = file.PickChannel(options.m_channel, ChannelLevels{}, channel); !picked) {
      return Failed(picked);
    }
    candidates.push_back(std::make_unique<ChannelImage>(channel, 1.0f));
  } else if (format.m_compressed) {
    for (int c = 0; c < format.m_channels; ++c) {
      candidates.push_back(std::make_unique<ChannelImage>(c, 1.0f));
    }
  }
  const bool twoPasses = candidates.empty();
  auto part = [&progress](double start, double share) {
    return [&progress, start, share](double fraction) {
      return !progress || progress(start + fraction * share);
    };
  };

  ChannelMeter meter(format.m_channels, static_cast<double>(format.m_rate), choiceByLevels);
  Pass first;
  first.m_meter = &meter;
  first.m_maxFrames = FramesForSamples(options.m_maxSamples, format.m_rate, target);
  first.m_total = format.m_frames;
  first.m_report = part(0.0, twoPasses ? 0.5 : 1.0);
  for (const auto& candidate : candidates) {
    if (Outcome started = candidate->Start(format.m_rate, target); !started) {
      return Failed(started);
    }
    first.m_images.push_back(candidate.get());
  }
  // Every channel is made while no channel leads clearly in the tape band;
  // then only the leader. Should another channel overtake it by the end, a
  // second pass makes that one's image: the bytes are the same either way.
  if (first.m_images.size() > 1) {
    const int64_t every = static_cast<int64_t>(kLeadCheckSeconds * format.m_rate);
    first.m_afterBlock = [&meter, &candidates, every, next = every](Pass& pass) mutable {
      if (pass.m_frames < next || pass.m_images.size() < 2) return;
      next += every;
      const std::array<double, kMaxChannels>& energy = meter.EnergySoFar();
      int leader = pass.m_images.front()->Channel();
      for (const ChannelImage* image : pass.m_images) {
        if (energy[image->Channel()] > energy[leader]) leader = image->Channel();
      }
      for (const ChannelImage* image : pass.m_images) {
        if (image->Channel() != leader && energy[leader] <= kClearLead * energy[image->Channel()]) {
          return;
        }
      }
      std::erase_if(pass.m_images,
                    [leader](const ChannelImage* image) { return image->Channel() != leader; });
      std::erase_if(candidates, [leader](const auto& image) { return image->Channel() != leader; });
    };
  }
  if (Outcome read = RunPass(file, first); !read) return Failed(read);
  ChannelLevels& levels = image.m_levels;
  levels = meter.Levels(first.m_damage);
  levels.m_brokeOff = first.m_brokeOff;
  if (levels.m_frames == 0) {
    return Failed(Outcome::Fail(levels.m_damage.empty()
                                    ? std::string(kNoSamplesMessage)
                                    : "The recording cannot be read: " + levels.m_damage + "."));
  }
  if (Outcome picked = file.PickChannel(options.m_channel, levels, image.m_channel); !picked) {
    return Failed(picked);
  }

  float gain = 1.0f;
  const float peak = levels.Peak(image.m_channel);
  if (peak > 0.0f && peak < DbToAmplitude(kQuietPeakDbfs)) {
    gain = static_cast<float>(DbToAmplitude(kNormalisedPeakDbfs) / peak);
    image.m_gainDb = 20.0 * std::log10(static_cast<double>(gain));
  }

  // The image made in the pass, or made now in a second one that stops where
  // the first did, so a damaged file gives the same image every time.
  const auto made = std::find_if(candidates.begin(), candidates.end(), [&](const auto& candidate) {
    return candidate->Channel() == image.m_channel;
  });
  std::unique_ptr<ChannelImage> chosen;
  if (made != candidates.end() && gain == 1.0f) {
    chosen = std::move(*made);
  } else {
    candidates.clear();  // their temporary files go
    chosen = std::make_unique<ChannelImage>(image.m_channel, gain);
    if (Outcome started = chosen->Start(format.m_rate, target); !started) return Failed(started);
    Pass second;
    second.m_images.push_back(chosen.get());
    second.m_maxFrames = levels.m_frames;
    second.m_total = levels.m_frames;
    second.m_report = twoPasses ? part(0.5, 0.5) : part(0.0, 1.0);
    if (Outcome read = RunPass(file, second); !read) return Failed(read);
  }
  candidates.clear();
  const int64_t samples = TapeImageSamples(levels.m_frames, format.m_rate, target);
  if (Outcome finished = chosen->Finish(samples, target); !finished) return Failed(finished);
  image.m_bytes = chosen->Bytes();

  image.m_description = Description(format, image.m_channel, image.m_gainDb);
  if (!levels.m_damage.empty()) {
    image.m_warning = DamageText(levels.m_frames, format, levels.m_damage, levels.m_brokeOff);
  } else if (levels.m_frames == first.m_maxFrames && levels.m_frames < format.m_frames) {
    image.m_warning = "The recording is longer than a WAV file of 4 GB holds: it is read up to " +
                      FixedText(levels.m_frames / double(format.m_rate), 2) + " s of " +
                      FixedText(format.Seconds(), 2) + " s.";
  }
  return image;
}

TapeImage OpenTapeImage(const std::string& path, const TapeImageOptions& options,
                        const AudioProgress& progress) {
  AudioFile audio;
  if (Outcome opened = audio.Open(path); !opened) return Failed(opened);
  return BuildTapeImage(audio, options, progress);
}

}  // namespace tavlin
