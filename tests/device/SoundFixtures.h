#pragma once
// Tapes as a sound card would send them, for the capture and play tests: the
// tape model played by the TapePlayer into memory (the samples Play sends),
// spread over the device's channels, and the FIADs a recording decodes to
// when it is read from a file.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../core/ScriptedHost.h"
#include "../core/TapeRecording.h"
#include "device/MemorySound.h"
#include "device/TapePlayer.h"
#include "fiad/FiadFile.h"
#include "recover/Recover.h"
#include "session/PlayCommand.h"
#include "session/RecoverCommand.h"
#include "session/Session.h"
#include "support/MemorySampleSource.h"

namespace tavlin::test {

// A tape file of `records` pattern records, each file its own pattern.
inline TapeFile PatternFile(int records, int salt) {
  std::vector<Record> data;
  for (int r = 1; r <= records; ++r) data.push_back(PatternRecord(r + salt));
  TapeFile file;
  file.m_data = Flatten(data);
  return file;
}

// The tape as Play sends it: 16-bit mono at the computer's rate.
inline std::vector<int16_t> PlayedSamples(const TapeModel& tape) {
  MemorySound sound;
  auto played = std::make_shared<MemoryPlayed>();
  DeviceInfo device;
  device.m_name = "memory";
  sound.AddOutput(device, 0, played);
  std::unique_ptr<PlaybackStream> stream;
  EXPECT_TRUE(sound.OpenPlayback("", TapePlayFormat(), stream));
  TapePlayer player(*stream, PlayWaveTable(TuningSettings{}), tape);
  EXPECT_TRUE(player.Run());
  return played->m_frames;
}

// Mono samples on channel `signal` of `channels`; the other channels carry
// a faint hum that is no tape.
inline std::vector<int16_t> Spread(const std::vector<int16_t>& mono, int channels, int signal) {
  std::vector<int16_t> frames(mono.size() * static_cast<size_t>(channels));
  for (size_t k = 0; k < mono.size(); ++k) {
    for (int c = 0; c < channels; ++c) {
      frames[k * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
          c == signal ? mono[k] : static_cast<int16_t>((k / 200) % 2 == 0 ? 20 : -20);
    }
  }
  return frames;
}

// The FIAD files a recording of `samples` decodes to, read as a file is read.
inline std::vector<std::string> FiadsOfRecording(const std::vector<int16_t>& samples, double rate) {
  std::vector<float> floats(samples.size());
  for (size_t k = 0; k < samples.size(); ++k) floats[k] = static_cast<float>(samples[k] / 32768.0);
  MemorySampleSource source(floats, rate);
  RecoveredTape tape;
  EXPECT_TRUE(RecoverTape(source, tape));
  const std::unique_ptr<Session> session = CreateSession();
  ScriptedHost host;
  std::vector<std::string> fiads;
  for (const RecoveredFile& file : tape.m_files) {
    const std::string name = StoreRecoveredFile(*session, host, file);
    const std::vector<uint8_t> bytes =
        FiadFileBytes(session->m_fiads.m_slots[FindSlotByName(session->m_fiads, name)].m_fiad);
    fiads.emplace_back(bytes.begin(), bytes.end());
  }
  return fiads;
}

// The FIAD files of the names a session holds, in order.
inline std::vector<std::string> FiadsOf(const Session& session,
                                        const std::vector<std::string>& names) {
  std::vector<std::string> fiads;
  for (const std::string& name : names) {
    const int slot = FindSlotByName(session.m_fiads, name);
    if (slot < 0) {
      fiads.emplace_back();
      continue;
    }
    const std::vector<uint8_t> bytes = FiadFileBytes(session.m_fiads.m_slots[slot].m_fiad);
    fiads.emplace_back(bytes.begin(), bytes.end());
  }
  return fiads;
}

}  // namespace tavlin::test
