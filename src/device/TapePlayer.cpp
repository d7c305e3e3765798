#include "device/TapePlayer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>

#include "decode/TapeSignal.h"
#include "device/Levels.h"
#include "synth/WaveRenderer.h"

namespace tavlin {

namespace {

constexpr size_t kPieceSamples = 2048;  // drawn and handed over at a time (46 ms)
constexpr int kWriteWaitMs = 50;

}  // namespace

SoundFormat TapePlayFormat() {
  return {kSampleRate, 1};
}

TapePlayer::TapePlayer(PlaybackStream& stream, const WaveTable& table, const TapeModel& model)
    : m_stream(stream),
      m_table(table),
      m_model(model),
      m_totalFrames(model.Cells() * kCellSamples) {}

TapePlayer::~TapePlayer() {
  Stop();
  if (m_thread.joinable()) m_thread.join();
}

void TapePlayer::Start() {
  if (m_thread.joinable()) return;
  m_running = true;
  m_thread = std::thread([this] {
    const Outcome outcome = Run();
    std::lock_guard lock(m_mutex);
    m_outcome = outcome;
  });
}

Outcome TapePlayer::Run() {
  m_running = true;
  TapeCellStream cells(m_model);
  WaveRenderer renderer(m_table, cells);
  std::array<uint8_t, kPieceSamples> drawn{};
  std::array<int16_t, kPieceSamples> piece{};
  size_t have = 0;
  size_t next = 0;
  Outcome outcome = Outcome::Ok();
  while (!m_stop) {
    if (next == have) {
      have = renderer.Render(drawn);
      next = 0;
      if (have == 0) break;
      int peak = 0;
      for (size_t k = 0; k < have; ++k) {
        // The 8-bit recording's samples around its centre line of 128.
        piece[k] = static_cast<int16_t>((drawn[k] - 128) * 256);
        peak = std::max(peak, std::abs(int{piece[k]}));
      }
      m_levelDb = ToDb(peak / 32768.0);
    }
    size_t written = 0;
    outcome = m_stream.Write({piece.data() + next, have - next}, kWriteWaitMs, written);
    if (!outcome) break;
    next += written;
    m_played = std::min(m_totalFrames, m_stream.PlayedFrames());
  }
  if (outcome && !m_stop) {
    m_underruns = m_stream.Underruns();
    // Until the device has played it all, checking for Stop now and then.
    const int64_t slack = kSampleRate / 20;
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds((m_totalFrames - m_stream.PlayedFrames()) * 1000 / kSampleRate +
                                  2000);
    while (outcome && !m_stop && m_stream.PlayedFrames() < m_totalFrames - slack &&
           std::chrono::steady_clock::now() < deadline) {
      outcome = m_stream.Drain(kWriteWaitMs * 4);
      m_played = std::min(m_totalFrames, m_stream.PlayedFrames());
    }
    if (outcome && !m_stop) m_played = m_totalFrames;
  }
  m_levelDb = -120;
  m_running = false;
  return outcome;
}

Outcome TapePlayer::Finish() {
  if (m_thread.joinable()) m_thread.join();
  std::lock_guard lock(m_mutex);
  return m_outcome;
}

double TapePlayer::PlayedSeconds() const {
  return static_cast<double>(m_played.load()) / kSampleRate;
}

double TapePlayer::TotalSeconds() const {
  return static_cast<double>(m_totalFrames) / kSampleRate;
}

std::string UnderrunText(int underruns) {
  if (underruns == 0) return {};
  return "The sound card ran dry " + std::to_string(underruns) +
         (underruns == 1 ? " time" : " times") +
         " while the tape played: the computer may have heard a gap. Play it again.";
}

}  // namespace tavlin
