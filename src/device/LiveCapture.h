#pragma once
// A tape captured from a sound card while it is read. Two sides share the
// work:
//
//  - the pump (its own thread, or a test's calls to Pump) takes every frame
//    the device sends, writes it to the master FLAC file, measures the level
//    and hands the frames on to the decoding through a buffer of several
//    seconds; it never waits for the decoding;
//  - Step (the face's thread: a timer of the window, the command's loop)
//    pushes what the pump handed on into Recover and says what was found:
//    files that began and ended, each record's verdict, lost frames.
//
// Frames the device lost (its buffer ran over) are missing from the master
// too; frames the decoding could not take in time (it fell more than its
// buffer behind) are only missing from the live reading. Either way the files
// they touched are not trusted: Finish reads them again from the master.
//
//   LiveCapture capture(stream, options);
//   if (Outcome ok = capture.Open(); !ok) ...
//   capture.Start();
//   while (capture.Running()) { CaptureNews news = capture.Step(); ...; sleep; }
//   CaptureResult result = capture.Finish(progress);

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioFile.h"
#include "core/Outcome.h"
#include "device/Levels.h"
#include "device/MasterFile.h"
#include "device/SoundDevice.h"
#include "recover/Recover.h"

namespace tavlin {

inline constexpr double kDefaultSilenceSeconds = 10.0;
// A device that sends nothing for this long is taken to be gone.
inline constexpr double kDeviceStallSeconds = 5.0;

struct CaptureOptions {
  std::string m_masterPath;
  bool m_replaceMaster = false;
  double m_maxSeconds = 0;  // stop after this much of the tape; 0 no limit
  // Stop after this much silence once a file was found; 0 never.
  double m_silenceSeconds = kDefaultSilenceSeconds;
  ChannelChoice m_channel = ChannelChoice::Auto;
  double m_decodeBufferSeconds = 10;  // how far the live reading may fall behind
  // The pump runs on a thread of its own; without, the caller calls Pump
  // (a test that puts every read where it wants it).
  bool m_pumpThread = true;
};

// A stretch the live reading did not get as the tape sent it.
struct CaptureGap {
  double m_seconds = 0;     // where it lies on the master
  double m_length = -1;     // seconds missing; -1 not known
  bool m_inMaster = false;  // the device lost them: the master has the gap too
};

enum class CaptureEnd : uint8_t {
  Running,
  Stopped,       // by hand
  Limit,         // m_maxSeconds reached
  Silence,       // m_silenceSeconds of silence after a file
  DeviceFailed,  // the device went away or the server stopped
  MasterFailed,  // the master could not be written (a full disk)
};

// A record decided since the last step: record m_record (0-based) of file
// m_file (0-based, in the order the files began).
struct RecordNews {
  int m_file = 0;
  int m_record = 0;
  RecoveredRecord m_verdict;
};

struct CaptureNews {
  std::vector<int> m_filesBegun;  // their count is known (File(i).m_announced)
  std::vector<RecordNews> m_records;
  // Files that ended; m_trusted false when a gap touched them (they are
  // read again from the master at the end).
  struct Ended {
    int m_file = 0;
    bool m_trusted = true;
    // Untrusted: the records (0-based) that lie where frames were lost;
    // none when the loss lies in the file's head (leader, mark, count).
    std::vector<int> m_touchedRecords;
  };
  std::vector<Ended> m_filesEnded;
  std::vector<int> m_filesDropped;  // what began was no file after all (the last begun)
  std::vector<CaptureGap> m_gaps;
  int m_channelChosen = -2;  // the channel the reading settled on now; -2 not now
};

// A file of the result and where its reading comes from.
struct CapturedFile {
  RecoveredFile m_file;
  int m_liveIndex = -1;   // the live file it is (-1: only the master held it)
  bool m_reread = false;  // read again from the master
};

struct CaptureResult {
  std::vector<CapturedFile> m_files;  // in the order they lie on the tape
  std::vector<CaptureGap> m_gaps;
  CaptureEnd m_end = CaptureEnd::Stopped;
  std::string m_error;   // why the capture ended, for DeviceFailed and MasterFailed
  Outcome m_master;      // the master could not be finished or read again
  double m_seconds = 0;  // the length of the master
  int m_channel = 0;     // the channel read (kMixedChannel for the mix)
  RecoveredTape m_tape;  // the files and the tape map, for the picture
};

class LiveCapture {
 public:
  LiveCapture(CaptureStream& stream, CaptureOptions options);
  ~LiveCapture();
  LiveCapture(const LiveCapture&) = delete;
  LiveCapture& operator=(const LiveCapture&) = delete;

  // Checks the device's format and creates the master. Nothing is captured
  // before it succeeds.
  Outcome Open();
  // Runs the pump on a thread of its own until the capture ends.
  void Start();
  // One read from the device, waiting up to `waitMs` (what the thread does
  // again and again; tests call it themselves).
  void Pump(int waitMs);
  // Decodes what the pump has handed on.
  CaptureNews Step();
  // The capture goes on (it has not ended for any reason).
  bool Running() const { return m_end.load() == CaptureEnd::Running; }
  // Asks the capture to end (Stop); the pump ends at its next read.
  void Stop();
  // Stops the pump and waits for it; Step then reads what it handed on.
  void Halt();
  // Everything the pump handed on has been read.
  bool Drained() const;
  // Ends the capture: the pump stops, what it handed on is decoded, the
  // master is finished, and files a gap touched are read again from it.
  // `progress` as Recover's.
  CaptureResult Finish(const RecoverProgress& progress = {});

  // The state for the meter and the clock; safe from any thread.
  LevelReading Level() const;
  double Seconds() const;  // of the tape captured
  SoundFormat Format() const { return m_format; }
  const std::string& DeviceName() const { return m_stream.DeviceName(); }
  // File i as it is known now (begun or ended), in master time.
  const RecoveredFile& File(int index) const { return m_files[static_cast<size_t>(index)]; }
  // Everything found so far with the tape map, for the picture.
  RecoveredTape Tape() const;
  // The channel the reading takes (kMixedChannel the mix), -2 while Auto
  // waits for the tape's signal.
  int Channel() const { return m_channel; }

 private:
  struct Splice {  // from this sample of the reading on, the master is shifted
    int64_t m_reading = 0;
    int64_t m_master = 0;
  };
  struct Shared;

  void EndWith(CaptureEnd end, const std::string& error);
  void EndSkip(Shared& shared) const;  // with the shared lock held
  void Decode(std::span<const int16_t> frames);
  void ChooseChannel(std::span<const int16_t> frames);
  void PushChannel(std::span<const int16_t> frames, int channel, TapeRecoverer& recoverer);
  void Collect(CaptureNews& news);
  RecoveredFile InMaster(const RecoveredFile& file) const;
  double MasterSeconds(double readingSeconds) const;
  bool Touched(const RecoveredFile& file) const;
  std::vector<int> TouchedRecords(const RecoveredFile& file) const;
  void RereadFromMaster(CaptureResult& result, const RecoverProgress& progress);

  CaptureStream& m_stream;
  CaptureOptions m_options;
  SoundFormat m_format;
  MasterFile m_master;
  std::unique_ptr<Shared> m_shared;
  std::atomic<CaptureEnd> m_end{CaptureEnd::Running};
  std::atomic<bool> m_stopAsked{false};
  std::thread m_thread;
  bool m_opened = false;

  std::string m_endError;  // under the shared lock

  // The pump's own.
  std::vector<int16_t> m_readBlock;
  std::chrono::steady_clock::time_point m_lastFrames{};

  // The decoding's own.
  std::vector<int16_t> m_takeBlock;
  std::vector<float> m_samples;
  int m_channel = -2;
  bool m_chosenNow = false;
  std::vector<std::unique_ptr<TapeRecoverer>> m_recoverers;  // one per channel while choosing
  std::vector<double> m_bandEnergy;                          // while choosing
  std::vector<double> m_bandState;
  int64_t m_chooseFrames = 0;
  int64_t m_read = 0;  // samples pushed into the reading
  std::vector<Splice> m_splices;
  std::vector<RecoveredFile> m_files;  // begun and ended, in master time
  std::vector<bool> m_trusted;         // of the ended files
  size_t m_endedLive = 0;              // files the reading has ended
  size_t m_reported = 0;               // records of the file in progress already told
  std::vector<CaptureGap> m_gaps;
};

std::string_view CaptureEndText(CaptureEnd end);

}  // namespace tavlin
