// The walk takes the samples that need no test in stretches; taking every
// sample on its own must give the same run, and so must a run driven in steps
// that pauses at every poll. Each case converts one recording both ways and
// compares everything the run leaves behind: how it ended, the log, the
// FIADs, the debug capture, the decoder's state, the poll counter, the
// Monitor's picture, and the read position at every poll, every log show and
// every decoded byte (so a bit delivered one sample early or late shows).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "TapeRecording.h"
#include "debug/DebugData.h"
#include "fiad/FiadFile.h"

namespace tavlin::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Adds `amplitude` levels of noise, the same every time, to every sample.
void AddNoise(Bytes& samples, int amplitude, uint32_t seed) {
  for (uint8_t& sample : samples) {
    seed = seed * 1664525u + 1013904223u;
    const int noise = static_cast<int>((seed >> 16) % (2 * amplitude + 1)) - amplitude;
    sample = static_cast<uint8_t>(std::clamp(sample + noise, 0, 255));
  }
}

std::vector<Record> Records(int count, int seed) {
  std::vector<Record> records;
  for (int r = 1; r <= count; ++r) records.push_back(PatternRecord(r + seed));
  return records;
}

// Quiet lead-in, two files with a stretch of faint noise between them, and
// quiet after; `noise` levels of noise over all of it.
Bytes TwoFiles(WaveTableId table, int noise) {
  Bytes samples;
  AddSilence(samples, kSampleRate / 2);
  TapeBits first;
  first.File(Records(3, 0), -1, -1, 200);
  const Bytes a = Render(first, table).m_samples;
  samples.insert(samples.end(), a.begin(), a.end());
  AddSilence(samples, kSampleRate / 3);
  TapeBits second;
  second.File(Records(2, 20), -1, -1, 200);
  const Bytes b = Render(second, table).m_samples;
  samples.insert(samples.end(), b.begin(), b.end());
  AddSilence(samples, kSampleRate / 4);
  AddNoise(samples, std::max(noise, 2), 17);
  return WavFile(samples);
}

// One file whose record 2 lost copy A's data mark and copy B's checksum and
// whose record 3 has a flipped bit in copy A: mark retries with every
// recogniser variant, a record bad in both copies, a record saved by copy B.
Bytes Damaged(WaveTableId table) {
  TapeBits tape;
  const TapeBits::FileLayout layout = tape.File(Records(4, 5), -1, -1, 200);
  for (int bit = 0; bit < 8; ++bit) tape.Set(layout.Mark(2, 0) + bit, 0);
  tape.Flip(layout.ChecksumCell(2, 1) + 3);
  tape.Flip(layout.DataBit(3, 0, 10, 2));
  Bytes samples = Render(tape, table).m_samples;
  AddSilence(samples, kSampleRate / 4);
  AddNoise(samples, 3, 29);
  return WavFile(samples);
}

// Bursts of loud samples with gaps of 30 to 50 quiet ones between them: the
// signal search counts its hits and starts again after every long gap.
Bytes Bursts() {
  Bytes samples;
  uint32_t seed = 3;
  while (samples.size() < 3 * static_cast<size_t>(kSampleRate)) {
    seed = seed * 1664525u + 1013904223u;
    const size_t loud = 50 + (seed >> 20) % 4000;
    for (size_t i = 0; i < loud; ++i) samples.push_back(i % 4 < 2 ? 230 : 25);
    AddSilence(samples, 30 + (seed >> 8) % 21);
  }
  return WavFile(samples);
}

// The read position at one moment of the run.
struct Moment {
  char m_kind;  // 'p' poll, 'l' log shown, 'b' byte decoded, 'w' Status position
  int64_t m_position;
  int64_t m_value;
  friend bool operator==(const Moment&, const Moment&) = default;
};

// Notes the read position at every poll, log show and decoded byte; ticks the
// Monitor box for the polls in [m_monitorFrom, m_monitorTo).
class WatchingHost : public RunHost {
 public:
  explicit WatchingHost(const WavReader& wav) : m_wav(wav) {}

  RunPoll PollRun() override {
    RunPoll poll = RunHost::PollRun();
    poll.m_monitorTicked = m_polls >= m_monitorFrom && m_polls < m_monitorTo;
    poll.m_pause = m_pauseAtEveryPoll;
    m_moments.push_back({'p', m_wav.Position(), m_polls});
    return poll;
  }
  void ShowLog(const std::string& log) override {
    RunHost::ShowLog(log);
    m_moments.push_back({'l', m_wav.Position(), static_cast<int64_t>(log.size())});
  }
  void ShowStatusByte(int32_t index, int value) override {
    m_moments.push_back({'b', m_wav.Position(), index * 256 + value});
  }
  void ShowStatusWavPos(int64_t offset) override {
    m_moments.push_back({'w', m_wav.Position(), offset});
  }

  int m_monitorFrom = -1;
  int m_monitorTo = -1;
  bool m_pauseAtEveryPoll = false;
  std::vector<Moment> m_moments;

 private:
  const WavReader& m_wav;
};

// The decoder's whole state, comparable.
auto DecoderFields(const DecoderState& d) {
  return std::tuple(d.m_cellPos, d.m_currentSample, d.m_signalFound, d.m_hitCount,
                    d.m_lastHitOffset, d.m_markAttempt, d.m_nominalCellEnd, d.m_sampleWindow,
                    d.m_lastCellLevel, d.m_midCrossing, d.m_previousSample);
}

struct RunCase {
  const char* m_name;
  std::function<Bytes()> m_recording;
  std::function<void(TuningSettings&)> m_tune;
  bool m_status = false;
  int m_monitorFrom = -1;  // polls with the Monitor box ticked
  int m_monitorTo = -1;
  int m_stopAtPoll = -1;
  bool m_debug = false;
  int m_runs = 1;  // runs in one session: the second starts from the first's state
};

struct Outcome {
  std::vector<RunResult> m_results;
  std::string m_log;
  std::vector<std::string> m_fiads;
  std::string m_debugData;
  std::array<int64_t, kCaptureRecords + 1> m_copyAPositions{};
  decltype(DecoderFields(DecoderState{})) m_decoder;
  int16_t m_pollCounter = 0;
  std::vector<Moment> m_moments;
  std::vector<std::string> m_calls;
  std::vector<std::string> m_messages;
  std::unique_ptr<MonitorImage> m_monitor = std::make_unique<MonitorImage>();
  int m_steps = 0;  // steps that returned before the run's end
  int m_debugFileEnds = 0;
};

// How a run is driven: in one call, or in steps with a pause at every poll
// (and the Debug window answered between two steps), as a window drives it.
enum class Driving { OneCall, Steps };

Outcome Convert(const RunCase& setup, const Bytes& recording, bool stretches,
                Driving driving = Driving::OneCall) {
  const std::unique_ptr<Session> session = CreateSession();
  if (setup.m_tune) setup.m_tune(session->m_settings);
  session->m_run.m_gatherDebug = setup.m_debug;
  session->m_run.m_wavPath = "/recordings/tape.wav";
  WavReader wav;
  WatchingHost host(wav);
  host.m_statusTicked = setup.m_status;
  host.m_monitorFrom = setup.m_monitorFrom;
  host.m_monitorTo = setup.m_monitorTo;
  host.m_stopAtPoll = setup.m_stopAtPoll;
  host.m_storeFromDebug = true;
  host.m_pauseAtEveryPoll = driving == Driving::Steps;
  Outcome out;
  for (int run = 0; run < setup.m_runs; ++run) {
    wav.OpenMemory(recording);
    ConversionRun conversion(*session, host, wav);
    conversion.UseStretches(stretches);
    if (driving == Driving::OneCall) {
      out.m_results.push_back(conversion.Run());
      continue;
    }
    conversion.Begin();
    for (RunStep step = conversion.Continue(); step != RunStep::Ended;
         step = conversion.Continue()) {
      ++out.m_steps;
      if (step == RunStep::DebugFileEnded) {
        ++out.m_debugFileEnds;
        conversion.DebugWindowClosed(host.RunDebugWindow(true));
      }
    }
    out.m_results.push_back(conversion.Finish());
  }
  out.m_log = session->m_log.Text();
  for (int slot = 1; slot <= kFiadCapacity; ++slot) {
    if (session->m_fiads.m_slots[slot].m_used) {
      const std::vector<uint8_t> bytes = FiadFileBytes(session->m_fiads.m_slots[slot].m_fiad);
      out.m_fiads.emplace_back(bytes.begin(), bytes.end());
    }
  }
  out.m_debugData = DebugDataText(session->m_capture, session->m_tape);
  out.m_copyAPositions = session->m_capture.m_copyAFilePos;
  out.m_decoder = DecoderFields(session->m_decoder);
  out.m_pollCounter = session->m_run.m_pollCounter;
  out.m_moments = std::move(host.m_moments);
  out.m_calls = host.m_calls;
  out.m_messages = host.m_messages;
  *out.m_monitor = session->m_monitor;
  return out;
}

const RunCase kSetups[] = {
    {"Defaults", [] { return TwoFiles(WaveTableId::Sine, 2); }, {}},
    {"DefaultsNoisy", [] { return TwoFiles(WaveTableId::Sine, 25); }, {}},
    {"NaturalRecordingSineTemplates", [] { return TwoFiles(WaveTableId::Natural, 6); },
     [](TuningSettings& s) { s.m_skipTime = 0; }},
    {"SquareSkipTime0", [] { return TwoFiles(WaveTableId::Square, 4); },
     [](TuningSettings& s) {
       s.m_skipTime = 0;
       s.m_recognitionMethod = RecognitionMethod::Square;
     }},
    {"TimeThreshold0", [] { return TwoFiles(WaveTableId::Sine, 12); },
     [](TuningSettings& s) {
       s.m_skipTime = 0;
       s.m_timeThreshold = 0;
     }},
    {"TimeThreshold12", [] { return TwoFiles(WaveTableId::Sine, 12); },
     [](TuningSettings& s) {
       s.m_skipTime = 0;
       s.m_timeThreshold = 12;
     }},
    {"ForwardDetection2", [] { return TwoFiles(WaveTableId::Sine, 8); },
     [](TuningSettings& s) {
       s.m_skipTime = 0;
       s.m_forwardDetectionStart = 2;
     }},
    {"ForwardDetection14", [] { return TwoFiles(WaveTableId::Sine, 8); },
     [](TuningSettings& s) {
       s.m_skipTime = 0;
       s.m_forwardDetectionStart = 14;
     }},
    {"Tolerance40", [] { return TwoFiles(WaveTableId::Sine, 8); },
     [](TuningSettings& s) {
       s.m_skipTime = 0;
       s.m_tolerance = 40;
     }},
    {"Tolerance600NaturalDetection", [] { return TwoFiles(WaveTableId::Natural, 8); },
     [](TuningSettings& s) {
       s.m_skipTime = 0;
       s.m_tolerance = 600;
       s.m_detectionMethod = DetectionMethod::Natural;
     }},
    {"SquareDetectionSquareRecognition", [] { return TwoFiles(WaveTableId::Square, 20); },
     [](TuningSettings& s) {
       s.m_skipTime = 0;
       s.m_detectionMethod = DetectionMethod::Square;
       s.m_recognitionMethod = RecognitionMethod::Square;
     }},
    {"TriangleDetection", [] { return TwoFiles(WaveTableId::Triangle1, 10); },
     [](TuningSettings& s) {
       s.m_skipTime = 0;
       s.m_detectionMethod = DetectionMethod::Triangle;
       s.m_recognitionMethod = RecognitionMethod::Triangle2;
     }},
    {"DcOffsetMethod", [] { return TwoFiles(WaveTableId::Sine, 10); },
     [](TuningSettings& s) {
       s.m_skipTime = 0;
       s.m_recognitionMethod = RecognitionMethod::DcOffset;
     }},
    {"DcOffsetMethodLevel120", [] { return TwoFiles(WaveTableId::Square, 30); },
     [](TuningSettings& s) {
       s.m_skipTime = 0;
       s.m_recognitionMethod = RecognitionMethod::DcOffset;
       s.m_dcOffset = 120;
       s.m_timeThreshold = 9;
     }},
    {"DcShift140", [] { return TwoFiles(WaveTableId::Sine, 6); },
     [](TuningSettings& s) {
       s.m_skipTime = 0;
       s.m_dcOffset = 140;
     }},
    {"FixedQuietVolume", [] { return TwoFiles(WaveTableId::Sine, 6); },
     [](TuningSettings& s) {
       s.m_skipTime = 0;
       s.m_autoVolume = false;
       s.m_volumeUpper = 0.3f;
       s.m_volumeLower = -0.3f;
     }},
    {"DamagedSine", [] { return Damaged(WaveTableId::Sine); },
     [](TuningSettings& s) { s.m_skipTime = 0; }},
    {"DamagedSquare", [] { return Damaged(WaveTableId::Square); },
     [](TuningSettings& s) {
       s.m_skipTime = 0;
       s.m_recognitionMethod = RecognitionMethod::Square;
     }},
    {"DamagedDcOffset", [] { return Damaged(WaveTableId::Square); },
     [](TuningSettings& s) {
       s.m_skipTime = 0;
       s.m_recognitionMethod = RecognitionMethod::DcOffset;
     }},
    {"SignalSearchOverBursts", Bursts, [](TuningSettings& s) { s.m_skipTime = 0; }},
    {"SignalSearchOverBurstsDcOffset", Bursts,
     [](TuningSettings& s) {
       s.m_skipTime = 0;
       s.m_recognitionMethod = RecognitionMethod::DcOffset;
     }},
    {"StatusOpen", [] { return TwoFiles(WaveTableId::Sine, 4); },
     [](TuningSettings& s) { s.m_skipTime = 0; }, true},
    // The Monitor draws every sample while it is open: the walk switches
    // between stretches and single samples as the box changes.
    {"MonitorTickedForAWhile", [] { return TwoFiles(WaveTableId::Sine, 4); },
     [](TuningSettings& s) { s.m_skipTime = 0; }, true, 40, 90},
    {"MonitorAlways", [] { return Damaged(WaveTableId::Sine); },
     [](TuningSettings& s) { s.m_skipTime = 0; }, false, 0, 1 << 30},
    {"StopInTheFirstFile", [] { return TwoFiles(WaveTableId::Sine, 4); },
     [](TuningSettings& s) { s.m_skipTime = 0; }, false, -1, -1, 120},
    {"DebugEndsAfterTheFirstFile", [] { return Damaged(WaveTableId::Sine); },
     [](TuningSettings& s) { s.m_skipTime = 0; }, false, -1, -1, -1, true},
    // The second run starts with the first one's window and poll counter.
    {"TwoRunsInOneSession", [] { return TwoFiles(WaveTableId::Sine, 9); },
     [](TuningSettings& s) { s.m_skipTime = 0; }, false, -1, -1, -1, false, 2},
};

void PrintTo(const RunCase& runCase, std::ostream* out) {
  *out << runCase.m_name;
}

class WalkStretchTest : public ::testing::TestWithParam<RunCase> {};

void ExpectSameRun(const Outcome& single, const Outcome& stretched) {
  ASSERT_EQ(single.m_results.size(), stretched.m_results.size());
  for (size_t i = 0; i < single.m_results.size(); ++i) {
    EXPECT_EQ(stretched.m_results[i].m_end, single.m_results[i].m_end);
    EXPECT_EQ(stretched.m_results[i].m_filesFinished, single.m_results[i].m_filesFinished);
    EXPECT_EQ(stretched.m_results[i].m_failedRecords, single.m_results[i].m_failedRecords);
  }
  EXPECT_EQ(stretched.m_log, single.m_log);
  EXPECT_EQ(stretched.m_fiads, single.m_fiads);
  EXPECT_EQ(stretched.m_debugData, single.m_debugData);
  EXPECT_EQ(stretched.m_copyAPositions, single.m_copyAPositions);
  EXPECT_TRUE(stretched.m_decoder == single.m_decoder) << "the decoder's state differs";
  EXPECT_EQ(stretched.m_pollCounter, single.m_pollCounter);
  EXPECT_EQ(stretched.m_calls, single.m_calls);
  EXPECT_EQ(stretched.m_messages, single.m_messages);
  ASSERT_EQ(stretched.m_moments.size(), single.m_moments.size());
  for (size_t i = 0; i < single.m_moments.size(); ++i) {
    const Moment& a = single.m_moments[i];
    const Moment& b = stretched.m_moments[i];
    ASSERT_EQ(b, a) << "moment " << i << " (" << a.m_kind << " at " << a.m_position << ", "
                    << a.m_value << ") differs: " << b.m_kind << " at " << b.m_position << ", "
                    << b.m_value;
  }
  const Rgb* picture = single.m_monitor->Data();
  EXPECT_TRUE(std::equal(picture, picture + MonitorImage::kWidth * MonitorImage::kHeight,
                         stretched.m_monitor->Data()))
      << "the Monitor's picture differs";
}

TEST_P(WalkStretchTest, StretchesGiveTheSameRunAsSingleSamples) {
  const RunCase& setup = GetParam();
  const Bytes recording = setup.m_recording();
  ExpectSameRun(Convert(setup, recording, false), Convert(setup, recording, true));
}

// A window drives the run in steps and takes its events between them; the
// steps end at polls the run would have made anyway.
TEST_P(WalkStretchTest, StepsGiveTheSameRunAsOneCall) {
  const RunCase& setup = GetParam();
  const Bytes recording = setup.m_recording();
  const Outcome whole = Convert(setup, recording, true);
  const Outcome stepped = Convert(setup, recording, true, Driving::Steps);
  ExpectSameRun(whole, stepped);
  const auto polls = std::count_if(whole.m_moments.begin(), whole.m_moments.end(),
                                   [](const Moment& m) { return m.m_kind == 'p'; });
  // Every poll of the walk paused it but one that pressed Stop (the first
  // poll of a run only reads the Status box), and a Debug file's end stopped
  // it once more.
  const auto unpaused =
      setup.m_runs + std::count_if(stepped.m_results.begin(), stepped.m_results.end(),
                                   [](const RunResult& r) { return r.m_end == RunEnd::UserBreak; });
  EXPECT_EQ(stepped.m_steps - stepped.m_debugFileEnds, polls - unpaused);
  EXPECT_EQ(stepped.m_debugFileEnds, setup.m_debug ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Runs, WalkStretchTest, ::testing::ValuesIn(kSetups),
                         [](const ::testing::TestParamInfo<RunCase>& info) {
                           return std::string(info.param.m_name);
                         });

// The comparison above means something only if the recordings give the runs
// they were made for: clean files, bad records, mark retries, a lost mark.
TEST(WalkStretchRecordings, GiveTheRunsTheyWereMadeFor) {
  struct Case {
    const char* m_name;
    RunEnd m_end;
    int m_files;
    int m_failedRecords;
    bool m_markRetries;
  };
  const Case cases[] = {
      {"Defaults", RunEnd::EndOfFile, 1, 0, false},  // Skip Time passes over the first file
      {"ForwardDetection2", RunEnd::EndOfFile, 2, 0, false},
      {"DcOffsetMethod", RunEnd::EndOfFile, 2, 0, false},
      {"NaturalRecordingSineTemplates", RunEnd::EndOfFile, 0, 4, true},
      {"DamagedSine", RunEnd::EndOfFile, 1, 1, true},
      {"DcOffsetMethodLevel120", RunEnd::LostDataMark, 1, 1, true},
      {"DebugEndsAfterTheFirstFile", RunEnd::EndRequested, 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_name);
    const RunCase* setup =
        std::find_if(std::begin(kSetups), std::end(kSetups),
                     [&c](const RunCase& s) { return std::string(s.m_name) == c.m_name; });
    ASSERT_NE(setup, std::end(kSetups));
    const Outcome out = Convert(*setup, setup->m_recording(), true);
    EXPECT_EQ(out.m_results[0].m_end, c.m_end);
    EXPECT_EQ(out.m_results[0].m_filesFinished, c.m_files);
    EXPECT_EQ(out.m_results[0].m_failedRecords, c.m_failedRecords);
    EXPECT_EQ(out.m_log.find("Bad Datamark @") != std::string::npos, c.m_markRetries);
  }
}

}  // namespace
}  // namespace tavlin::test
