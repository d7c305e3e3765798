#include "recover/Fusion.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace tavlin {

namespace {

constexpr int kImpulseCells = 4;  // the cells one impulse spans, about

// How two files of different captures stand to each other.
enum class FileMatch : uint8_t {
  Agree,        // the same record count, and every record clean in both reads alike
  Unknown,      // the same record count, no record clean in both
  Contradicts,  // the same record count, and a record clean in both reads otherwise
  Other,        // another record count
};

struct Comparison {
  FileMatch m_match = FileMatch::Other;
  int m_record = -1;  // Contradicts: the first record that differs
};

Comparison Compare(const RecoveredFile& a, const RecoveredFile& b) {
  Comparison result;
  if (a.m_records.size() != b.m_records.size()) return result;
  int common = 0;
  for (size_t r = 0; r < a.m_records.size(); ++r) {
    const RecoveredRecord& x = a.m_records[r];
    const RecoveredRecord& y = b.m_records[r];
    if (!x.IsOk() || !y.IsOk()) continue;
    if (x.m_bytes != y.m_bytes) {
      result.m_match = FileMatch::Contradicts;
      result.m_record = static_cast<int>(r);
      return result;
    }
    ++common;
  }
  result.m_match = common > 0 ? FileMatch::Agree : FileMatch::Unknown;
  return result;
}

// The files of the fused tape as they are matched: per file, per capture,
// the index of that capture's file (-1 none).
using Clusters = std::vector<std::vector<int>>;

struct Alignment {
  Clusters m_clusters;
  CaptureVerdict m_verdict;
};

// The file a cluster is compared with: that of the first capture in it.
const RecoveredFile& ClusterFile(const std::vector<int>& cluster,
                                 std::span<const FusionCapture> captures) {
  for (size_t c = 0; c < cluster.size(); ++c) {
    if (cluster[c] >= 0) return captures[c].m_tape->m_files[static_cast<size_t>(cluster[c])];
  }
  static const RecoveredFile kNone;
  return kNone;
}

// Capture `c`'s files put in order among the clusters: each matched to the
// first cluster from the last match on that agrees with it (else one whose
// records cannot be compared, at the place it belongs), or inserted where it
// lies in order. A file at its place with its count that reads otherwise
// makes the capture another tape's.
Alignment Align(const Clusters& clusters, std::span<const FusionCapture> captures, size_t c) {
  Alignment result{clusters, {}};
  Clusters& out = result.m_clusters;
  CaptureVerdict& verdict = result.m_verdict;
  const std::vector<RecoveredFile>& files = captures[c].m_tape->m_files;
  if (files.empty()) return result;
  verdict.m_fit = CaptureFit::Fused;
  size_t next = 0;  // the first cluster a later file may match
  for (size_t f = 0; f < files.size(); ++f) {
    std::optional<size_t> agree;
    std::optional<size_t> unknown;
    for (size_t k = next; k < out.size() && !agree; ++k) {
      if (out[k][c] >= 0) continue;
      const Comparison comparison = Compare(ClusterFile(out[k], captures), files[f]);
      if (comparison.m_match == FileMatch::Agree) agree = k;
      if (comparison.m_match == FileMatch::Unknown && !unknown && k == next) unknown = k;
      if (comparison.m_match == FileMatch::Contradicts && k == next && verdict.m_conflictFile < 0) {
        verdict.m_conflictFile = static_cast<int>(f);
        verdict.m_conflictRecord = comparison.m_record;
      }
    }
    const std::optional<size_t> at = agree ? agree : unknown;
    if (at) {
      out[*at][c] = static_cast<int>(f);
      next = *at + 1;
      ++verdict.m_filesMatched;
      continue;
    }
    std::vector<int> cluster(captures.size(), -1);
    cluster[c] = static_cast<int>(f);
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(next), std::move(cluster));
    ++next;
  }
  // Every file of another tape stands on its own, or one contradicts.
  const bool others = std::any_of(clusters.begin(), clusters.end(), [](const auto& cluster) {
    return std::any_of(cluster.begin(), cluster.end(), [](int f) { return f >= 0; });
  });
  if (verdict.m_conflictFile >= 0 || (others && verdict.m_filesMatched == 0)) {
    verdict.m_fit = CaptureFit::Different;
  }
  return result;
}

// The captures fused to `reference`, one after another in their order.
struct Plan {
  Clusters m_clusters;
  std::vector<CaptureVerdict> m_verdicts;
  int m_fused = 0;
};

Plan PlanFrom(size_t reference, std::span<const FusionCapture> captures) {
  Plan plan;
  plan.m_verdicts.resize(captures.size());
  const Alignment first = Align({}, captures, reference);
  plan.m_clusters = first.m_clusters;
  plan.m_verdicts[reference] = first.m_verdict;
  plan.m_fused = first.m_verdict.m_fit == CaptureFit::Fused;
  for (size_t c = 0; c < captures.size(); ++c) {
    if (c == reference) continue;
    Alignment aligned = Align(plan.m_clusters, captures, c);
    plan.m_verdicts[c] = aligned.m_verdict;
    if (aligned.m_verdict.m_fit != CaptureFit::Fused) continue;
    plan.m_clusters = std::move(aligned.m_clusters);
    // Hard readings do not choose the reference: the recordings' files keep
    // their order whether they are weighed or not.
    plan.m_fused += !captures[c].m_hard;
  }
  return plan;
}

int OkRecords(const RecoveredTape& tape) {
  int ok = 0;
  for (const RecoveredFile& file : tape.m_files) ok += file.OkCount();
  return ok;
}

// The sum of every copy given: where copies contradict each other, each is
// held to kCopyLlrCap, as one recording's two copies are.
void SumCopies(std::span<const CopySoftBits* const> copies, CopyLlrs& sum) {
  for (int i = 0; i < kCopyBits; ++i) {
    bool positive = false;
    bool negative = false;
    for (const CopySoftBits* copy : copies) {
      positive |= copy->m_llrs[i] > 0;
      negative |= copy->m_llrs[i] < 0;
    }
    float total = 0;
    for (const CopySoftBits* copy : copies) {
      const float llr = copy->m_llrs[i];
      total += positive && negative ? std::clamp(llr, -kCopyLlrCap, kCopyLlrCap) : llr;
    }
    sum[i] = total;
  }
}

struct Candidate {
  RecoveredRecord m_record;
  int m_from;  // the capture, -1 the sum
};

// The bytes of a hard reading (HardCopies).
RecordBytes HardBytes(const CopySoftBits& copy) {
  RecordBytes bytes{};
  for (int i = 0; i < kRecordBytes * kBitsPerByte; ++i) {
    if (copy.m_llrs[static_cast<size_t>(i)] > 0) {
      bytes[static_cast<size_t>(i / kBitsPerByte)] |=
          static_cast<uint8_t>(1 << (kBitsPerByte - 1 - i % kBitsPerByte));
    }
  }
  return bytes;
}

// Each hard reading as a candidate: the soft bits' odds that its bytes are
// wrong (from the best reading of the sum, its odds, and what the soft bits
// hold against either), times the odds that its reading is wrong
// (kHardErrorsCancel).
void AddHardCandidates(std::span<const FusionInput> inputs, const CopyLlrs& sum,
                       const CopyReading& best, bool impulses, std::vector<Candidate>& candidates) {
  const double bestAgainst = ContradictionNats(sum, best.m_bytes);
  const double bestOdds = best.m_pWrong < 1 ? best.m_pWrong / (1 - best.m_pWrong) : 1e300;
  for (const FusionInput& input : inputs) {
    if (!input.m_hard || input.m_copies == nullptr || !input.m_copies->m_a.m_present) continue;
    const RecordBytes bytes = HardBytes(input.m_copies->m_a);
    double odds = bestOdds;
    if (bytes != best.m_bytes) {
      // Every reading against these bytes: the best one's and its rivals'
      // weight, over theirs; the best reading is one rival at least.
      const double ratio = std::exp(std::min(700.0, ContradictionNats(sum, bytes) - bestAgainst));
      odds = std::max(ratio, (1 + bestOdds) * ratio - 1);
    }
    const double errors = std::min(input.m_hardErrors, 0.5);
    const double cancel = impulses ? kHardBurstsCancel : kHardErrorsCancel;
    const double weighed = odds * errors / (1 - errors) / cancel;
    RecoveredRecord record;
    record.m_bytes = bytes;
    record.m_pWrong = weighed / (1 + weighed);
    record.m_reading = RecordReading::Combined;
    // The bits the soft bits' own decision had otherwise.
    int sum8 = 0;
    for (uint8_t byte : bytes) sum8 += byte;
    for (int i = 0; i < kCopyBits; ++i) {
      const int byte = i / kBitsPerByte;
      const int value = byte < kRecordBytes ? bytes[static_cast<size_t>(byte)] : TapeChecksum(sum8);
      const bool one = (value >> (kBitsPerByte - 1 - i % kBitsPerByte)) & 1;
      const float llr = sum[static_cast<size_t>(i)];
      record.m_repairedBits += llr != 0 && (llr > 0) != one;
    }
    record.m_status = record.m_pWrong >= kAcceptPWrong ? RecordStatus::Bad
                      : record.m_repairedBits > 0      ? RecordStatus::Repaired
                                                       : RecordStatus::Combined;
    candidates.push_back({record, input.m_capture});
  }
}

}  // namespace

double HardErrorShare(const RecoveredTape& tape) {
  int records = 0;
  int failed = 0;
  for (const RecoveredFile& file : tape.m_files) {
    records += static_cast<int>(file.m_records.size());
    failed += static_cast<int>(file.m_records.size()) - file.OkCount();
  }
  return (failed + 1.0) / (records + 2.0);
}

RecordCopies HardCopies(const RecordBytes& bytes) {
  constexpr float nats = 1.f;
  RecordCopies copies;
  CopySoftBits& a = copies.m_a;
  int sum = 0;
  for (uint8_t byte : bytes) sum += byte;
  for (int i = 0; i < kCopyBits; ++i) {
    const int byte = i / kBitsPerByte;
    const int value = byte < kRecordBytes ? bytes[static_cast<size_t>(byte)] : TapeChecksum(sum);
    const bool one = (value >> (kBitsPerByte - 1 - i % kBitsPerByte)) & 1;
    a.m_llrs[static_cast<size_t>(i)] = one ? nats : -nats;
  }
  a.m_present = true;
  a.m_synced = true;
  return copies;
}

RecoveredRecord DecideFusedRecord(std::span<const FusionInput> inputs, FusedRecord& how) {
  how = FusedRecord{};
  // Every copy the tape reached, and whose capture it is.
  std::vector<const CopySoftBits*> copies;
  std::vector<int> owner;
  for (size_t k = 0; k < inputs.size(); ++k) {
    if (inputs[k].m_copies == nullptr || inputs[k].m_hard) continue;
    for (const CopySoftBits* copy : {&inputs[k].m_copies->m_a, &inputs[k].m_copies->m_b}) {
      if (!copy->m_present) continue;
      copies.push_back(copy);
      owner.push_back(static_cast<int>(k));
    }
  }
  CopyLlrs sum{};
  SumCopies(copies, sum);

  // Each capture's share of the evidence: what its copies add to the sum
  // where they side with it.
  std::vector<double> share(inputs.size(), 0.0);
  double total = 0;
  for (size_t j = 0; j < copies.size(); ++j) {
    for (int i = 0; i < kCopyBits; ++i) {
      const float llr = copies[j]->m_llrs[static_cast<size_t>(i)];
      if ((llr > 0) == (sum[static_cast<size_t>(i)] > 0)) {
        share[static_cast<size_t>(owner[j])] += std::fabs(llr);
        total += std::fabs(llr);
      }
    }
  }
  for (size_t k = 0; k < inputs.size(); ++k) {
    Contribution from;
    from.m_capture = inputs[k].m_capture;
    if (inputs[k].m_copies != nullptr) {
      from.m_copyA = inputs[k].m_copies->m_a.m_present;
      from.m_copyB = inputs[k].m_copies->m_b.m_present;
    }
    from.m_weight = total > 0 ? share[k] / total : 0.0;
    how.m_from.push_back(from);
  }

  // The others' sum against one capture's own reading: one of them was
  // struck where they surely contradict it.
  const auto othersAgainst = [&](size_t k, const RecordBytes& bytes) {
    std::vector<const CopySoftBits*> others;
    for (size_t j = 0; j < copies.size(); ++j) {
      const FusionInput& theirs = inputs[static_cast<size_t>(owner[j])];
      if (owner[j] != static_cast<int>(k) && !theirs.m_hard) others.push_back(copies[j]);
    }
    if (others.empty()) return 0.0;
    CopyLlrs theirs{};
    SumCopies(others, theirs);
    return ContradictionNats(theirs, bytes);
  };

  // Each capture's own reading that the others do not surely contradict,
  // the reading of the sum of them all, and other decoders' readings.
  std::vector<Candidate> candidates;
  double seconds = -1;
  for (size_t k = 0; k < inputs.size(); ++k) {
    const RecoveredRecord* own = inputs[k].m_own;
    if (own == nullptr) continue;
    if (seconds < 0) seconds = own->m_seconds;
    if (own->m_status == RecordStatus::Bad && own->m_reading == RecordReading::None) continue;
    if (own->IsOk() && othersAgainst(k, own->m_bytes) > kContradictionNats) continue;
    candidates.push_back({*own, inputs[k].m_capture});
  }
  const bool hard = std::any_of(inputs.begin(), inputs.end(), [](const FusionInput& input) {
    return input.m_hard && input.m_copies != nullptr && input.m_copies->m_a.m_present;
  });
  if (copies.size() > 1 || (copies.size() == 1 && (candidates.empty() || hard))) {
    // An impulse unseen in one copy is outvoted by the others but where
    // their sum is weak: it counts for the share of the bits it may land on.
    double impulseChance = 0;
    for (size_t j = 0; j < copies.size(); ++j) {
      int weak = 0;
      for (int i = 0; i < kCopyBits; ++i) {
        const float rest = sum[static_cast<size_t>(i)] - copies[j]->m_llrs[static_cast<size_t>(i)];
        weak += std::fabs(rest) < kCopyLlrCap;
      }
      impulseChance += copies[j]->m_impulseChance *
                       std::min(1.0, static_cast<double>(weak * kImpulseCells) / kCopyBits);
    }
    const CopyReading reading = ReadCopy(sum, std::min(1.0, impulseChance));
    if (reading.m_checksumMet) {
      RecoveredRecord fused;
      fused.m_bytes = reading.m_bytes;
      fused.m_pWrong = reading.m_pWrong;
      fused.m_repairedBits = reading.m_flippedBits;
      fused.m_reading = RecordReading::Combined;
      fused.m_status = reading.m_pWrong >= kAcceptPWrong ? RecordStatus::Bad
                       : reading.m_flippedBits > 0       ? RecordStatus::Repaired
                                                         : RecordStatus::Combined;
      // First, so that it wins a tie: it holds every capture's word.
      candidates.insert(candidates.begin(), {fused, -1});
      if (hard) {
        const bool impulses = std::any_of(
            copies.begin(), copies.end(),
            [](const CopySoftBits* copy) { return copy->m_impulseChance > kImpulsesShown; });
        AddHardCandidates(inputs, sum, reading, impulses, candidates);
      }
    }
  }
  // An accepted reading before any other, then the least likely wrong.
  const Candidate* pick = nullptr;
  for (const Candidate& candidate : candidates) {
    if (pick == nullptr || (candidate.m_record.IsOk() && !pick->m_record.IsOk()) ||
        (candidate.m_record.IsOk() == pick->m_record.IsOk() &&
         candidate.m_record.m_pWrong < pick->m_record.m_pWrong)) {
      pick = &candidate;
    }
  }
  RecoveredRecord best;
  const bool guessed = pick != nullptr;
  if (guessed) {
    best = pick->m_record;
    how.m_takenFrom = pick->m_from;
  }
  if (!guessed && !copies.empty()) {
    // Nothing meets the checksum: the plain decision of the sum.
    for (int byte = 0; byte < kRecordBytes; ++byte) {
      int value = 0;
      for (int bit = 0; bit < kBitsPerByte; ++bit) {
        value = (value << 1) | (sum[static_cast<size_t>(byte * kBitsPerByte + bit)] > 0 ? 1 : 0);
      }
      best.m_bytes[static_cast<size_t>(byte)] = static_cast<uint8_t>(value);
    }
    best.m_reading = RecordReading::Combined;
  }
  if (!best.IsOk()) {
    best.m_status = RecordStatus::Bad;
    how.m_takenFrom = -1;
  }
  best.m_seconds = seconds;
  return best;
}

FusedTape FuseCaptures(std::span<const FusionCapture> captures) {
  FusedTape fused;
  // The reference is the capture most others agree with, and of those the
  // one with the most records read; a hard capture never is one.
  std::optional<Plan> chosen;
  int chosenOk = -1;
  for (size_t r = 0; r < captures.size(); ++r) {
    if (captures[r].m_hard || captures[r].m_tape->m_files.empty()) continue;
    Plan plan = PlanFrom(r, captures);
    const int ok = OkRecords(*captures[r].m_tape);
    if (!chosen || plan.m_fused > chosen->m_fused ||
        (plan.m_fused == chosen->m_fused && ok > chosenOk)) {
      chosen = std::move(plan);
      chosenOk = ok;
      fused.m_reference = static_cast<int>(r);
    }
  }
  if (!chosen) {
    fused.m_captures.resize(captures.size());
    if (!captures.empty()) {
      fused.m_tape = *captures.front().m_tape;
      fused.m_tape.m_files.clear();
    }
    return fused;
  }
  fused.m_captures = chosen->m_verdicts;
  // A fused capture's files matched are those it shares with another.
  for (size_t c = 0; c < captures.size(); ++c) {
    if (fused.m_captures[c].m_fit != CaptureFit::Fused) continue;
    int shared = 0;
    for (const std::vector<int>& cluster : chosen->m_clusters) {
      const auto present =
          std::count_if(cluster.begin(), cluster.end(), [](int f) { return f >= 0; });
      shared += cluster[c] >= 0 && present > 1;
    }
    fused.m_captures[c].m_filesMatched = shared;
  }
  const RecoveredTape& reference = *captures[static_cast<size_t>(fused.m_reference)].m_tape;
  fused.m_tape.m_map = reference.m_map;
  fused.m_tape.m_mapStepSeconds = reference.m_mapStepSeconds;
  fused.m_tape.m_sampleRate = reference.m_sampleRate;
  fused.m_tape.m_seconds = reference.m_seconds;
  for (const FusionCapture& capture : captures) {
    fused.m_tape.m_cancelled |= capture.m_tape->m_cancelled;
  }

  std::vector<double> hardErrors(captures.size(), 1.0);
  for (size_t c = 0; c < captures.size(); ++c) {
    if (captures[c].m_hard) hardErrors[c] = HardErrorShare(*captures[c].m_tape);
  }
  for (const std::vector<int>& cluster : chosen->m_clusters) {
    // The file's description is that of the first recording in it.
    const RecoveredFile* first = nullptr;
    for (size_t c = 0; c < cluster.size() && first == nullptr; ++c) {
      if (cluster[c] >= 0 && !captures[c].m_hard) {
        first = &captures[c].m_tape->m_files[static_cast<size_t>(cluster[c])];
      }
    }
    if (first == nullptr) continue;  // only a hard reading found it: no soft bits vouch
    RecoveredFile file;
    file.m_seconds = first->m_seconds;
    file.m_announced = first->m_announced;
    file.m_speedPercent = first->m_speedPercent;
    file.m_equaliser = first->m_equaliser;
    file.m_eyeQuality = first->m_eyeQuality;
    file.m_countAgreed = false;
    std::vector<FusedRecord> how(first->m_records.size());
    for (size_t r = 0; r < first->m_records.size(); ++r) {
      std::vector<FusionInput> inputs;
      for (size_t c = 0; c < cluster.size(); ++c) {
        if (cluster[c] < 0) continue;
        const RecoveredFile& theirs = captures[c].m_tape->m_files[static_cast<size_t>(cluster[c])];
        if (r >= theirs.m_records.size()) continue;
        FusionInput input;
        input.m_capture = static_cast<int>(c);
        input.m_own = captures[c].m_hard ? nullptr : &theirs.m_records[r];
        input.m_hard = captures[c].m_hard;
        input.m_hardErrors = hardErrors[c];
        input.m_copies = r < theirs.m_copies.size() ? &theirs.m_copies[r] : nullptr;
        inputs.push_back(input);
      }
      file.m_records.push_back(DecideFusedRecord(inputs, how[r]));
    }
    for (size_t c = 0; c < cluster.size(); ++c) {
      if (cluster[c] >= 0 && !captures[c].m_hard) {
        file.m_countAgreed |=
            captures[c].m_tape->m_files[static_cast<size_t>(cluster[c])].m_countAgreed;
      }
    }
    fused.m_tape.m_files.push_back(std::move(file));
    fused.m_fileOf.push_back(cluster);
    fused.m_records.push_back(std::move(how));
  }
  return fused;
}

}  // namespace tavlin
