// Pulses to samples, each file's clock set by its leader.
#include "tapefile/PulseSignal.h"

#include <algorithm>
#include <cmath>

#include "audio/PcmWav.h"
#include "core/ScratchFile.h"
#include "decode/TapeSignal.h"

namespace tavlin {

namespace {

// The ticks of a pulse fit the run of a leader whose mean is `mean`.
bool Fits(int64_t ticks, double mean) {
  return ticks >= mean * 0.75 && ticks <= mean * 1.33;
}

}  // namespace

float HalfWave(int64_t at, int64_t length, double ramp) {
  // Rising over `ramp` samples from the edge, falling over as many to the
  // next: a half-cell pulse is half a sine, a longer one holds its level
  // between.
  const double side = std::min<double>(ramp, length / 2.0);
  const double t = std::min<double>(at + 0.5, length - at - 0.5);
  if (side <= 0 || t >= side) return 1.0f;
  return static_cast<float>(std::sin(M_PI / 2 * t / side));
}

Outcome FindLeaders(PulseSource& pulses, std::vector<PulseClock>& clocks) {
  clocks.clear();
  std::array<FilePulse, 1024> buffer;
  int64_t index = 0, runStart = 0, runCount = 0;
  double runSum = 0;
  const auto close = [&] {
    if (runCount >= kLeaderPulses) clocks.push_back({runStart, runSum / runCount});
    runCount = 0;
    runSum = 0;
  };
  for (size_t got = buffer.size(); got == buffer.size(); index += static_cast<int64_t>(got)) {
    if (Outcome read = pulses.Read(buffer, got); !read) {
      // The leaders up to the damage still count.
      close();
      if (Outcome rewound = pulses.Rewind(); !rewound) return rewound;
      return read;
    }
    for (size_t i = 0; i < got; ++i) {
      const FilePulse& p = buffer[i];
      if (runCount > 0 && p.m_level != 0 && Fits(p.m_ticks, runSum / runCount)) {
        ++runCount;
        runSum += static_cast<double>(p.m_ticks);
        continue;
      }
      close();
      if (p.m_level != 0) {
        runStart = index + static_cast<int64_t>(i);
        runCount = 1;
        runSum = static_cast<double>(p.m_ticks);
      }
    }
  }
  close();
  return pulses.Rewind();
}

Outcome PulseSignal::Open(PulseSource& pulses, int rate, std::unique_ptr<PulseSignal>& signal) {
  std::unique_ptr<PulseSignal> made(new PulseSignal(pulses, rate));
  // A file damaged part way is read up to the damage (Error() then says what).
  FindLeaders(pulses, made->m_clocks);
  // The length: every pulse walked once without its samples.
  made->Restart();
  while (made->NextPulse()) {
  }
  made->m_length = made->m_pulseEnd;
  if (made->m_firstLeader < 0) made->m_firstLeader = made->m_length;
  // Drawn as the computer writes a tape: the first leader's first half-wave
  // above the centre line, whatever level the file starts at.
  made->m_upright = made->m_leaderLevel < 0 ? -1 : +1;
  if (made->m_length == 0) {
    return made->m_error ? Outcome::Fail("the tape file holds no pulses") : made->m_error;
  }
  if (Outcome rewound = pulses.Rewind(); !rewound) return rewound;
  made->Restart();
  signal = std::move(made);
  return Outcome::Ok();
}

void PulseSignal::Restart() {
  m_have = m_next = 0;
  m_ended = false;
  m_index = 0;
  m_clock = 0;
  const double cellSeconds = static_cast<double>(kCellSamples) / kSampleRate;
  m_perTick = m_clocks.empty()
                  ? static_cast<double>(m_rate) / static_cast<double>(m_pulses.TicksPerSecond())
                  : m_rate * cellSeconds / m_clocks.front().m_ticksPerCell;
  m_clockStart = m_clockTicks = 0;
  m_sample = m_pulseEnd = m_pulseStart = 0;
  m_value = 0;
  m_ramp = kCellSamples / 2.0 * m_rate / kSampleRate;
  m_error = Outcome::Ok();
}

bool PulseSignal::NextPulse() {
  if (m_next == m_have) {
    if (m_ended || !m_error) return false;
    m_next = 0;
    m_error = m_pulses.Read(m_buffer, m_have);
    m_ended = m_have < m_buffer.size() || !m_error;
    if (m_have == 0) return false;
  }
  const FilePulse& pulse = m_buffer[m_next++];
  // A leader sets the clock from its first pulse on.
  if (m_clock < m_clocks.size() && m_clocks[m_clock].m_firstPulse == m_index) {
    const double cellSeconds = static_cast<double>(kCellSamples) / kSampleRate;
    m_perTick = m_rate * cellSeconds / m_clocks[m_clock].m_ticksPerCell;
    m_clockStart = m_pulseEnd;
    m_clockTicks = 0;
    if (m_clock == 0 && m_firstLeader < 0) {
      m_firstLeader = m_pulseEnd;
      m_leaderLevel = pulse.m_level;
    }
    ++m_clock;
  }
  ++m_index;
  m_clockTicks += pulse.m_ticks;
  const int64_t end = m_clockStart + std::llround(static_cast<double>(m_clockTicks) * m_perTick);
  m_value = static_cast<float>(pulse.m_level * m_upright) * kPulseAmplitude;
  m_pulseStart = m_pulseEnd;
  m_pulseEnd = end;
  return true;
}

size_t PulseSignal::Read(std::span<float> out) {
  size_t n = 0;
  while (n < out.size()) {
    if (m_sample >= m_pulseEnd) {
      if (!NextPulse()) break;
      continue;
    }
    const size_t take =
        static_cast<size_t>(std::min<int64_t>(m_pulseEnd - m_sample, out.size() - n));
    for (size_t i = 0; i < take; ++i, ++m_sample) {
      out[n++] = m_value * HalfWave(m_sample - m_pulseStart, m_pulseEnd - m_pulseStart, m_ramp);
    }
  }
  return n;
}

TapeImage BuildPulseImage(PulseSource& pulses, const AudioProgress& progress) {
  TapeImage image;
  std::unique_ptr<PulseSignal> signal;
  if (image.m_outcome = PulseSignal::Open(pulses, kSampleRate, signal); !image.m_outcome) {
    return image;
  }
  const int64_t leadIn = std::max<int64_t>(
      0, std::llround(kTapeLeadInSeconds * kSampleRate) - signal->FirstLeaderSample());
  const int64_t samples = std::min<int64_t>(signal->Length() + leadIn, kMaxImageSamples);
  if (signal->Length() + leadIn > kMaxImageSamples) {
    image.m_warning = "The tape plays longer than a WAV file can hold; it is read up to there.";
  }
  std::unique_ptr<ScratchFile> file;
  if (image.m_outcome = ScratchFile::Create(file); !image.m_outcome) return image;
  const auto header = Pcm8MonoWavHeader(kSampleRate, static_cast<uint32_t>(samples));
  if (image.m_outcome = file->Append(header); !image.m_outcome) return image;
  std::vector<float> block(65536);
  std::vector<uint8_t> bytes(block.size());
  // The blank tape is drawn as a pause of a tape file is: a half-wave held
  // below the line until the leader's first one rises (the decoder's volume
  // measurement takes the whole image in).
  const auto level = [](float value) {
    return static_cast<uint8_t>(std::clamp<long>(std::lround(128.0f + 128.0f * value), 0, 255));
  };
  const double ramp = kCellSamples / 2.0;
  for (int64_t at = 0; at < leadIn;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(leadIn - at, bytes.size()));
    for (size_t i = 0; i < n; ++i, ++at) {
      bytes[i] = level(-kPulseAmplitude * HalfWave(at, leadIn, ramp));
    }
    if (image.m_outcome = file->Append(std::span<const uint8_t>(bytes.data(), n));
        !image.m_outcome) {
      return image;
    }
  }
  for (int64_t done = leadIn; done < samples;) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(samples - done, block.size()));
    const size_t got = signal->Read(std::span<float>(block.data(), want));
    if (got == 0) break;
    for (size_t i = 0; i < got; ++i) bytes[i] = level(block[i]);
    if (image.m_outcome = file->Append(std::span<const uint8_t>(bytes.data(), got));
        !image.m_outcome) {
      return image;
    }
    done += static_cast<int64_t>(got);
    if (progress && !progress(static_cast<double>(done) / static_cast<double>(samples))) {
      image.m_outcome = Outcome::Fail(std::string(kCancelledMessage));
      return image;
    }
  }
  if (!signal->Error()) {
    image.m_warning = "The tape file breaks off: " + signal->Error().Message() + ".";
  }
  if (const int64_t written = file->Length() - kWavHeaderBytes; written < samples) {
    const auto shorter = Pcm8MonoWavHeader(kSampleRate, static_cast<uint32_t>(written));
    if (image.m_outcome = file->WriteAt(0, shorter); !image.m_outcome) return image;
  }
  image.m_bytes = std::move(file);
  return image;
}

}  // namespace tavlin
