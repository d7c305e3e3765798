// How far Recover can be trusted, measured on the tape channel of the tests.
//
//   tavlin_recover_reliability families [--start] [--seeds N] [--only TEXT]
//                                       [--file-records N] [--verbose]
//       every family of damage at the severities that matter, one row each:
//       the share of records read right and called good, the wrong records
//       called good, the share taken from copy A alone, and with --start the
//       share Start reads from the same recordings, and what Recover reads
//       (and calls good wrongly) with Start's readings weighed where it
//       left a record BAD. Files hold 10 records unless --file-records says.
//   tavlin_recover_reliability table [--records N] [--threads N] [--tsv FILE]
//                                    [--fuse-every N]
//       N records (1,000,000 by default) through channels drawn at random
//       from every model, impulses included: the records binned by the
//       chance of being wrong Recover stated, against the share that were
//       wrong, with 95 % intervals, and how many were accepted; beside it the
//       rule "the checksum matches" on the same copies. Every N-th file (4)
//       is played again through a channel of its own and the two takes
//       fused, in a table of its own; with --start, the records at 44100 Hz
//       again with Start's readings weighed. --tsv writes the tables for
//       the plot (tavlin_reliability_plot).
//
// `make reliability` runs both. It takes minutes; it is not a test.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/SampleSource.h"
#include "core/TapeRecording.h"
#include "recover/Fusion.h"
#include "recover/Recover.h"
#include "recover/StartOnChannel.h"
#include "recover/TapeChannel.h"
#include "session/RecoverCaptures.h"
#include "support/MemorySampleSource.h"

namespace tavlin::test {
namespace {

// What became of the records of one file.
struct Tally {
  int m_records = 0;
  int m_good = 0;   // read right and called good
  int m_wrong = 0;  // called good, but wrong
  int m_fromA = 0;  // called good from copy A as read
  int m_start = 0;  // read right by Start
  // With Start's readings weighed where Recover left a record BAD.
  int m_weighedGood = 0;
  int m_weighedWrong = 0;
};

// One record's verdict for the reliability table.
struct Verdict {
  double m_pWrong = 1;
  bool m_accepted = false;
  bool m_wrong = true;
  // The rule "the checksum matches": copy A as read if its checksum is
  // right, else copy B so.
  bool m_naiveAccepted = false;
  bool m_naiveWrong = false;
};

// The naive rule on a record's copies as Recover's front end read them.
void NaiveVerdict(const RecordCopies& copies, const Record& truth, Verdict& verdict) {
  for (const CopySoftBits* copy : {&copies.m_a, &copies.m_b}) {
    if (!copy->m_present) continue;
    std::array<int, kRecordBytes + 1> bytes{};
    for (int byte = 0; byte <= kRecordBytes; ++byte) {
      for (int bit = 0; bit < kBitsPerByte; ++bit) {
        bytes[static_cast<size_t>(byte)] =
            (bytes[static_cast<size_t>(byte)] << 1) |
            (copy->m_llrs[static_cast<size_t>(byte * kBitsPerByte + bit)] > 0 ? 1 : 0);
      }
    }
    int sum = 0;
    for (int byte = 0; byte < kRecordBytes; ++byte) sum += bytes[static_cast<size_t>(byte)];
    if (TapeChecksum(sum) != bytes[kRecordBytes]) continue;
    verdict.m_naiveAccepted = true;
    verdict.m_naiveWrong = !std::equal(truth.begin(), truth.end(), bytes.begin());
    return;
  }
}

// Recover on a recording of `records`; the verdict of every record the tape
// holds, in order (a record never found counts as a bad one, wrong).
RecoveredTape ReadTape(const std::vector<float>& recording, double rate) {
  MemorySampleSource source(recording, rate);
  RecoveredTape found;
  RecoverOptions options;
  options.m_keepCopies = true;
  RecoverTape(source, found, {}, options);
  return found;
}

std::vector<Verdict> TapeVerdicts(const RecoveredTape& found, const std::vector<Record>& records,
                                  Tally& tally, bool verbose = false) {
  std::vector<Verdict> verdicts(records.size());
  // The records are read into the first file found; a record called good
  // anywhere else (a file found twice, or in noise) is right only if the
  // tape holds it.
  bool taken = false;
  for (const RecoveredFile& file : found.m_files) {
    const bool ours = !taken && !file.m_records.empty();
    if (verbose) {
      std::printf(" file at %.2f s: %d records announced%s, %zu found\n", file.m_seconds,
                  file.m_announced, file.m_countAgreed ? "" : " (copies disagree)",
                  file.m_records.size());
    }
    for (size_t r = 0; r < file.m_records.size(); ++r) {
      const RecoveredRecord& record = file.m_records[r];
      const bool right =
          ours ? r < records.size() && record.m_bytes == records[r]
               : std::find(records.begin(), records.end(), record.m_bytes) != records.end();
      if (record.IsOk()) {
        if (right) {
          ++tally.m_good;
          tally.m_fromA += record.m_status == RecordStatus::CopyA;
        } else {
          ++tally.m_wrong;
        }
      }
      if (ours && r < records.size()) {
        verdicts[r] = {record.m_pWrong, record.IsOk(), !right};
        if (r < file.m_copies.size()) NaiveVerdict(file.m_copies[r], records[r], verdicts[r]);
      }
      if (verbose) {
        static const char* const kStatus[] = {"copy A", "copy B", "combined", "repaired", "BAD"};
        std::printf("  record %2zu: %-8s %s P(wrong) %.2e, %d bits set\n", r + 1,
                    kStatus[static_cast<int>(record.m_status)], right ? "right" : "WRONG",
                    record.m_pWrong, record.m_repairedBits);
        if (!right && ours && r < records.size()) {
          for (int i = 0; i < kRecordBytes; ++i) {
            if (record.m_bytes[i] != records[r][i]) {
              std::printf("    byte %d: %02x, not %02x\n", i, record.m_bytes[i], records[r][i]);
            }
          }
        }
      }
    }
    taken = taken || ours;
  }
  tally.m_records += static_cast<int>(records.size());
  return verdicts;
}

// A family of damage at one severity; `place` may set what varies per seed.
struct Family {
  std::string m_name;
  TapeCondition m_condition;
  std::function<void(TapeCondition&, std::mt19937&, int records)> m_place;
  int m_records = 10;
};

TapeCondition Noisy(double snr) {
  TapeCondition c;
  c.m_snrDb = snr;
  return c;
}

std::vector<Family> Families() {
  std::vector<Family> f;
  auto add = [&f](std::string name, TapeCondition c,
                  std::function<void(TapeCondition&, std::mt19937&, int)> place = {}) {
    f.push_back({std::move(name), std::move(c), std::move(place), 10});
  };
  // Two clicks of 1 to 3 ms at about twice the signal's peak in copy A of
  // every record, at random places.
  add("clicks: two in copy A of every record", TapeCondition{}, AddTwoClicksInCopyA);
  TapeCondition c = Noisy(20);
  c.m_clicksPerSecond = 3;
  add("clicks: 3 a second, 20 dB", c);
  c = Noisy(20);
  c.m_clicksPerSecond = 1;
  c.m_agcReleaseMs = 300;
  add("AGC pumping after clicks, 1 a second, 20 dB", c);
  for (const double hz : {50.0, 60.0}) {
    for (const double db : {-10.0, -3.0, 0.0, 3.0, 6.0}) {
      c = TapeCondition{};
      c.m_humHz = hz;
      c.m_humDb = db;
      char name[80];
      std::snprintf(name, sizeof name, "hum %g Hz with harmonics, %+g dB", hz, db);
      add(name, c);
    }
  }
  const auto samePlace = [](double level, double shortest, double longest) {
    return [=](TapeCondition& c, std::mt19937& random, int records) {
      AddSamePlaceDips(c, random, records, level, shortest, longest);
    };
  };
  add("same-place dips in both copies: to 20 %, 10-25 ms, 20 dB", Noisy(20),
      samePlace(0.2, 10, 25));
  add("same-place dips in both copies: to 50 %, 25 ms, no noise", TapeCondition{},
      samePlace(0.5, 25, 25));
  add("same-place dips in both copies: to 50 %, 6-12 ms, 12 dB", Noisy(12), samePlace(0.5, 6, 12));
  // Faint leader-like tones before the leader, with noise about as faint.
  for (const double snr : {35.0, 40.0}) {
    char name[80];
    c = Noisy(snr);
    c.m_silence = 2.5;
    c.m_printDb = -36;
    std::snprintf(name, sizeof name, "print-through of the leader at -36 dB, %g dB", snr);
    add(name, c);
    c = Noisy(snr);
    c.m_silence = 1;
    c.m_toneDb = -40;
    std::snprintf(name, sizeof name, "a 0.3 s tone at -40 dB, 0.2 s before the leader, %g dB", snr);
    add(name, c);
  }
  c = Noisy(20);
  c.m_dcDrift = 0.3;
  add("DC drift of 0.3, 20 dB", c);
  c = Noisy(20);
  c.m_clipTop = 0.4;
  add("clipped one-sided at 40 % of the peak, 20 dB", c);
  c = TapeCondition{};
  c.m_speed = -0.11;
  add("clean, 11 % slow (share from copy A)", c);
  c = Noisy(8);
  c.m_bandHighHz = 2500;
  c.m_speed = -0.03;
  c.m_dipsPerSecond = 2;
  c.m_dipMs = 20;
  c.m_dipLevel = 0.3;
  add("worn: low-pass 2.5 kHz, 8 dB, 3 % slow, 20 ms dips twice a second", c);
  for (const double snr : {-4.0, -5.0, -6.0}) {
    char name[80];
    std::snprintf(name, sizeof name, "white noise, %g dB", snr);
    add(name, Noisy(snr));
  }
  c = Noisy(0);
  c.m_snrDb = kNoNoise;
  c.m_pinkSnrDb = 0;
  add("pink noise, 0 dB", c);
  c = TapeCondition{};
  c.m_allPassHz = {800, 1600};
  add("phase: two all-pass sections", c);
  c.m_allPassHz = {600, 1000, 1600, 2400};
  add("phase: four all-pass sections", c);
  c = Noisy(10);
  c.m_wow = 0.02;
  c.m_flutter = 0.01;
  c.m_highPassHz = 800;
  c.m_humDb = -6;
  c.m_clicksPerSecond = 1;
  add("combined: 3 % wow, high-pass, hum -6 dB, clicks, 10 dB", c);
  return f;
}

// Recover, and where it leaves a record BAD, Start's readings weighed by the
// same decision, as `tavlin-cli recover` does it.
RecoveredTape WithStartWeighed(RecoveredTape found, const std::vector<float>& recording) {
  std::vector<CaptureRead> reads(1);
  reads[0].m_tape = std::move(found);
  const std::vector<uint8_t> image = StartImage(recording);
  FusedReading fused = FuseReadings(reads, [&](std::vector<CaptureRead>& more) {
    CaptureRead start;
    ReadStartCapture(std::make_shared<MemoryByteSource>(image), "tape.wav", start);
    more.push_back(std::move(start));
  });
  return std::move(fused.m_tape);
}

void WeighStart(RecoveredTape found, const std::vector<float>& recording,
                const std::vector<Record>& records, Tally& tally) {
  Tally weighed;
  TapeVerdicts(WithStartWeighed(std::move(found), recording), records, weighed);
  tally.m_weighedGood += weighed.m_good;
  tally.m_weighedWrong += weighed.m_wrong;
}

int RunFamilies(int seeds, bool withStart, const std::string& only, bool verbose, int fileRecords) {
  std::printf("%-70s %8s %8s %8s %8s %9s %8s\n", "family", "read", "wrong", "from A", "Start",
              "+Start", "wrong");
  for (Family family : Families()) {
    if (family.m_name.find(only) == std::string::npos) continue;
    if (fileRecords > 0) family.m_records = fileRecords;
    Tally tally;
    for (int seed = 0; seed < seeds; ++seed) {
      std::mt19937 random(1000 + seed);
      const std::vector<Record> records =
          RandomRecords(family.m_records, 4099 + 17 * static_cast<uint32_t>(seed));
      TapeCondition condition = family.m_condition;
      if (family.m_place) family.m_place(condition, random, family.m_records);
      TapeBits tape;
      const TapeBits::FileLayout layout = tape.File(records);
      const std::vector<float> recording =
          Transmit(tape, layout, condition, 4099 + static_cast<uint32_t>(seed));
      RecoveredTape found = ReadTape(recording, condition.m_rate);
      TapeVerdicts(found, records, tally, verbose);
      if (withStart && condition.m_rate == kSampleRate) {
        tally.m_start += StartRight(recording, records);
        WeighStart(std::move(found), recording, records, tally);
      }
    }
    const double n = tally.m_records;
    std::printf("%-70s %7.1f%% %8d %7.1f%%", family.m_name.c_str(), 100 * tally.m_good / n,
                tally.m_wrong, 100 * tally.m_fromA / n);
    if (withStart) {
      std::printf(" %7.1f%% %8.1f%% %8d", 100 * tally.m_start / n, 100 * tally.m_weighedGood / n,
                  tally.m_weighedWrong);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  return 0;
}

// A channel drawn from every model at once, each present with some chance.
TapeCondition RandomCondition(std::mt19937& random, int records) {
  std::uniform_real_distribution<double> u(0, 1);
  const auto chance = [&](double p) { return u(random) < p; };
  const auto between = [&](double a, double b) { return a + (b - a) * u(random); };
  TapeCondition c;
  const double rates[] = {22050, 44100, 44100, 44100, 48000, 48000, 96000};
  c.m_rate = rates[std::uniform_int_distribution<int>(0, 6)(random)];
  c.m_table = chance(0.2)   ? WaveTableId::Natural
              : chance(0.2) ? WaveTableId::Square
                            : WaveTableId::Sine;
  c.m_speed = between(-0.12, 0.12);
  c.m_wow = chance(0.5) ? between(0, 0.02) : 0;
  c.m_flutter = chance(0.5) ? between(0, 0.01) : 0;
  c.m_snrDb = chance(0.8) ? between(-6, 30) : kNoNoise;
  if (chance(0.2)) c.m_pinkSnrDb = between(-3, 30);
  if (chance(0.3)) c.m_highPassHz = between(100, 2500);
  if (chance(0.3)) {
    c.m_bandLowHz = between(100, 400);
    c.m_bandHighHz = between(2000, 6000);
  }
  if (chance(0.1)) c.m_allPassHz = {between(600, 1200), between(1200, 2400)};
  if (chance(0.3)) {
    c.m_humHz = chance(0.5) ? 50 : 60;
    c.m_humDb = between(-20, 6);
  }
  if (chance(0.35)) c.m_clicksPerSecond = between(0.3, 4);
  if (chance(0.15)) c.m_agcReleaseMs = between(100, 600);
  if (chance(0.2)) {
    c.m_dipsPerSecond = between(0.2, 3);
    c.m_dipMs = between(3, 30);
    c.m_dipLevel = between(0, 0.6);
  }
  if (chance(0.2)) {
    // Dips at the same place in both copies of some records.
    for (int r = 1; r <= records; ++r) {
      if (!chance(0.3)) continue;
      const double ms = between(3, 25);
      const int bit = static_cast<int>(u(random) * (520 - ms * 1.4));
      const double level = between(0, 0.6);
      for (int copy = 0; copy < 2; ++copy) c.m_dropouts.push_back({r, copy, bit, ms, level, 1});
    }
  }
  if (chance(0.1)) c.m_dcDrift = between(0, 0.4);
  if (chance(0.1)) c.m_clipTop = between(0.3, 0.8);
  if (chance(0.1)) c.m_clipGain = between(1, 6);
  if (chance(0.05)) {
    c.m_silence = 2.5;
    c.m_printDb = between(-45, -30);
  }
  c.m_inverted = chance(0.5);
  return c;
}

void Describe(const TapeCondition& c) {
  std::printf(
      "rate %g, table %d, speed %+.3f, wow %.3f, flutter %.3f, white %.1f dB, pink %.1f dB, "
      "high-pass %.0f Hz, band %.0f-%.0f Hz, all-pass %zu, hum %.1f dB at %g Hz, clicks %.2f/s, "
      "AGC %.0f ms, dips %.2f/s of %.1f ms to %.2f, same-place dips %zu, drift %.2f, clip top "
      "%.2f, clip gain %.2f, print %.1f dB, inverted %d\n",
      c.m_rate, static_cast<int>(c.m_table), c.m_speed, c.m_wow, c.m_flutter, c.m_snrDb,
      c.m_pinkSnrDb, c.m_highPassHz, c.m_bandLowHz, c.m_bandHighHz, c.m_allPassHz.size(), c.m_humDb,
      c.m_humHz, c.m_clicksPerSecond, c.m_agcReleaseMs, c.m_dipsPerSecond, c.m_dipMs, c.m_dipLevel,
      c.m_dropouts.size(), c.m_dcDrift, c.m_clipTop, c.m_clipGain, c.m_printDb, c.m_inverted);
}

// A 95 % interval for k events in n (Wilson's score interval).
void Interval(double k, double n, double& low, double& high) {
  if (n <= 0) {
    low = 0;
    high = 1;
    return;
  }
  const double z = 1.959964;
  const double p = k / n;
  const double centre = (p + z * z / (2 * n)) / (1 + z * z / n);
  const double half = z / (1 + z * z / n) * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n));
  low = k > 0 ? std::max(0.0, centre - half) : 0.0;  // none seen: the interval starts at 0
  high = std::min(1.0, centre + half);
}

// Bins of the stated chance of being wrong, by decade.
constexpr std::array<double, 11> kEdges = {0,    1e-15, 1e-12, 1e-9, 1e-6,  1e-5,
                                           1e-4, 1e-3,  1e-2,  1e-1, 1.0001};
constexpr int kBins = static_cast<int>(kEdges.size()) - 1;

// The records of one table: binned by their stated chance, and the rule's
// acceptance.
struct Table {
  struct Bin {
    int64_t m_count = 0;
    int64_t m_wrong = 0;
    int64_t m_accepted = 0;
    int64_t m_acceptedWrong = 0;
    double m_stated = 0;
  };
  std::array<Bin, kBins> m_bins{};
  int64_t m_records = 0, m_accepted = 0, m_acceptedWrong = 0;
  int64_t m_naiveAccepted = 0, m_naiveWrong = 0;
  int64_t m_withClicks = 0, m_clickWrong = 0;
  double m_statedAccepted = 0;

  void Add(const Verdict& v, bool clicks) {
    int bin = 0;
    while (bin + 1 < kBins && v.m_pWrong >= kEdges[static_cast<size_t>(bin + 1)]) ++bin;
    Bin& b = m_bins[static_cast<size_t>(bin)];
    ++b.m_count;
    b.m_wrong += v.m_wrong;
    b.m_stated += v.m_pWrong;
    b.m_accepted += v.m_accepted;
    b.m_acceptedWrong += v.m_accepted && v.m_wrong;
    ++m_records;
    if (v.m_accepted) {
      ++m_accepted;
      m_acceptedWrong += v.m_wrong;
      m_statedAccepted += v.m_pWrong;
    }
    m_naiveAccepted += v.m_naiveAccepted;
    m_naiveWrong += v.m_naiveAccepted && v.m_naiveWrong;
    if (clicks) {
      ++m_withClicks;
      m_clickWrong += v.m_accepted && v.m_wrong;
    }
  }

  // The table as text on standard output and as rows of `kind` in `tsv`.
  void Print(const char* kind, std::FILE* tsv) const {
    std::printf("%-22s %9s %12s %9s %12s %27s %9s\n", "stated P(wrong)", "records", "mean stated",
                "wrong", "wrong share", "95 % interval", "accepted");
    for (int bin = 0; bin < kBins; ++bin) {
      const Bin& b = m_bins[static_cast<size_t>(bin)];
      if (b.m_count == 0) continue;
      double low, high;
      Interval(static_cast<double>(b.m_wrong), static_cast<double>(b.m_count), low, high);
      const double from = kEdges[static_cast<size_t>(bin)];
      const double to = std::min(kEdges[static_cast<size_t>(bin + 1)], 1.0);
      const double stated = b.m_stated / static_cast<double>(b.m_count);
      const double share = static_cast<double>(b.m_wrong) / static_cast<double>(b.m_count);
      std::printf("[%7.0e, %7.0e) %9lld %12.2e %9lld %12.2e   [%10.2e, %10.2e] %9lld\n", from, to,
                  static_cast<long long>(b.m_count), stated, static_cast<long long>(b.m_wrong),
                  share, low, high, static_cast<long long>(b.m_accepted));
      if (tsv != nullptr) {
        std::fprintf(
            tsv, "bin\t%s\t%g\t%g\t%lld\t%.6g\t%lld\t%.6g\t%.6g\t%lld\t%lld\n", kind, from, to,
            static_cast<long long>(b.m_count), stated, static_cast<long long>(b.m_wrong), low, high,
            static_cast<long long>(b.m_accepted), static_cast<long long>(b.m_acceptedWrong));
      }
    }
    const auto rule = [&](const char* name, int64_t accepted, int64_t wrong) {
      double low, high;
      Interval(static_cast<double>(wrong), static_cast<double>(accepted), low, high);
      std::printf(
          "%s: accepted %lld of %lld (%.2f %%); wrong among them: %lld (%.2e, 95 %% interval "
          "[%.2e, %.2e])\n",
          name, static_cast<long long>(accepted), static_cast<long long>(m_records),
          100.0 * static_cast<double>(accepted) /
              static_cast<double>(std::max<int64_t>(m_records, 1)),
          static_cast<long long>(wrong),
          static_cast<double>(wrong) / static_cast<double>(std::max<int64_t>(accepted, 1)), low,
          high);
      if (tsv != nullptr) {
        std::fprintf(tsv, "rule\t%s\t%s\t%lld\t%lld\t%lld\t%.6g\t%.6g\n", kind, name,
                     static_cast<long long>(m_records), static_cast<long long>(accepted),
                     static_cast<long long>(wrong), low, high);
      }
    };
    rule("P(wrong) below 1e-4", m_accepted, m_acceptedWrong);
    rule("checksum matches", m_naiveAccepted, m_naiveWrong);
    std::printf(
        "stated chances of the accepted records sum to %.3g; records on tapes with clicks: "
        "%lld, wrong ones accepted there: %lld\n",
        m_statedAccepted, static_cast<long long>(m_withClicks),
        static_cast<long long>(m_clickWrong));
  }
};

// `wanted` records through random channels, in files of 32; every
// `fuseEvery`-th file is also played a second time through a channel of its
// own and the two takes fused (0: none).
int RunTable(int64_t wanted, int threads, int64_t only, bool verbose, const std::string& tsvPath,
             int fuseEvery, bool withStart) {
  constexpr int kRecordsPerFile = 32;
  Table single, fused, weighed;
  int64_t rescued = 0, rescuedWrong = 0;  // accepted only with Start's readings weighed
  std::mutex lock;
  std::atomic<int64_t> nextFile{0};
  const int64_t files = (wanted + kRecordsPerFile - 1) / kRecordsPerFile;
  auto work = [&] {
    for (int64_t file; (file = nextFile++) < files;) {
      if (only >= 0 && file != only) continue;
      std::mt19937 random(static_cast<uint32_t>(file * 2654435761u + 12345u));
      const std::vector<Record> data =
          RandomRecords(kRecordsPerFile, static_cast<uint32_t>(file) * 31u + 7u);
      const TapeCondition condition = RandomCondition(random, kRecordsPerFile);
      if (verbose) Describe(condition);
      TapeBits tape;
      const TapeBits::FileLayout layout = tape.File(data);
      const std::vector<float> recording =
          Transmit(tape, layout, condition, static_cast<uint32_t>(file) + 1);
      const RecoveredTape found = ReadTape(recording, condition.m_rate);
      Tally tally;
      const std::vector<Verdict> verdicts = TapeVerdicts(found, data, tally, verbose);
      // With Start's readings weighed where a record is BAD (Start reads 44100 Hz).
      std::vector<Verdict> weighedVerdicts;
      Tally weighedTally;
      if (withStart && condition.m_rate == kSampleRate) {
        weighedVerdicts = TapeVerdicts(WithStartWeighed(found, recording), data, weighedTally);
        for (size_t r = 0; r < weighedVerdicts.size(); ++r) {
          weighedVerdicts[r].m_naiveAccepted = verdicts[r].m_naiveAccepted;
          weighedVerdicts[r].m_naiveWrong = verdicts[r].m_naiveWrong;
        }
      }
      // The same tape again, through a channel of its own, and both fused.
      std::vector<Verdict> fusedVerdicts;
      Tally fusedTally;
      bool fusedClicks = false;
      if (fuseEvery > 0 && file % fuseEvery == 0) {
        const TapeCondition again = RandomCondition(random, kRecordsPerFile);
        fusedClicks = again.m_clicksPerSecond > 0 || condition.m_clicksPerSecond > 0;
        const RecoveredTape second = ReadTape(
            Transmit(tape, layout, again, static_cast<uint32_t>(file) + 7777777u), again.m_rate);
        const std::vector<FusionCapture> captures = {{&found}, {&second}};
        fusedVerdicts = TapeVerdicts(FuseCaptures(captures).m_tape, data, fusedTally);
        // The naive rule on two takes: either take's copies as read.
        Tally secondTally;
        const std::vector<Verdict> secondVerdicts = TapeVerdicts(second, data, secondTally);
        for (size_t r = 0; r < fusedVerdicts.size(); ++r) {
          const Verdict& a = verdicts[r];
          const Verdict& b = secondVerdicts[r];
          fusedVerdicts[r].m_naiveAccepted = a.m_naiveAccepted || b.m_naiveAccepted;
          fusedVerdicts[r].m_naiveWrong = a.m_naiveAccepted ? a.m_naiveWrong : b.m_naiveWrong;
        }
      }
      std::lock_guard<std::mutex> hold(lock);
      for (size_t r = 0; r < verdicts.size(); ++r) {
        const Verdict& v = verdicts[r];
        if (v.m_wrong && v.m_pWrong < 1e-2) {
          std::fprintf(stderr, "file %lld record %zu: wrong, stated %.2e%s\n",
                       static_cast<long long>(file), r + 1, v.m_pWrong,
                       v.m_accepted ? ", accepted" : "");
        }
        single.Add(v, condition.m_clicksPerSecond > 0);
      }
      for (size_t r = 0; r < weighedVerdicts.size(); ++r) {
        const Verdict& v = weighedVerdicts[r];
        if (v.m_wrong && v.m_accepted) {
          std::fprintf(stderr,
                       "file %lld record %zu, Start weighed: wrong, stated %.2e, accepted\n",
                       static_cast<long long>(file), r + 1, v.m_pWrong);
        }
        weighed.Add(v, condition.m_clicksPerSecond > 0);
        rescued += v.m_accepted && !verdicts[r].m_accepted;
        rescuedWrong += v.m_accepted && !verdicts[r].m_accepted && v.m_wrong;
      }
      for (size_t r = 0; r < fusedVerdicts.size(); ++r) {
        const Verdict& v = fusedVerdicts[r];
        if (v.m_wrong && v.m_accepted) {
          std::fprintf(stderr, "file %lld record %zu, fused: wrong, stated %.2e, accepted\n",
                       static_cast<long long>(file), r + 1, v.m_pWrong);
        }
        fused.Add(v, fusedClicks);
      }
      // Wrong records called good on other files of noise count too.
      int wrongOurs = 0;
      for (const Verdict& v : verdicts) wrongOurs += v.m_accepted && v.m_wrong;
      if (tally.m_wrong > 0) {
        std::fprintf(stderr, "file %lld: %d wrong records called good, %d of them elsewhere\n",
                     static_cast<long long>(file), tally.m_wrong, tally.m_wrong - wrongOurs);
      }
      single.m_acceptedWrong += tally.m_wrong - wrongOurs;
      int fusedOurs = 0;
      for (const Verdict& v : fusedVerdicts) fusedOurs += v.m_accepted && v.m_wrong;
      fused.m_acceptedWrong += fusedTally.m_wrong - fusedOurs;
      if (file % 500 == 0) {
        std::fprintf(stderr, "%lld of %lld files\n", static_cast<long long>(file),
                     static_cast<long long>(files));
      }
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();

  std::FILE* tsv = tsvPath.empty() ? nullptr : std::fopen(tsvPath.c_str(), "w");
  if (!tsvPath.empty() && tsv == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", tsvPath.c_str());
    return 1;
  }
  if (tsv != nullptr) {
    std::fprintf(tsv,
                 "# bin\tkind\tfrom\tto\trecords\tmean stated\twrong\tlow95\thigh95\taccepted\t"
                 "accepted wrong\n# rule\tkind\trule\trecords\taccepted\twrong\tlow95\thigh95\n");
  }
  std::printf("%lld records in %lld files of %d, through random channels\n",
              static_cast<long long>(single.m_records), static_cast<long long>(files),
              kRecordsPerFile);
  single.Print("one take", tsv);
  if (fused.m_records > 0) {
    std::printf(
        "\n%lld of those records played again through a channel of their own, both "
        "takes fused\n",
        static_cast<long long>(fused.m_records));
    fused.Print("two takes fused", tsv);
  }
  if (weighed.m_records > 0) {
    std::printf(
        "\nthe %lld records at 44100 Hz again, Start's readings weighed where a record "
        "was BAD\n",
        static_cast<long long>(weighed.m_records));
    weighed.Print("one take, Start weighed", tsv);
    std::printf("accepted only with Start's readings: %lld, wrong among them: %lld\n",
                static_cast<long long>(rescued), static_cast<long long>(rescuedWrong));
  }
  if (tsv != nullptr) std::fclose(tsv);
  return 0;
}

}  // namespace
}  // namespace tavlin::test

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  bool start = false;
  bool verbose = false;
  std::string only;
  int seeds = 30;
  int64_t records = 1000000;
  int64_t file = -1;
  std::string tsv;
  int fuseEvery = 4;
  int fileRecords = 0;
  int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--start") {
      start = true;
    } else if (arg == "--verbose") {
      verbose = true;
    } else if (arg == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (arg == "--seeds" && i + 1 < argc) {
      seeds = std::atoi(argv[++i]);
    } else if (arg == "--records" && i + 1 < argc) {
      records = std::atoll(argv[++i]);
    } else if (arg == "--file" && i + 1 < argc) {
      file = std::atoll(argv[++i]);
    } else if (arg == "--file-records" && i + 1 < argc) {
      fileRecords = std::atoi(argv[++i]);
    } else if (arg == "--tsv" && i + 1 < argc) {
      tsv = argv[++i];
    } else if (arg == "--fuse-every" && i + 1 < argc) {
      fuseEvery = std::atoi(argv[++i]);
    } else if (arg == "--threads" && i + 1 < argc) {
      threads = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  if (mode == "families") {
    return tavlin::test::RunFamilies(seeds, start, only, verbose, fileRecords);
  }
  if (mode == "table") {
    return tavlin::test::RunTable(records, std::max(threads, 1), file, verbose, tsv, fuseEvery,
                                  start);
  }
  std::fprintf(
      stderr,
      "usage: %s families [--start] [--seeds N] [--only TEXT] [--file-records N] [--verbose] | "
      "table [--records N] [--start] "
      "[--threads N] [--tsv FILE] [--fuse-every N]\n",
      argv[0]);
  return 2;
}
