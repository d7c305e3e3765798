#include "session/RecoverCaptures.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "core/Host.h"
#include "recover/Fusion.h"
#include "recover/Recover.h"
#include "session/Conversion.h"
#include "session/OpenCommand.h"
#include "session/RecoverCommand.h"
#include "session/Session.h"
#include "tapefile/TapeContainer.h"

namespace tavlin {

namespace {

constexpr int64_t kReportFrames = 1 << 16;

// Several channels of one recording, each through its own Recover, in one
// pass over the frames: a block of frames, then each channel of it.
Outcome ReadChannelsTogether(const AudioFile& audio, const std::vector<int>& channels,
                             const RecoverOptions& options, const RecoverProgress& progress,
                             std::vector<CaptureRead>& out, const std::string& path) {
  std::unique_ptr<FrameStream> frames;
  if (Outcome opened = audio.OpenFrames(frames); !opened) return opened;
  const AudioFormat& format = audio.Format();
  std::vector<std::unique_ptr<TapeRecoverer>> readers;
  for (size_t k = 0; k < channels.size(); ++k) {
    readers.push_back(std::make_unique<TapeRecoverer>(format.m_rate, options));
  }
  std::vector<float> block(kBlockFrames * static_cast<size_t>(frames->Channels()));
  std::vector<float> one(kBlockFrames);
  int64_t read = 0;
  int64_t nextReport = 0;
  bool cancelled = false;
  for (;;) {
    if (progress && read >= nextReport) {
      const double fraction =
          format.m_frames > 0
              ? std::min(1.0, static_cast<double>(read) / static_cast<double>(format.m_frames))
              : -1;
      if (!progress(fraction)) {
        cancelled = true;
        break;
      }
      nextReport = read + kReportFrames;
    }
    const size_t got = frames->Read(block.data(), kBlockFrames);
    if (got == 0) break;
    for (size_t k = 0; k < channels.size(); ++k) {
      TakeChannel(block.data(), got, frames->Channels(), channels[k], one.data());
      readers[k]->Push({one.data(), got});
    }
    read += static_cast<int64_t>(got);
  }
  for (size_t k = 0; k < channels.size(); ++k) {
    readers[k]->Finish();
    CaptureRead capture;
    capture.m_path = path;
    capture.m_channel = channels[k];
    capture.m_tape = readers[k]->TakeTape();
    capture.m_tape.m_cancelled = cancelled;
    if (!frames->Damage().empty()) {
      capture.m_damage = DamageText(read, format, frames->Damage(), frames->BrokeOff());
      capture.m_readFailed = frames->ReadFailed();
    }
    out.push_back(std::move(capture));
  }
  if (progress && !cancelled) progress(1.0);
  return Outcome::Ok();
}

// The records a finished file's summary names as failed ("3, 7, ").
std::vector<bool> FailedRecords(const std::string& list, int records) {
  std::vector<bool> failed(static_cast<size_t>(std::max(records, 0)), false);
  const char* at = list.data();
  const char* end = at + list.size();
  while (at < end) {
    int record = 0;
    const auto [next, error] = std::from_chars(at, end, record);
    if (error == std::errc() && record >= 1 && record <= records) {
      failed[static_cast<size_t>(record - 1)] = true;
    }
    at = error == std::errc() ? next : at + 1;
    while (at < end && (*at == ',' || *at == ' ')) ++at;
  }
  return failed;
}

// A tape file (TZX, CSW): one capture, read from its pulses' signal.
Outcome ReadContainerCapture(const std::string& path, const RecoverOptions& options,
                             const RecoverProgress& progress, std::vector<CaptureRead>& out) {
  ContainerSignal signal;
  if (Outcome opened = OpenContainerSignal(path, signal); !opened) return opened;
  CaptureRead capture;
  capture.m_path = path;
  if (Outcome done = RecoverTape(*signal.m_signal, capture.m_tape, progress, options); !done) {
    return done;
  }
  if (const Outcome error = signal.m_signal->Error(); !error) {
    capture.m_damage = "The tape file breaks off at " +
                       SecondsText(static_cast<double>(signal.m_signal->Length()) /
                                   signal.m_signal->SampleRate()) +
                       ": " + error.Message() + ".";
    capture.m_readFailed = true;
  }
  out.push_back(std::move(capture));
  return Outcome::Ok();
}

}  // namespace

Outcome ReadCaptures(const std::string& path, ChannelChoice channel, bool keepCopies,
                     const RecoverProgress& progress, std::vector<CaptureRead>& out) {
  RecoverOptions options;
  options.m_keepCopies = keepCopies;
  if (IsContainerFile(path)) return ReadContainerCapture(path, options, progress, out);
  AudioFile audio;
  if (Outcome opened = audio.Open(path); !opened) return opened;
  if (Outcome rate = CheckRecoverRate(audio.Format().m_rate); !rate) return rate;
  if (channel == ChannelChoice::Auto && audio.Format().m_channels > 1) {
    // The levels first (one pass), then every channel that carries the tape.
    const auto half = [&](double offset) {
      return RecoverProgress([&progress, offset](double fraction) {
        return !progress || progress(fraction < 0 ? -1 : offset + fraction / 2);
      });
    };
    ChannelLevels levels;
    if (Outcome measured = audio.MeasureLevels(levels, half(0)); !measured) return measured;
    const std::vector<int> channels = audio.TapeChannels(levels);
    return ReadChannelsTogether(audio, channels, options, half(0.5), out, path);
  }
  std::unique_ptr<ChannelSource> source;
  if (Outcome opened = audio.Source(channel, source); !opened) return opened;
  CaptureRead capture;
  capture.m_path = path;
  if (Outcome done = RecoverTape(*source, capture.m_tape, progress, options); !done) return done;
  if (!source->Damage().empty()) {
    capture.m_damage =
        DamageText(source->SamplesRead(), audio.Format(), source->Damage(), source->BrokeOff());
    capture.m_readFailed = source->ReadFailed();
  }
  out.push_back(std::move(capture));
  return Outcome::Ok();
}

Outcome ReadStartCapture(const std::string& path, ChannelChoice channel,
                         const RecoverProgress& progress, CaptureRead& out) {
  ConvertedRecording converted = ConvertRecording(path, channel, progress);
  if (!converted.m_outcome) return converted.m_outcome;
  ReadStartCapture(std::move(converted.m_image), path, out);
  return Outcome::Ok();
}

void ReadStartCapture(std::shared_ptr<ByteSource> image, const std::string& path,
                      CaptureRead& out) {
  out = CaptureRead{};
  out.m_path = path;
  out.m_start = true;
  const std::unique_ptr<Session> session = CreateSession();
  session->m_run.m_wavPath = path;
  session->m_run.m_wavImage = std::move(image);
  // Each file as the tape layer finished it: its records, and which failed.
  session->m_run.m_takeStored = [&](const Fiad&, const std::string&) {
    const TapeState& tape = session->m_tape;
    const int records = tape.m_block.m_recordCount;
    const std::vector<bool> failed = FailedRecords(tape.m_block.m_errorList, records);
    RecoveredFile file;
    file.m_announced = records;
    for (int r = 1; r <= records; ++r) {
      RecoveredRecord record;
      for (int i = 1; i <= kRecordBytes; ++i) {
        record.m_bytes[static_cast<size_t>(i - 1)] =
            static_cast<uint8_t>(tape.m_recordBuffer[RecordBufferIndex(r, i)]);
      }
      RecordCopies copies;
      if (!failed[static_cast<size_t>(r - 1)]) {
        record.m_status = RecordStatus::CopyA;
        record.m_reading = RecordReading::CopyA;
        copies = HardCopies(record.m_bytes);
      }
      file.m_records.push_back(record);
      file.m_copies.push_back(copies);
    }
    out.m_tape.m_files.push_back(std::move(file));
  };
  Host quiet;
  RunConversion(*session, quiet);
}

namespace {

bool EveryRecordRead(const RecoveredTape& tape) {
  if (tape.m_files.empty()) return false;
  for (const RecoveredFile& file : tape.m_files) {
    if (file.OkCount() != static_cast<int>(file.m_records.size())) return false;
  }
  return true;
}

FusedTape Fuse(const std::vector<CaptureRead>& reads) {
  std::vector<FusionCapture> captures;
  for (const CaptureRead& read : reads) captures.push_back({&read.m_tape, read.m_start});
  return FuseCaptures(captures);
}

}  // namespace

FusedReading FuseReadings(std::vector<CaptureRead>& reads,
                          const std::function<void(std::vector<CaptureRead>&)>& addStart) {
  FusedReading result;
  if (reads.empty()) return result;
  const bool cancelled = std::any_of(
      reads.begin(), reads.end(), [](const CaptureRead& read) { return read.m_tape.m_cancelled; });
  const size_t recordings = reads.size();
  FusedTape fused;
  if (recordings == 1) {
    result.m_tape = reads.front().m_tape;
    result.m_verdicts.resize(1);
    result.m_verdicts[0].m_fit = CaptureFit::Fused;
  } else {
    fused = Fuse(reads);
    result.m_tape = fused.m_tape;
    result.m_how = fused.m_records;
    result.m_verdicts = fused.m_captures;
  }
  if (!cancelled && addStart && !EveryRecordRead(result.m_tape)) {
    addStart(reads);
    const FusedTape withStart = Fuse(reads);
    // Start's captures are matched after every recording, so the files of
    // the recordings keep their order; a file only Start found is left out.
    if (reads.size() > recordings &&
        withStart.m_tape.m_files.size() == result.m_tape.m_files.size()) {
      if (result.m_how.empty()) {
        // One recording: each record as it read it, from it alone.
        for (const RecoveredFile& file : result.m_tape.m_files) {
          std::vector<FusedRecord> how(file.m_records.size());
          for (FusedRecord& record : how) {
            record.m_from.push_back({0, true, true, 1.0});
            record.m_takenFrom = 0;
          }
          result.m_how.push_back(std::move(how));
        }
      }
      for (size_t f = 0; f < result.m_tape.m_files.size(); ++f) {
        std::vector<RecoveredRecord>& records = result.m_tape.m_files[f].m_records;
        const std::vector<RecoveredRecord>& weighed = withStart.m_tape.m_files[f].m_records;
        for (size_t r = 0; r < records.size() && r < weighed.size(); ++r) {
          if (records[r].IsOk()) continue;
          records[r] = weighed[r];
          result.m_how[f][r] = withStart.m_records[f][r];
        }
      }
      // A recording left out before stays so; Start's captures as they fared.
      result.m_verdicts.resize(reads.size());
      for (size_t c = recordings; c < reads.size(); ++c)
        result.m_verdicts[c] = withStart.m_captures[c];
      if (recordings == 1) result.m_verdicts[0] = withStart.m_captures[0];
    }
  }
  for (RecoveredFile& file : result.m_tape.m_files) file.m_copies = {};
  return result;
}

}  // namespace tavlin
