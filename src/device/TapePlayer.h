#pragma once
// A tape played into the computer through a sound card: the tape model's
// cells drawn by the WaveRenderer (the recording Save As WAV writes, 8-bit at
// the computer's own rate) and handed to the output as 16-bit samples; the
// sound server converts them to the device's rate. The tape is drawn a piece
// at a time as the device takes it, so a long tape is never held.
//
//   TapePlayer player(stream, table, model);
//   player.Start();                  // its own thread
//   ... player.PlayedSeconds(), player.TotalSeconds(), player.Level() ...
//   Outcome done = player.Finish();  // waits for the end (or Stop)

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "core/Outcome.h"
#include "decode/WaveTables.h"
#include "device/SoundDevice.h"
#include "tape/TapeModel.h"

namespace tavlin {

// The format the player hands the output.
SoundFormat TapePlayFormat();

class TapePlayer {
 public:
  // The table and the model must outlive the player.
  TapePlayer(PlaybackStream& stream, const WaveTable& table, const TapeModel& model);
  ~TapePlayer();
  TapePlayer(const TapePlayer&) = delete;
  TapePlayer& operator=(const TapePlayer&) = delete;

  // Plays on a thread of its own.
  void Start();
  // Plays here, to the end or until Stop.
  Outcome Run();
  // Stops at once (what the device holds is dropped by its stream).
  void Stop() { m_stop = true; }
  bool Running() const { return m_running; }
  // Waits for the end and says how the playing went.
  Outcome Finish();

  double PlayedSeconds() const;
  double TotalSeconds() const;
  // The loudest sample of the piece playing now, in dB of full scale.
  double LevelDb() const { return m_levelDb; }
  bool Stopped() const { return m_stop; }
  // Times the device ran dry while the tape played: the computer heard a gap.
  int Underruns() const { return m_underruns; }

 private:
  PlaybackStream& m_stream;
  const WaveTable& m_table;
  const TapeModel& m_model;
  int64_t m_totalFrames;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_running{false};
  std::atomic<int64_t> m_played{0};
  std::atomic<double> m_levelDb{-120};
  std::atomic<int> m_underruns{0};
  std::thread m_thread;
  std::mutex m_mutex;
  Outcome m_outcome;
};

// "Played ...; the device ran dry n times: the computer may have heard a gap."
std::string UnderrunText(int underruns);

}  // namespace tavlin
