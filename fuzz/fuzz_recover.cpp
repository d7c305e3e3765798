// Arbitrary bytes taken as a recording and read by Recover from start to end.
// The first byte picks how the rest are samples (unsigned 8-bit, signed
// 16-bit, 32-bit float: NaNs, infinities and huge values included) and the
// sample rate, some of them out of range; the second picks how the samples
// are handed over: all through RecoverTape, with a cancel part way, or pushed
// in blocks of a chosen size. Or the rest is a recording file of any format,
// read by Project > Recover's whole path: libsndfile, Recover, and the store
// of every file found in the FIAD list.
//
// Seeds: one_record_22050.bin (fuzz/corpus/fuzz_recover, see its README), a
// 512-cell leader, one file of one record and some silence, 8-bit at 22050 Hz,
// for the sample path; make_seeds adds two recording files for the file path
// (FuzzSeeds.h), no longer than the longest input the target is given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "audio/SampleSource.h"
#include "core/Host.h"
#include "recover/RecordDecision.h"
#include "recover/Recover.h"
#include "session/RecoverCommand.h"
#include "session/Session.h"
#include "support/MemorySampleSource.h"

namespace {

constexpr size_t kMaxSamples = 1 << 20;
constexpr double kRates[] = {22050, 44100, 48000, 96000, 11025, 32000, 192000, 0};

std::vector<float> Samples(const uint8_t* data, size_t size, int format) {
  std::vector<float> samples;
  switch (format) {
    case 1:
      for (size_t i = 0; i + 1 < size && samples.size() < kMaxSamples; i += 2) {
        samples.push_back(static_cast<int16_t>(data[i] | data[i + 1] << 8) / 32768.f);
      }
      break;
    case 2:
      for (size_t i = 0; i + 3 < size && samples.size() < kMaxSamples; i += 4) {
        float value;
        std::memcpy(&value, data + i, sizeof value);
        samples.push_back(value);
      }
      break;
    default:
      for (size_t i = 0; i < size && samples.size() < kMaxSamples; ++i) {
        samples.push_back((data[i] - 128) / 128.f);
      }
      break;
  }
  return samples;
}

// What any tape found must be, whatever the input.
void Check(const tavlin::RecoveredTape& tape) {
  if (tape.m_map.size() > static_cast<size_t>(tavlin::kTapeMapPoints)) __builtin_trap();
  for (const tavlin::RecoveredFile& file : tape.m_files) {
    if (file.m_records.empty() || file.m_records.size() > tavlin::kMaxTapeRecords) __builtin_trap();
    for (const tavlin::RecoveredRecord& record : file.m_records) {
      if (!(record.m_pWrong >= 0 && record.m_pWrong <= 1)) __builtin_trap();
      if (record.IsOk() && !(record.m_pWrong < tavlin::kAcceptPWrong)) __builtin_trap();
    }
  }
}

}  // namespace

// The bytes as a file on the way Project > Recover reads one.
void RecoverFile(const uint8_t* data, size_t size) {
  const int fd = memfd_create("tape", 0);
  if (fd < 0) return;
  if (write(fd, data, size) == static_cast<ssize_t>(size)) {
    const std::unique_ptr<tavlin::Session> session = tavlin::CreateSession();
    tavlin::Host quiet;
    const tavlin::RecoverResult result = tavlin::RecoverRecording(
        *session, quiet, "/proc/self/fd/" + std::to_string(fd), tavlin::ChannelChoice::Auto);
    Check(result.m_tape);
    if (result.m_outcome && result.m_names.size() != result.m_tape.m_files.size()) __builtin_trap();
  }
  close(fd);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int format = data[0] & 3;
  if (format == 3) {
    RecoverFile(data + 1, size - 1);
    return 0;
  }
  const double rate = kRates[(data[0] >> 2) & 7];
  const uint8_t handing = data[1];
  const std::vector<float> samples = Samples(data + 2, size - 2, format);

  if (handing < 128) {
    tavlin::MemorySampleSource source(samples, rate);
    tavlin::RecoveredTape tape;
    size_t calls = 0;
    // handing 0: never cancel; else cancel at that call.
    const tavlin::Outcome done = tavlin::RecoverTape(
        source, tape, [&](double) { return handing == 0 || ++calls < handing; });
    if (done.IsOk() != tavlin::CheckRecoverRate(rate).IsOk()) __builtin_trap();
    Check(tape);
    return 0;
  }
  if (!tavlin::CheckRecoverRate(rate)) return 0;
  tavlin::TapeRecoverer recoverer(rate);
  const size_t block = static_cast<size_t>(handing - 127) * 61;
  for (size_t at = 0; at < samples.size(); at += block) {
    recoverer.Push(
        std::span<const float>(samples).subspan(at, std::min(block, samples.size() - at)));
  }
  recoverer.Finish();
  Check(recoverer.Tape());
  return 0;
}
