#include "session/RecoverCaptures.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "core/Host.h"
#include "recover/Fusion.h"
#include "recover/Recover.h"
#include "session/Conversion.h"
#include "session/OpenCommand.h"
#include "session/Session.h"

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

}  // namespace

Outcome ReadCaptures(const std::string& path, ChannelChoice channel, bool keepCopies,
                     const RecoverProgress& progress, std::vector<CaptureRead>& out) {
  AudioFile audio;
  if (Outcome opened = audio.Open(path); !opened) return opened;
  if (Outcome rate = CheckRecoverRate(audio.Format().m_rate); !rate) return rate;
  RecoverOptions options;
  options.m_keepCopies = keepCopies;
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
  out = CaptureRead{};
  out.m_path = path;
  out.m_start = true;
  ConvertedRecording converted = ConvertRecording(path, channel, progress);
  if (!converted.m_outcome) return converted.m_outcome;
  const std::unique_ptr<Session> session = CreateSession();
  session->m_run.m_wavPath = path;
  session->m_run.m_wavImage = std::move(converted.m_image);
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
  return Outcome::Ok();
}

}  // namespace tavlin
