#include "archive/Archive.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "TavlinVersion.h"
#include "archive/Bag.h"
#include "archive/PngFile.h"
#include "archive/PulseTap.h"
#include "archive/RecoverJson.h"
#include "basic/ProgramImage.h"
#include "core/ScratchFile.h"
#include "decode/TuningSettings.h"
#include "decode/WaveTables.h"
#include "fiad/FiadFile.h"
#include "fiad/FiadList.h"
#include "recover/RecordDecision.h"
#include "recover/Recover.h"
#include "recover/TapeMapPicture.h"
#include "synth/SaveWav.h"
#include "synth/WaveRenderer.h"
#include "tape/TapeModel.h"
#include "tapefile/Csw.h"
#include "viewer/Listing.h"

namespace tavlin {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDecoderName = "Recover";
constexpr double kReadBackSilenceSeconds = 0.25;  // before and after the tape read back

bool Portable(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view(" ._-+,()[]").find(c) != std::string_view::npos;
}

std::string PortableName(std::string_view name) {
  std::string out;
  for (const char c : name) out += Portable(c) ? c : '_';
  if (out.empty() || out.front() == '.') out.insert(out.begin(), '_');
  return out;
}

// "2, 5, 9": the records named.
std::string RecordList(const std::vector<int>& records) {
  std::string text;
  for (const int r : records) text += (text.empty() ? "" : ", ") + std::to_string(r);
  return text;
}

// The copies a record's bytes come from.
Json CopiesJson(RecordReading reading) {
  switch (reading) {
    case RecordReading::CopyA:
      return Json::array({"A"});
    case RecordReading::CopyB:
      return Json::array({"B"});
    case RecordReading::Combined:
      return Json::array({"A", "B"});
    case RecordReading::None:
      break;
  }
  return Json::array();
}

// The listing of a BASIC program, or the dump of any other file, as the
// viewer makes them for Save All; true for a listing.
bool FileText(const Fiad& fiad, std::string& text) {
  FiadList list;
  list.m_slots[1].m_used = true;
  list.m_slots[1].m_fiad = fiad;
  ListingState listing;
  listing.m_textOnlyMode = true;
  std::vector<int16_t> work(kWorkBufferEnd + 1);
  const ListingKind kind = ShowBasicListing(listing, list, work, 1);
  text = listing.m_text;
  return kind == ListingKind::kProgram;
}

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

struct FileInBag {
  ArchivedFile m_file;
  Fiad m_fiad;
  std::string m_text;  // in the bag
  std::string m_body;  // its listing or dump
  bool m_listing = false;
};

Json FileJson(const RecoveredFile& found, const FileInBag& file) {
  Json entry = Json::object();
  entry["name"] = file.m_file.m_name;
  entry["fiad"] = file.m_file.m_fiad;
  entry[file.m_listing ? "listing" : "dump"] = file.m_text;
  entry["verdict"] = file.m_file.m_verified ? "verified" : "bad";
  entry["mark"] = file.m_file.m_verified ? kVerifiedMark : kBadMark;
  entry["bad_records"] = file.m_file.m_badRecords;
  // Tried only when every record was accepted.
  entry["read_back_same"] =
      file.m_file.m_badRecords.empty() ? Json(file.m_file.m_sameAgain) : Json(nullptr);
  entry["seconds"] = JsonRounded("%.2f", found.m_seconds);
  entry["speed_percent"] = JsonRounded("%.1f", found.m_speedPercent);
  entry["announced_records"] = found.m_announced;
  entry["count_agreed"] = found.m_countAgreed;
  const ReadProgram program = ReadProgramImage(file.m_fiad.m_data);
  Json check = Json::object();
  check["check_word_valid"] = program.m_checked;
  check["protected"] = program.m_protected;
  check["lines"] = program.m_outcome ? Json(program.m_lines.size()) : Json(nullptr);
  entry["program"] = std::move(check);
  Json records = Json::array();
  for (size_t r = 0; r < found.m_records.size(); ++r) {
    Json line = RecordJson(static_cast<int>(r + 1), found.m_records[r]);
    line["copies"] = CopiesJson(found.m_records[r].m_reading);
    // The captures the bytes come from, numbered as data/master/ holds them.
    line["captures"] =
        found.m_records[r].m_reading == RecordReading::None ? Json::array() : Json::array({1});
    records.push_back(std::move(line));
  }
  entry["records"] = std::move(records);
  return entry;
}

// Puts the finished bag in place: over an old one only when asked.
Outcome PutInPlace(const std::string& partial, const std::string& bag, bool replace) {
  std::error_code error;
  std::string old;
  if (replace && fs::exists(fs::symlink_status(bag, error))) {
    old = PartialBagFolder(bag) + ".old";
    fs::remove_all(old, error);
    if (::rename(bag.c_str(), old.c_str()) != 0) {
      return Outcome::Fail("'" + bag + "' cannot be replaced: " + std::strerror(errno));
    }
  }
  if (::renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, bag.c_str(), RENAME_NOREPLACE) != 0) {
    const int failure = errno;
    if (!old.empty()) ::rename(old.c_str(), bag.c_str());
    return Outcome::Fail("'" + bag + "' cannot be put in place: " + std::strerror(failure));
  }
  if (!old.empty()) fs::remove_all(old, error);
  return Outcome::Ok();
}

// What the read of a recording gave, for the bag's report and its bag-info.
struct ReadRecording {
  std::string m_masterName;    // in data/master/
  std::string m_originalName;  // as given
  std::string m_format;        // AudioFile::Describe
  int m_rate = 0;
  std::string m_channelRead;  // "left", "mono", ...
  ChannelChoice m_channel = ChannelChoice::Auto;
  uint32_t m_pulses = 0;
  const RecoveredTape* m_tape = nullptr;
  std::vector<FileInBag> m_files;
  std::string m_damage;
};

std::string Agent() {
  return "Tavlin " + std::string(kTavlinVersion);
}

Json BagReport(const ReadRecording& read) {
  Json report = Json::object();
  Json master = Json::object();
  master["file"] =
      std::string(kBagPayload) + "/" + std::string(kMasterFolder) + "/" + read.m_masterName;
  PutJsonName(master, "original_name", read.m_originalName);
  master["format"] = read.m_format;
  master["seconds_read"] = JsonRounded("%.2f", read.m_tape->m_seconds);
  report["recording"] = std::move(master);
  Json decoder = Json::object();
  decoder["program"] = "Tavlin";
  decoder["version"] = kTavlinVersion;
  decoder["decoder"] = kDecoderName;
  Json used = Json::object();
  used["channel"] = std::string(ChannelChoiceName(read.m_channel));
  used["channel_read"] = read.m_channelRead;
  used["sample_rate"] = read.m_rate;
  used["accept_p_wrong"] = kAcceptPWrong;
  used["repair_bits"] = kRepairBits;
  decoder["settings"] = std::move(used);
  report["decoder"] = std::move(decoder);
  Json list = Json::array();
  for (size_t f = 0; f < read.m_files.size(); ++f) {
    list.push_back(FileJson(read.m_tape->m_files[f], read.m_files[f]));
  }
  report["files"] = std::move(list);
  Json copy = Json::object();
  copy["file"] = std::string(kBagPayload) + "/" + std::string(kSignalFile);
  copy["sample_rate"] = read.m_rate;
  copy["pulses"] = read.m_pulses;
  report["signal"] = std::move(copy);
  report["damage"] = read.m_damage.empty() ? Json(nullptr) : Json(read.m_damage);
  return report;
}

// bag-info.txt after its date and Payload-Oxum: what the bag is and how it was made.
std::vector<BagInfoField> BagInfo(const ReadRecording& read) {
  int verified = 0;
  for (const FileInBag& file : read.m_files) verified += file.m_file.m_verified;
  const size_t files = read.m_files.size();
  std::string description =
      "Cassette recording " + read.m_masterName + " of a TI-99/4A tape, and the " +
      std::to_string(files) + (files == 1 ? " file" : " files") +
      " found on it: " + std::to_string(verified) + " verified " + std::string(kVerifiedMark) +
      ", " + std::to_string(files - verified) + " bad " + std::string(kBadMark);
  for (const FileInBag& file : read.m_files) {
    if (!file.m_file.m_badRecords.empty()) {
      description +=
          "; " + file.m_file.m_name + " bad records " + RecordList(file.m_file.m_badRecords);
    } else if (!file.m_file.m_verified) {
      description += "; " + file.m_file.m_name + " reads back differently";
    }
  }
  if (!read.m_damage.empty()) description += "; " + read.m_damage;
  char decoded[128];
  std::snprintf(decoded, sizeof decoded,
                "%s at %d Hz, every record accepted below a %.0e chance of being wrong",
                std::string(kDecoderName).c_str(), read.m_rate, kAcceptPWrong);
  const std::string rate = std::to_string(read.m_rate);
  return {
      {"External-Identifier", read.m_masterName},
      {"External-Description", description + "."},
      {"Bag-Software-Agent", Agent()},
      {"Coding-History", "recording: " + read.m_format + ", kept unchanged in data/master/"},
      {"Coding-History", "read: the " + read.m_channelRead + " channel (--channel " +
                             std::string(ChannelChoiceName(read.m_channel)) +
                             "), as floating-point samples at the recording's own rate"},
      {"Coding-History", "decoded: " + Agent() + " " + decoded},
      {"Coding-History",
       "files: each file's records as a TIFILES PROGRAM FIAD; a BASIC program's listing, any "
       "other file's dump"},
      {"Coding-History",
       "verdict: " + std::string(kVerifiedMark) +
           " every record accepted and the FIAD, written as a tape and read again, the same "
           "bytes; " +
           std::string(kBadMark) + " otherwise"},
      {"Coding-History",
       "signal: the level changes of the samples the decoder read, as CSW v2 "
       "pulses at " +
           rate + " Hz"},
  };
}

// Writes the whole bag into the folder `partial`.
Outcome WriteBag(const std::string& partial, const std::string& recording, bool link,
                 const ReadRecording& read, ByteSource& signal) {
  BagWriter writer;
  if (Outcome begun = writer.Begin(partial); !begun) return begun;
  if (Outcome master =
          writer.AddCopy(std::string(kMasterFolder) + "/" + read.m_masterName, recording, link);
      !master) {
    return master;
  }
  const size_t data = kBagPayload.size() + 1;  // "data/" off the bag's paths
  for (const FileInBag& file : read.m_files) {
    if (Outcome put = writer.AddFile(file.m_file.m_fiad.substr(data), FiadFileBytes(file.m_fiad));
        !put) {
      return put;
    }
    if (Outcome put = writer.AddFile(file.m_text.substr(data), Bytes(file.m_body)); !put) {
      return put;
    }
  }
  if (Outcome put = writer.AddFile(std::string(kSignalFile), signal); !put) return put;
  TapeMapImage map;
  DrawTapeMap(*read.m_tape, map);
  std::vector<uint8_t> png;
  if (Outcome made = PngFileBytes(map.View(), png); !made) return made;
  if (Outcome put = writer.AddFile(std::string(kTapeMapFile), png); !put) return put;
  if (Outcome put = writer.AddFile(std::string(kReportFile), Bytes(JsonText(BagReport(read))));
      !put) {
    return put;
  }
  return writer.Finish(BaggingDate(), BagInfo(read));
}

}  // namespace

int ArchiveResult::BadRecords() const {
  int bad = 0;
  for (const ArchivedFile& file : m_files) bad += static_cast<int>(file.m_badRecords.size());
  return bad;
}

int ArchiveResult::VerifiedFiles() const {
  return static_cast<int>(std::count_if(m_files.begin(), m_files.end(),
                                        [](const ArchivedFile& f) { return f.m_verified; }));
}

bool ArchiveResult::AllVerified() const {
  return m_outcome && !m_files.empty() && m_damage.empty() &&
         VerifiedFiles() == static_cast<int>(m_files.size());
}

std::string ArchiveHeadline(const ArchiveResult& result) {
  return std::to_string(result.m_files.size()) + (result.m_files.size() == 1 ? " file" : " files") +
         ", " + std::to_string(result.VerifiedFiles()) + " verified";
}

std::string ArchivedFileLine(const ArchivedFile& file) {
  std::string line = file.m_fiad + (file.m_verified ? " verified" : " bad");
  if (!file.m_badRecords.empty()) {
    line += std::string(file.m_badRecords.size() == 1 ? ", record " : ", records ") +
            RecordList(file.m_badRecords);
  } else if (!file.m_verified) {
    line += ", written as a tape and read again it gives other bytes";
  }
  return line;
}

std::string BagName(std::string_view recording) {
  return PortableName(fs::path(recording).stem().string());
}

std::string PartialBagFolder(const std::string& bag) {
  const fs::path path(bag);
  return (path.parent_path() / ("." + path.filename().string() + std::string(kPartialSuffix)))
      .string();
}

Fiad RecoveredFiad(const RecoveredFile& file, const std::string& name) {
  const size_t records = std::min<size_t>(file.m_records.size(), kMaxTapeRecords);
  std::vector<uint8_t> image;
  for (size_t r = 0; r < records; ++r) {
    image.insert(image.end(), file.m_records[r].m_bytes.begin(), file.m_records[r].m_bytes.end());
  }
  Fiad fiad = ProgramFiad(name, image);
  fiad.m_kind = FiadHeaderKind::Tifiles;
  return fiad;
}

bool ReadsBackTheSame(const Fiad& fiad, std::span<const RecoveredRecord> records) {
  if (!CheckTapeRecordCount(TapeRecords(fiad))) return false;
  TapeModel model;
  model.m_files.push_back(TapeFileOf(fiad));
  TapeCellStream cells(model);
  // The table the recordings Tavlin writes are drawn from.
  WaveRenderer renderer(GetWaveTable(RecognitionTable(TuningSettings{}.m_recognitionMethod)),
                        cells);
  TapeRecoverer reader(kSampleRate);
  std::array<uint8_t, 4096> drawn;
  std::array<float, 4096> samples;
  const auto silence = [&] {
    samples.fill(0.0f);
    for (int n = 0; n < kReadBackSilenceSeconds * kSampleRate; n += samples.size()) {
      reader.Push(samples);
    }
  };
  silence();
  while (const size_t n = renderer.Render(drawn)) {
    for (size_t i = 0; i < n; ++i) samples[i] = (drawn[i] - 128) / 128.0f;
    reader.Push(std::span(samples.data(), n));
  }
  silence();
  reader.Finish();
  const RecoveredTape& tape = reader.Tape();
  if (tape.m_files.size() != 1 || tape.m_files[0].m_records.size() != records.size()) return false;
  for (size_t r = 0; r < records.size(); ++r) {
    const RecoveredRecord& again = tape.m_files[0].m_records[r];
    if (!again.IsOk() || again.m_bytes != records[r].m_bytes) return false;
  }
  return true;
}

ArchiveResult ArchiveRecording(const std::string& recording, const std::string& bag,
                               const ArchiveSettings& settings, const RecoverProgress& progress) {
  ArchiveResult result;
  result.m_bag = bag;
  std::error_code error;
  if (!settings.m_replace && fs::exists(fs::symlink_status(bag, error))) {
    result.m_exists = true;
    result.m_outcome = Outcome::Fail("'" + bag + "' is there already");
    return result;
  }
  // Only a bag is replaced: a folder of the same name that is none stays.
  if (fs::exists(fs::symlink_status(bag, error)) &&
      !fs::exists(fs::path(bag) / kBagDeclaration, error)) {
    result.m_exists = true;
    result.m_outcome = Outcome::Fail("'" + bag + "' is there already and is no bag; it is left");
    return result;
  }
  AudioFile audio;
  std::unique_ptr<ChannelSource> source;
  Outcome opened = audio.Open(recording);
  if (opened) opened = CheckRecoverRate(audio.Format().m_rate);
  if (opened) opened = audio.Source(settings.m_channel, source);
  if (!opened) {
    result.m_unreadable = true;
    result.m_outcome = opened;
    return result;
  }

  // One pass: the decoder reads the samples, the tap hands their pulses to
  // the signal copy, which waits in a scratch file.
  std::unique_ptr<ScratchFile> signal;
  if (Outcome made = ScratchFile::Create(signal); !made) {
    result.m_outcome = made;
    return result;
  }
  CswWriter csw;
  CswOptions cswOptions;
  cswOptions.m_rate = static_cast<int64_t>(audio.Format().m_rate);
  cswOptions.m_application = Agent();
  if (Outcome started = csw.Start(cswOptions); !started) {
    result.m_outcome = started;
    return result;
  }
  Outcome pulsesWritten = Outcome::Ok();
  PulseTap tap(*source, [&csw, &pulsesWritten](uint32_t pulse) {
    if (pulsesWritten) pulsesWritten = csw.Add(pulse);
  });
  RecoveredTape tape;
  if (Outcome read = RecoverTape(tap, tape, progress); !read) {
    result.m_unreadable = true;
    result.m_outcome = read;
    return result;
  }
  if (tape.m_cancelled) {
    result.m_outcome = Outcome::Fail(std::string(kCancelledMessage));
    return result;
  }
  tap.Finish();
  csw.SetStartsHigh(tap.FirstHigh());
  if (pulsesWritten) {
    Outcome appended = Outcome::Ok();
    pulsesWritten = csw.Finish([&signal, &appended](std::span<const uint8_t> bytes) {
      if (appended) appended = signal->Append(bytes);
    });
    if (pulsesWritten) pulsesWritten = appended;
  }
  if (!pulsesWritten) {
    result.m_outcome = pulsesWritten;
    return result;
  }
  if (!source->Damage().empty()) {
    result.m_damage =
        DamageText(source->SamplesRead(), audio.Format(), source->Damage(), source->BrokeOff());
  }

  ReadRecording read;
  read.m_masterName = PortableName(fs::path(recording).filename().string());
  read.m_originalName = fs::path(recording).filename().string();
  read.m_format = audio.Describe();
  read.m_rate = audio.Format().m_rate;
  read.m_channelRead = ChannelName(source->Channel(), audio.Format().m_channels);
  read.m_channel = settings.m_channel;
  read.m_pulses = csw.Pulses();
  read.m_tape = &tape;
  read.m_damage = result.m_damage;
  for (size_t f = 0; f < tape.m_files.size(); ++f) {
    const RecoveredFile& found = tape.m_files[f];
    FileInBag file;
    file.m_file.m_name = "TAPE" + std::to_string(f + 1);
    file.m_fiad = RecoveredFiad(found, file.m_file.m_name);
    for (size_t r = 0; r < found.m_records.size(); ++r) {
      if (!found.m_records[r].IsOk()) file.m_file.m_badRecords.push_back(static_cast<int>(r + 1));
    }
    if (file.m_file.m_badRecords.empty()) {
      file.m_file.m_sameAgain = ReadsBackTheSame(file.m_fiad, found.m_records);
    }
    file.m_file.m_verified = file.m_file.m_badRecords.empty() && file.m_file.m_sameAgain;
    const std::string stem = std::string(kBagPayload) + "/" + std::string(kFilesFolder) + "/" +
                             file.m_file.m_name + " " +
                             std::string(file.m_file.m_verified ? kVerifiedMark : kBadMark);
    file.m_file.m_fiad = stem + ".FIAD";
    file.m_listing = FileText(file.m_fiad, file.m_body);
    file.m_text = stem + (file.m_listing ? ".list.txt" : ".dump.txt");
    read.m_files.push_back(std::move(file));
  }

  const std::string partial = PartialBagFolder(bag);
  fs::remove_all(partial, error);  // what an interrupted archive left
  Outcome done = WriteBag(partial, recording, settings.m_link, read, *signal);
  if (done) done = PutInPlace(partial, bag, settings.m_replace);
  if (!done) {
    fs::remove_all(partial, error);
    result.m_exists = fs::exists(fs::symlink_status(bag, error)) && !settings.m_replace;
    result.m_outcome = done;
    return result;
  }
  for (FileInBag& file : read.m_files) result.m_files.push_back(std::move(file.m_file));
  return result;
}

}  // namespace tavlin
