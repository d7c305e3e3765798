// A capture fed by a device in memory: the frames arrive in pieces of 1 to
// 8192, the device's buffer runs over once, and the live reading falls behind
// once; the master, the FIADs and the log must come out as if the recording
// had been read from a file. Then the ways a capture ends badly.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "../core/FiadTestFiles.h"
#include "SoundFixtures.h"
#include "audio/AudioFile.h"
#include "device/Levels.h"
#include "session/CaptureCommand.h"

namespace tavlin::test {
namespace {

constexpr int kRate = kSampleRate;

// Two files with four seconds of silence between them.
TapeModel TwoFileTape() {
  TapeModel tape;
  tape.m_files.push_back(PatternFile(6, 0));
  tape.m_files.push_back(PatternFile(2, 40));
  tape.m_pauseCells = TapePauseCells(4.0);
  return tape;
}

int64_t Frames(double seconds) {
  return static_cast<int64_t>(seconds * kRate);
}

struct Capture {
  TempDir m_dir;
  std::unique_ptr<Session> m_session = CreateSession();
  ScriptedHost m_host;
  std::unique_ptr<MemoryCapture> m_stream;
  std::unique_ptr<CaptureRun> m_run;

  Capture(MemoryCaptureScript script, CaptureOptions options = {}) {
    m_stream = std::make_unique<MemoryCapture>("line-in", std::move(script));
    if (options.m_masterPath.empty()) options.m_masterPath = m_dir.File("master.flac");
    options.m_pumpThread = false;
    m_run = std::make_unique<CaptureRun>(*m_session, m_host, *m_stream, options);
  }

  // Pumps and steps until the capture ends; while the master is inside
  // [stallFrom, stallTo) seconds the reading gets no step at all.
  const CaptureResult& Run(double stallFrom = -1, double stallTo = -1) {
    EXPECT_TRUE(m_run->Begin());
    for (int pumps = 0; m_run->Live().Running(); ++pumps) {
      if (m_run->Live().Seconds() > 120) {
        ADD_FAILURE() << "the capture never ended:\n" << Log().substr(0, 4000);
        m_run->Stop();
      }
      m_run->Live().Pump(0);
      const double at = m_run->Live().Seconds();
      if (at >= stallFrom && at < stallTo) continue;
      if (pumps % 16 != 0) continue;
      do {
        m_run->Step();
      } while (!m_run->Live().Drained());
    }
    return m_run->Finish();
  }

  std::string Log() const { return m_session->m_log.Text(); }
};

TEST(CaptureInPieces, SameFiadsAsTheRecordingDespiteAnOverrunAndAReadingThatFellBehind) {
  const TapeModel tape = TwoFileTape();
  const std::vector<int16_t> mono = PlayedSamples(tape);
  const std::vector<std::string> expected = FiadsOfRecording(mono, kRate);
  ASSERT_EQ(expected.size(), 2u);

  MemoryCaptureScript script;
  script.m_format = {kRate, 2};
  script.m_frames = Spread(mono, 2, 1);  // the tape on the right channel
  script.m_pieces = {1, 8192, 7, 4096, 300, 2, 8000, 64, 1500, 3, 5000, 999};
  // The device loses 50 ms in the silence between the two files.
  const int64_t fileOneEnd = tape.FileStart(1) * kCellSamples - TapePauseCells(4.0) * kCellSamples;
  script.m_overruns.push_back({fileOneEnd + Frames(2.0), Frames(0.05)});
  CaptureOptions options;
  options.m_silenceSeconds = 5;  // longer than the pause between the files
  options.m_decodeBufferSeconds = 1;
  Capture capture(script, options);
  // In the middle of the first file's records, the reading gets no time for
  // two seconds: it falls more than its buffer behind.
  const CaptureResult& result = capture.Run(7.0, 9.0);

  EXPECT_EQ(result.m_end, CaptureEnd::Silence);
  EXPECT_EQ(FiadsOf(*capture.m_session, capture.m_run->Names()), expected);
  EXPECT_TRUE(capture.m_run->AllGood());
  ASSERT_EQ(result.m_files.size(), 2u);
  EXPECT_TRUE(result.m_files[0].m_reread);
  EXPECT_FALSE(result.m_files[1].m_reread);

  ASSERT_EQ(result.m_gaps.size(), 2u);
  EXPECT_FALSE(result.m_gaps[0].m_inMaster);
  EXPECT_NEAR(result.m_gaps[0].m_seconds, 8.0, 0.3);
  EXPECT_TRUE(result.m_gaps[1].m_inMaster);
  EXPECT_NEAR(result.m_gaps[1].m_length, 0.05, 1e-9);
  const std::string log = capture.Log();
  EXPECT_NE(log.find("Reading the right channel, which carries the tape's signal."),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("The live reading fell behind at "), std::string::npos) << log;
  EXPECT_NE(log.find("Lost 0.05 s at "), std::string::npos) << log;
  // The reading skipped from 8 s on, in the third and fourth records.
  EXPECT_NE(log.find("; frames were lost in it (Rec #"), std::string::npos) << log;
  EXPECT_NE(log.find("), so it is not trusted and is read again from the master"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("read again from the master.\r\n"), std::string::npos) << log;
  // The second file was stored while the tape played, the first at the end,
  // under the name of its place on the tape.
  EXPECT_LT(log.find("FIAD stored as: TAPE2"), log.find("Capture stopped")) << log;
  EXPECT_GT(log.find("FIAD stored as: TAPE1"), log.find("Capture stopped")) << log;

  // The master holds every frame the device delivered, as it came.
  AudioFile master;
  ASSERT_TRUE(master.Open(capture.m_dir.File("master.flac")));
  EXPECT_EQ(master.Format().m_channels, 2);
  EXPECT_EQ(master.Format().m_rate, kRate);
  EXPECT_EQ(master.Format().m_frames, capture.m_stream->Delivered());
  EXPECT_EQ(master.Format().m_bits, 16);
}

// Any piece size gives the same FIADs; the log tells every record as it is
// decided, before its file ends.
TEST(CaptureInPieces, EveryPieceSizeReadsAlike) {
  TapeModel tape;
  tape.m_files.push_back(PatternFile(2, 7));
  const std::vector<int16_t> mono = PlayedSamples(tape);
  const std::vector<std::string> expected = FiadsOfRecording(mono, kRate);
  for (const std::vector<size_t>& pieces :
       std::vector<std::vector<size_t>>{{1}, {8192}, {1, 8192, 17}, {4095, 1}}) {
    MemoryCaptureScript script;
    script.m_format = {kRate, 1};
    script.m_frames = mono;
    script.m_pieces = pieces;
    CaptureOptions options;
    options.m_silenceSeconds = 1;
    Capture capture(script, options);
    const CaptureResult& result = capture.Run();
    EXPECT_EQ(FiadsOf(*capture.m_session, capture.m_run->Names()), expected)
        << "pieces of " << pieces.front();
    EXPECT_TRUE(result.m_gaps.empty());
    const std::string log = capture.Log();
    EXPECT_LT(log.find("  Rec #1 at "), log.find("  Rec #2 at ")) << log;
    EXPECT_LT(log.find("  Rec #2 at "), log.find(" ends: 2 records, all read.")) << log;
  }
}

TEST(CaptureEnds, ADeviceThatGoesAwayKeepsWhatWasCaptured) {
  const TapeModel tape = TwoFileTape();
  const std::vector<int16_t> mono = PlayedSamples(tape);
  const std::vector<std::string> expected = FiadsOfRecording(mono, kRate);
  MemoryCaptureScript script;
  script.m_format = {kRate, 1};
  script.m_frames = mono;
  // Unplugged in the pause after the first file.
  script.m_failAt = tape.FileStart(1) * kCellSamples - Frames(2.0);
  Capture capture(script);
  const CaptureResult& result = capture.Run();

  EXPECT_EQ(result.m_end, CaptureEnd::DeviceFailed);
  EXPECT_EQ(result.m_error, "The input device 'line-in' went away (unplugged?).");
  EXPECT_NE(capture.Log().find("The input device 'line-in' went away (unplugged?).\r\nWhat was "
                               "captured up to then is kept in the master and read."),
            std::string::npos)
      << capture.Log();
  ASSERT_EQ(capture.m_run->Names().size(), 1u);
  EXPECT_EQ(FiadsOf(*capture.m_session, capture.m_run->Names()).front(), expected.front());
  AudioFile master;
  ASSERT_TRUE(master.Open(capture.m_dir.File("master.flac")));
  EXPECT_EQ(master.Format().m_frames, script.m_failAt);
}

TEST(CaptureEnds, AFullDiskStopsTheCaptureAndTheMasterStaysReadable) {
  const TapeModel tape = TwoFileTape();
  MemoryCaptureScript script;
  script.m_format = {kRate, 1};
  script.m_frames = PlayedSamples(tape);
  Capture capture(script);
  CaptureResult result;
  {
    const FileSizeLimit limit(96 * 1024);
    result = capture.Run();
  }
  EXPECT_EQ(result.m_end, CaptureEnd::MasterFailed);
  const std::string master = capture.m_dir.File("master.flac");
  EXPECT_EQ(result.m_error, "The master recording '" + master + "' could not be written on (" +
                                std::strerror(EFBIG) + ").");
  EXPECT_NE(capture.Log().find(result.m_error), std::string::npos);
  // What reached the disk is a recording that opens, as long as the capture was.
  AudioFile file;
  ASSERT_TRUE(file.Open(master)) << file.Format().m_frames;
  EXPECT_GT(file.Format().m_frames, 0);
  EXPECT_NEAR(file.Format().Seconds(), result.m_seconds, 0.2);
}

TEST(CaptureOpen, RefusesWhatItCannotRecordBeforeWritingAnything) {
  struct Case {
    SoundFormat m_format;
    ChannelChoice m_channel;
    bool m_masterThere;
    std::string m_message;
  };
  const std::vector<Case> cases = {
      {{6000, 1},
       ChannelChoice::Auto,
       false,
       "The device 'line-in' runs at 6000 Hz; Recover reads 8000 Hz to 705600 Hz. Set the "
       "device to another rate."},
      {{48000, 1},
       ChannelChoice::Right,
       false,
       "The device 'line-in' has one channel; there is no right one to read."},
      {{48000, 12},
       ChannelChoice::Auto,
       false,
       "The device 'line-in' sends 12 channels; Tavlin records 1 to 8."},
      {{48000, 2}, ChannelChoice::Auto, true, "is already there"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string master = dir.File("m.flac");
    if (c.m_masterThere) WriteAll(master, {1, 2, 3});
    MemoryCaptureScript script;
    script.m_format = c.m_format;
    MemoryCapture stream("line-in", script);
    CaptureOptions options;
    options.m_masterPath = master;
    options.m_channel = c.m_channel;
    LiveCapture capture(stream, options);
    const Outcome opened = capture.Open();
    EXPECT_FALSE(opened);
    EXPECT_NE(opened.Message().find(c.m_message), std::string::npos) << opened.Message();
    EXPECT_EQ(std::filesystem::exists(master), c.m_masterThere) << c.m_message;
    if (c.m_masterThere) {
      EXPECT_EQ(ReadAll(master), (Bytes{1, 2, 3}));
    }
  }
  MemorySound none;
  std::unique_ptr<CaptureStream> stream;
  EXPECT_EQ(none.OpenCapture("", stream).Message(), "The sound server has no input device.");
  EXPECT_EQ(none.OpenCapture("usb", stream).Message(),
            "There is no input device 'usb'; 'tavlin-cli devices' lists them.");
}

TEST(CaptureLevels, TheHintFollowsTheLoudestSampleOfTheLastSecond) {
  struct Case {
    int m_amplitude;
    LevelHint m_hint;
  };
  for (const Case& c : std::vector<Case>{{16000, LevelHint::Good},
                                         {1000, LevelHint::TooQuiet},
                                         {40, LevelHint::NoSignal},
                                         {32767, LevelHint::Clipping}}) {
    LevelMeter meter(kRate);
    std::vector<int16_t> tone(kRate);
    for (size_t k = 0; k < tone.size(); ++k) {
      tone[k] = static_cast<int16_t>(k % 32 < 16 ? c.m_amplitude : -c.m_amplitude);
    }
    meter.Add(tone, 1);
    EXPECT_EQ(meter.Reading().m_hint, c.m_hint) << c.m_amplitude;
    EXPECT_NEAR(meter.Reading().m_peakDb, ToDb(c.m_amplitude / 32768.0), 1e-9);
  }
  // Silence is what lies far below the loudest stretch so far: a tone, then
  // hiss 30 dB below it.
  LevelMeter meter(kRate);
  std::vector<int16_t> tone(kRate);
  for (size_t k = 0; k < tone.size(); ++k) tone[k] = k % 32 < 16 ? 10000 : -10000;
  meter.Add(tone, 1);
  EXPECT_EQ(meter.SoundUntil(), kRate);
  std::vector<int16_t> hiss(kRate);
  for (size_t k = 0; k < hiss.size(); ++k) hiss[k] = k % 2 == 0 ? 300 : -300;
  meter.Add(hiss, 1);
  EXPECT_EQ(meter.SoundUntil(), kRate);
  EXPECT_EQ(meter.Frames(), 2 * kRate);
}

}  // namespace
}  // namespace tavlin::test
