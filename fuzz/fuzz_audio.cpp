// Any bytes as a recording opened from memory through libsndfile's virtual
// I/O, turned into a tape image and, when the image is small, converted by
// Start. The last byte picks the channel choice. What must hold for every
// input: an opened recording is within Tavlin's limits, an image is exactly
// as long as its rate says, starts with its header, is made in a file, and
// comes out the same a second time.
//
// Seeds: make_seeds writes a tenth of a second of a tape in every format
// Tavlin reads (see fuzz/make_seeds.cpp).
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "audio/AudioFile.h"
#include "audio/TapeImage.h"
#include "core/Host.h"
#include "decode/TapeSignal.h"
#include "decode/WavReader.h"
#include "session/Conversion.h"
#include "session/Session.h"

namespace {

using namespace tavlin;

constexpr size_t kMaxBytes = 1 << 20;
// Blocks of samples (progress reports) after which a conversion is cancelled:
// a few bytes of FLAC or MP3 can announce hours.
constexpr int kMaxBlocks = 1500;
constexpr size_t kMaxImageToDecode = 1 << 18;
constexpr size_t kMaxImageToRepeat = 1 << 16;

class QuietHost : public Host {
 public:
  std::optional<std::string> AskText(const std::string&, const std::string&,
                                     const std::string&) override {
    return "FUZZ";
  }
  bool AskYesNo(const std::string&, const std::string&) override { return false; }
};

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

std::vector<uint8_t> BytesOf(const TapeImage& image) {
  std::vector<uint8_t> bytes(static_cast<size_t>(image.m_bytes->Length()));
  Require(image.m_bytes->ReadAt(0, bytes).IsOk());
  return bytes;
}

TapeImage Build(const AudioFile& audio, ChannelChoice choice) {
  int blocks = 0;
  return BuildTapeImage(audio, {kSampleRate, choice}, [&blocks](double fraction) {
    Require(fraction >= 0.0 && fraction <= 1.0);
    return ++blocks < kMaxBlocks;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxBytes) return 0;
  const std::span<const uint8_t> bytes(data, size);
  AudioFile audio;
  if (!audio.Open(std::make_shared<MemoryByteSource>(bytes))) return 0;
  const AudioFormat& format = audio.Format();
  Require(format.m_channels >= 1 && format.m_channels <= kMaxChannels);
  Require(format.m_rate >= kMinSampleRate && format.m_rate <= kMaxSampleRate);
  Require(format.m_frames > 0);
  Require(!audio.Describe().empty());

  const ChannelChoice choice = static_cast<ChannelChoice>(size > 0 ? data[size - 1] % 4 : 0);
  const TapeImage image = Build(audio, choice);
  if (!image.m_outcome) {
    Require(image.m_bytes == nullptr && !image.m_outcome.Message().empty());
    return 0;
  }
  Require(image.m_bytes->InMemory().empty());
  const std::vector<uint8_t> wav = BytesOf(image);
  Require(image.m_channel == kMixedChannel ||
          (image.m_channel >= 0 && image.m_channel < format.m_channels));
  Require(wav.size() ==
          kWavHeaderBytes + static_cast<size_t>(TapeImageSamples(image.m_levels.m_frames,
                                                                 format.m_rate, kSampleRate)));
  Require(std::memcmp(wav.data(), "RIFF", 4) == 0 && std::memcmp(wav.data() + 36, "data", 4) == 0);
  Require(image.m_description.rfind("Converted from ", 0) == 0);

  if (wav.size() <= kMaxImageToRepeat) Require(BytesOf(Build(audio, choice)) == wav);

  if (wav.size() <= kMaxImageToDecode) {
    const std::unique_ptr<Session> session = CreateSession();
    session->m_settings.m_skipTime = 0;
    session->m_run.m_wavPath = "fuzz.wav";
    QuietHost host;
    WavReader reader;
    reader.OpenMemory(wav);
    const RunResult result = RunConversionOn(*session, host, reader);
    Require(result.m_end != RunEnd::FileError);
  }
  return 0;
}
