#include "golden/GoldenCases.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "core/ListingFixtures.h"
#include "core/TapeRecording.h"
#include "debug/DebugData.h"
#include "fiad/FiadFile.h"
#include "synth/SaveWav.h"
#include "viewer/Listing.h"

namespace tavlin::golden {

namespace {

namespace fs = std::filesystem;
using test::Record;
using test::TapeBits;

const fs::path kCorpus = TAVLIN_CORPUS_DIR;

using Bytes = std::vector<uint8_t>;

// --- How outputs are written into a case's text ---------------------------

void Section(std::string& out, const std::string& name, const std::string& body) {
  out += "=== " + name + " (" + std::to_string(body.size()) + " bytes)\n" + body + "\n";
}

std::string Hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 15]);
    if (i % 32 == 31 || i + 1 == bytes.size()) text.push_back('\n');
  }
  return text;
}

// Large outputs (recordings, pictures) are kept as their length and a 64-bit
// FNV-1a digest.
std::string Digest(const uint8_t* data, size_t size) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < size; ++i) {
    hash ^= data[i];
    hash *= 1099511628211ull;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%zu bytes, fnv1a64 %016llx", size,
                static_cast<unsigned long long>(hash));
  return text;
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// --- Recordings -------------------------------------------------------------

// Quiet noise of +-2 levels, the same every time.
void AddNoise(Bytes& samples, size_t count, uint32_t seed) {
  for (size_t i = 0; i < count; ++i) {
    seed = seed * 1664525u + 1013904223u;
    samples.push_back(static_cast<uint8_t>(126 + (seed >> 24) % 5));
  }
}

Bytes Samples(const TapeBits& tape, WaveTableId table) {
  return test::Render(tape, table).m_samples;
}

std::vector<Record> Records(int count, int seed) {
  std::vector<Record> records;
  for (int r = 1; r <= count; ++r) records.push_back(test::PatternRecord(r + seed));
  return records;
}

// Five seconds of quiet noise (Skip Time 4 passes over it), two tape files
// with a second of noise between them, and half a second after.
Bytes TwoFileRecording(WaveTableId table, bool leadIn = true) {
  Bytes samples;
  if (leadIn) AddNoise(samples, 5 * kSampleRate, 7);
  TapeBits first;
  first.File(Records(3, 0));
  const Bytes a = Samples(first, table);
  samples.insert(samples.end(), a.begin(), a.end());
  AddNoise(samples, kSampleRate, 11);
  TapeBits second;
  second.File(Records(2, 10));
  const Bytes b = Samples(second, table);
  samples.insert(samples.end(), b.begin(), b.end());
  AddNoise(samples, kSampleRate / 2, 13);
  return test::WavFile(samples);
}

// One file of five records in which record 2 loses copy A's data mark and copy
// B's checksum, and record 4's copy A has a flipped bit: mark retries, a
// record bad in both copies, and a repair from copy B.
Bytes DamagedRecording(WaveTableId table) {
  TapeBits tape;
  const TapeBits::FileLayout layout = tape.File(Records(5, 3));
  for (int bit = 0; bit < 8; ++bit) tape.Set(layout.Mark(2, 0) + bit, 0);
  tape.Flip(layout.ChecksumCell(2, 1) + 3);
  tape.Flip(layout.DataBit(4, 0, 10, 2));
  Bytes samples;
  AddNoise(samples, 5 * kSampleRate, 5);
  const Bytes tapeSamples = Samples(tape, table);
  samples.insert(samples.end(), tapeSamples.begin(), tapeSamples.end());
  AddNoise(samples, kSampleRate, 9);
  return test::WavFile(samples);
}

// --- Runs --------------------------------------------------------------------

struct RunSetup {
  TuningSettings m_settings;
  bool m_debug = false;
  bool m_storeFromDebug = false;
  bool m_windows = false;  // Status and Monitor ticked
  int m_stopAtPoll = -1;
};

// The run's outputs: how it ended, the log, the boxes, every stored FIAD.
void Describe(std::string& out, const Session& session, const test::RunHost& host,
              const RunResult& result, const std::string& prefix) {
  Section(out, prefix + "result",
          "end " + std::to_string(static_cast<int>(result.m_end)) + ", files " +
              std::to_string(result.m_filesFinished) + ", failed records " +
              std::to_string(result.m_failedRecords));
  Section(out, prefix + "log", session.m_log.Text());
  std::string messages;
  for (const std::string& message : host.m_messages) messages += message + "\n";
  Section(out, prefix + "messages", messages);
  for (int slot = 1; slot <= kFiadCapacity; ++slot) {
    if (!session.m_fiads.m_slots[slot].m_used) continue;
    Section(out, prefix + "fiad " + SlotName(session.m_fiads, slot),
            Hex(FiadFileBytes(session.m_fiads.m_slots[slot].m_fiad)));
  }
}

std::string Run(const Bytes& wav, const RunSetup& setup, int runs = 1) {
  const std::unique_ptr<Session> session = CreateSession();
  session->m_settings = setup.m_settings;
  session->m_run.m_gatherDebug = setup.m_debug;
  test::RunHost host;
  host.m_storeFromDebug = setup.m_storeFromDebug;
  host.m_fiadName = "DBG";
  host.m_statusTicked = setup.m_windows;
  host.m_monitorTicked = setup.m_windows;
  host.m_stopAtPoll = setup.m_stopAtPoll;
  std::string out;
  for (int run = 1; run <= runs; ++run) {
    const test::Conversion conversion = test::Convert(*session, host, wav);
    Describe(out, *session, host, conversion.m_result,
             runs > 1 ? "run " + std::to_string(run) + " " : "");
  }
  if (setup.m_debug) {
    Section(out, "debug data", DebugDataText(session->m_capture, session->m_tape));
  }
  if (setup.m_windows) {
    const MonitorImage& image = session->m_monitor;
    Section(out, "monitor",
            Digest(reinterpret_cast<const uint8_t*>(image.Data()),
                   sizeof(Rgb) * MonitorImage::kWidth * MonitorImage::kHeight));
    std::string calls;
    for (const std::string& call : host.m_calls) calls += call + "\n";
    Section(out, "window calls", calls);
  }
  return out;
}

TuningSettings Methods(int detection, int recognition) {
  TuningSettings settings;
  settings.m_detectionMethod = static_cast<DetectionMethod>(detection);
  settings.m_recognitionMethod = static_cast<RecognitionMethod>(recognition);
  return settings;
}

// --- Listings and synthesis -------------------------------------------------

// The listing (with and without record numbers) and the dump of a FIAD file.
std::string ListAndDump(const Bytes& file, const std::string& fileName) {
  const std::unique_ptr<Session> session = CreateSession();
  FiadRead read = ReadFiad(file, fileName);
  std::string out;
  if (!read.m_fiad) {
    Section(out, "refused", fileName);
    return out;
  }
  Host quiet;
  const int slot = AddFiadToList(session->m_fiads, session->m_log, quiet, std::move(*read.m_fiad));
  for (bool records : {false, true}) {
    session->m_listing.m_showRecords = records;
    session->m_listing.m_textOnlyMode = true;
    ShowBasicListing(session->m_listing, session->m_fiads, ListingWorkBuffer(session->m_tape),
                     slot);
    Section(out, records ? "listing with records" : "listing", session->m_listing.m_text);
    Section(out, "header", session->m_listing.m_header);
  }
  session->m_listing.m_showRecords = false;
  ShowBasicListing(session->m_listing, session->m_fiads, ListingWorkBuffer(session->m_tape), slot);
  ShowRawData(session->m_listing, ListingWorkBuffer(session->m_tape));
  FinishListing(session->m_listing, ListingWorkBuffer(session->m_tape));
  Section(out, "dump", session->m_listing.m_text);
  return out;
}

std::string Synthesise(const Bytes& file, const std::string& fileName) {
  const FiadRead read = ReadFiad(file, fileName);
  std::string out;
  if (!read.m_fiad) return out;
  for (int method = static_cast<int>(RecognitionMethod::Natural);
       method <= static_cast<int>(RecognitionMethod::DcOffset); ++method) {
    TuningSettings settings;
    settings.m_recognitionMethod = static_cast<RecognitionMethod>(method);
    Bytes wav;
    const Outcome done = StreamWav(settings, *read.m_fiad, [&wav](std::span<const uint8_t> b) {
      wav.insert(wav.end(), b.begin(), b.end());
    });
    Section(out, "wav " + std::to_string(method),
            done ? Digest(wav.data(), wav.size()) : done.Message());
  }
  return out;
}

std::vector<fs::path> CorpusFiles(const fs::path& folder, bool wavs) {
  std::vector<fs::path> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    const bool isWav = ext == ".wav";
    const bool isText = ext == ".txt" || ext == ".bas" || ext == ".md";
    if (wavs ? isWav : (!isWav && !isText)) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string CaseName(const fs::path& path) {
  std::string name = fs::relative(path, kCorpus).string();
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

}  // namespace

std::vector<GoldenCase> GoldenCases() {
  std::vector<GoldenCase> cases;
  const auto add = [&cases](std::string name, std::function<std::string()> run,
                            bool corpus = false) {
    cases.push_back({std::move(name), corpus, std::move(run)});
  };

  // Every detection and recognition method on recordings of two tables.
  for (const auto& [tableName, table] :
       {std::pair{"natural", WaveTableId::Natural}, std::pair{"sine", WaveTableId::Sine}}) {
    for (int detection = 1; detection <= 5; ++detection) {
      for (int recognition = 1; recognition <= 6; ++recognition) {
        add(std::string("methods-") + tableName + "-d" + std::to_string(detection) + "-r" +
                std::to_string(recognition),
            [table, detection, recognition] {
              return Run(TwoFileRecording(table), {Methods(detection, recognition)});
            });
      }
    }
  }

  // Tunings off the defaults.
  struct Tuned {
    const char* m_name;
    void (*m_tune)(TuningSettings&);
    bool m_leadIn;
  };
  const Tuned tunings[] = {
      {"skip-time-0", [](TuningSettings& s) { s.m_skipTime = 0; }, false},
      {"skip-time-0-with-lead-in", [](TuningSettings& s) { s.m_skipTime = 0; }, true},
      {"fixed-volume",
       [](TuningSettings& s) {
         s.m_autoVolume = false;
         s.m_volumeUpper = 0.75f;
         s.m_volumeLower = -0.8f;
       },
       true},
      {"fixed-volume-loud",
       [](TuningSettings& s) {
         s.m_autoVolume = false;
         s.m_volumeUpper = 1.3f;
         s.m_volumeLower = -1.25f;
       },
       true},
      {"time-threshold-0", [](TuningSettings& s) { s.m_timeThreshold = 0; }, true},
      {"time-threshold-12", [](TuningSettings& s) { s.m_timeThreshold = 12; }, true},
      {"tolerance-40", [](TuningSettings& s) { s.m_tolerance = 40; }, true},
      {"tolerance-600-natural-detection",
       [](TuningSettings& s) {
         s.m_tolerance = 600;
         s.m_detectionMethod = DetectionMethod::Natural;
       },
       true},
      {"forward-detection-2", [](TuningSettings& s) { s.m_forwardDetectionStart = 2; }, true},
      {"forward-detection-14", [](TuningSettings& s) { s.m_forwardDetectionStart = 14; }, true},
      {"dc-offset-method-120",
       [](TuningSettings& s) {
         s.m_recognitionMethod = RecognitionMethod::DcOffset;
         s.m_dcOffset = 120;
       },
       true},
      {"dc-shift-140-sine", [](TuningSettings& s) { s.m_dcOffset = 140; }, true},
  };
  for (const Tuned& tuned : tunings) {
    add(std::string("tuning-") + tuned.m_name, [tuned] {
      RunSetup setup;
      tuned.m_tune(setup.m_settings);
      return Run(TwoFileRecording(WaveTableId::Sine, tuned.m_leadIn), setup);
    });
  }

  // Damage: mark retries with every recogniser variant, both copies bad, a
  // copy B that saves the record.
  for (const auto& [name, table, recognition] :
       {std::tuple{"sine", WaveTableId::Sine, RecognitionMethod::Sine},
        std::tuple{"square", WaveTableId::Square, RecognitionMethod::Square},
        std::tuple{"square-dc-offset", WaveTableId::Square, RecognitionMethod::DcOffset}}) {
    add(std::string("damaged-") + name, [table, recognition] {
      return Run(DamagedRecording(table), {Methods(static_cast<int>(DetectionMethod::WaveMidpoint),
                                                   static_cast<int>(recognition))});
    });
  }

  // Debug runs: stored from the Debug window, and left in the capture.
  for (bool store : {true, false}) {
    add(std::string("debug-") + (store ? "stored" : "kept"), [store] {
      RunSetup setup;
      setup.m_debug = true;
      setup.m_storeFromDebug = store;
      return Run(DamagedRecording(WaveTableId::Sine), setup);
    });
  }

  add("two-runs-one-session", [] { return Run(TwoFileRecording(WaveTableId::Sine), {}, 2); });
  add("status-and-monitor-open", [] {
    RunSetup setup;
    setup.m_windows = true;
    return Run(TwoFileRecording(WaveTableId::Sine), setup);
  });
  add("stop-at-poll-400", [] {
    RunSetup setup;
    setup.m_stopAtPoll = 400;
    return Run(TwoFileRecording(WaveTableId::Sine), setup);
  });

  // A generated program, listed and dumped, and written as recordings.
  add("listing-generated", [] {
    const std::unique_ptr<Session> session = CreateSession();
    test::PutPlainFiad(*session, 1, "HELLO",
                       test::ProgramImage({{100, test::Tokens("{156}{199}{5}HELLO{0}")},
                                           {110, test::Tokens("{155}X{134}{201}{0}{100}{0}")}}));
    const Bytes file = FiadFileBytes(session->m_fiads.m_slots[1].m_fiad);
    return ListAndDump(file, "HELLO") + Synthesise(file, "HELLO");
  });

  // The corpus: every recording decoded with the defaults and with Skip Time
  // 0; every FIAD listed, dumped and written as recordings.
  for (const fs::path& wav : CorpusFiles(kCorpus / "wav", true)) {
    for (int skip : {4, 0}) {
      add(
          "corpus-" + CaseName(wav) + "-skip" + std::to_string(skip),
          [wav, skip] {
            RunSetup setup;
            setup.m_settings.m_skipTime = static_cast<int8_t>(skip);
            return Run(ReadFile(wav), setup);
          },
          true);
    }
  }
  for (const fs::path& fiad : CorpusFiles(kCorpus / "fiad", false)) {
    add(
        "corpus-" + CaseName(fiad),
        [fiad] {
          const Bytes file = ReadFile(fiad);
          const std::string name = fiad.filename().string();
          return ListAndDump(file, name) + Synthesise(file, name);
        },
        true);
  }
  return cases;
}

}  // namespace tavlin::golden
