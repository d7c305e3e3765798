// The Open command's test of a chosen file, and the command itself.
#include "session/OpenCommand.h"

#include <filesystem>
#include <vector>

#include "audio/TapeImage.h"
#include "core/Host.h"
#include "debug/Capture.h"
#include "decode/TapeSignal.h"
#include "formats/Formats.h"
#include "session/ProgramText.h"
#include "session/Session.h"
#include "tapefile/TapeContainer.h"

namespace tavlin {

namespace {

OpenResult Unreadable(OpenResult result, const std::string& reason) {
  result.m_kind = OpenKind::Unreadable;
  result.m_message = FileAccessErrorText(result.m_fileName, reason);
  result.m_reason = reason;
  return result;
}

// Stores the files of one opened file. Several (a disk image's) are stored
// while the list has room, with the boxes of a full list held back and one
// box at the end naming what was left out.
void StoreOpenedFiads(Session& session, Host& host, OpenResult& result) {
  FiadList& list = session.m_fiads;
  const bool several = result.m_fiads.size() > 1;
  list.m_holdFullBoxes = several;
  std::string notStored;
  for (Fiad& fiad : result.m_fiads) {
    if (several && IsFull(list)) {
      notStored += "  " + fiad.m_name + "\r\n";
      result.m_slots.push_back(-1);
      continue;
    }
    result.m_slots.push_back(AddFiadToList(list, session.m_log, host, fiad));
    fiad.m_name = list.m_fiadName;
  }
  if (several) {
    list.m_holdFullBoxes = false;
    if (!notStored.empty()) {
      host.ShowMessage(std::string(kFiadListFullTitle),
                       FiadListFullText("The FIAD list is full and these files of " +
                                        result.m_fileName + " were not stored:\r\n" + notStored));
    } else if (list.m_heldBecameFull) {
      host.ShowMessage(std::string(kFiadListNowFullTitle), std::string(kFiadListNowFullText));
    }
    list.m_heldBecameFull = false;
  }
  if (!result.m_note.empty()) host.ShowMessage("Tavlin - Warning", result.m_note);
}

}  // namespace

std::string TiFilesNoun(const OpenResult& result) {
  return result.m_format == kFiadFormatName ? "a FIAD file" : "a " + result.m_format;
}

std::string RefusalText(std::string_view fileName, std::string_view found) {
  std::string text(fileName);
  text += " ";
  text += found;
  if (text.back() != '.') text += '.';
  return text + "\r\n\r\n" + std::string(kAcceptedRecordings) + "\r\n" +
         std::string(kAcceptedTiFiles);
}

OpenResult TestOpenFile(const std::string& path) {
  OpenResult result;
  result.m_fileName = std::filesystem::path(path).filename().string();
  FileProbe file;
  if (const Outcome opened = file.Open(path); !opened) return Unreadable(result, opened.Message());

  result.m_recognition = Recognise(file);
  const Recognition& recognition = result.m_recognition;
  if (file.ReadFailed()) return Unreadable(result, "it could not be read");
  const Verdict* best = recognition.Best();
  if (best == nullptr) {
    result.m_kind = OpenKind::Rejected;
    result.m_recordingReason = RecordingReason(recognition);
    result.m_reason = recognition.ReasonOf(kFiadFormatName);
    result.m_message =
        RefusalText(result.m_fileName, "is " + RefusalReasons(recognition, "a recording"));
    return result;
  }

  result.m_format = best->m_format->m_name;
  result.m_confidence = best->m_identification.m_confidence;
  result.m_formatReason = best->m_identification.m_reason;
  OpenedFile opened = best->m_format->m_open(file);
  if (file.ReadFailed()) return Unreadable(result, "it could not be read");
  if (!opened.m_outcome) {
    // Taken by a format, but not usable after all (a recording of nine
    // channels): refused with its own reason, not tried as anything else.
    result.m_kind = OpenKind::Rejected;
    result.m_reason = opened.m_outcome.Message();
    result.m_message = RefusalText(result.m_fileName, "cannot be used: " + result.m_reason);
    return result;
  }
  if (opened.m_recording) {
    const RecordingFile& recording = *opened.m_recording;
    result.m_kind = OpenKind::Wav;
    result.m_native = recording.m_native;
    static_cast<WavFormat&>(result) = recording.m_wav;
    result.m_audio = recording.m_audio;
    result.m_audioDescription = recording.m_description;
    result.m_tapeFile = recording.m_tapeFile;
    result.m_blocks = recording.m_blocks;
    return result;
  }
  result.m_kind = OpenKind::Fiad;
  result.m_fiads = std::move(opened.m_fiads);
  result.m_note = std::move(opened.m_note);
  return result;
}

ConvertedRecording ConvertRecording(const std::string& path, ChannelChoice channel,
                                    const AudioProgress& progress) {
  ConvertedRecording converted;
  // A tape file is drawn from its pulses; any other recording converted.
  TapeImage image = IsContainerFile(path)
                        ? ContainerImage(path, progress)
                        : OpenTapeImage(path, TapeImageOptions{kSampleRate, channel}, progress);
  converted.m_outcome = image.m_outcome;
  if (!converted.m_outcome) return converted;
  // A recording that breaks off before its announced end is converted up to
  // the break; the log says where.
  converted.m_image = std::move(image.m_bytes);
  converted.m_logLine = image.m_description + "\r\n";
  if (!image.m_warning.empty()) converted.m_logLine += image.m_warning + "\r\n";
  converted.m_warning = image.m_warning;
  return converted;
}

OpenResult OpenCommand(Session& session, Host& host, const std::string& path) {
  OpenResult result = TestOpenFile(path);
  if (result.m_format == kProgramTextFormatName) {
    // Program text: stored as Import BASIC Text stores it, the name asked.
    const ImportResult imported = ImportProgramTextCommand(session, host, path);
    result.m_kind = imported.m_slot >= 0 ? OpenKind::Fiad : OpenKind::Rejected;
    result.m_reason = imported.m_outcome.Message();
    result.m_fiads.clear();
    if (imported.m_slot >= 0) {
      result.m_fiads.push_back(
          session.m_fiads.m_slots[static_cast<size_t>(imported.m_slot)].m_fiad);
      result.m_slots.push_back(imported.m_slot);
    }
    return result;
  }
  ConvertedRecording converted;
  switch (result.m_kind) {
    case OpenKind::Unreadable:
      host.ShowMessage(std::string(kFileErrorTitle), result.m_message);
      return result;
    case OpenKind::Wav:
      if (!result.m_native) {
        // Converted before anything changes: a failure or Cancel leaves the
        // session as it was.
        host.RunCancellableWork(std::string(kConvertingTitle),
                                [&](const Host::WorkProgress& progress) {
                                  converted = ConvertRecording(path, ChannelChoice::Auto, progress);
                                });
        if (!converted.m_outcome) {
          if (converted.m_outcome.Message() != kCancelledMessage) {
            host.ShowMessage(std::string(kFileErrorTitle),
                             result.m_fileName + ": " + converted.m_outcome.Message());
          }
          result.m_kind = OpenKind::Rejected;
          result.m_reason = converted.m_outcome.Message();
          return result;
        }
      }
      if (!converted.m_warning.empty()) {
        host.ShowMessage(std::string(kConvertingTitle),
                         converted.m_warning + "\r\nIt is read up to there.");
      }
      session.m_run.m_wavPath = path;
      session.m_run.m_wavImage = std::move(converted.m_image);
      session.m_run.m_wavNote = converted.m_logLine;
      session.m_log.Reset(host);
      if (!session.m_run.m_wavNote.empty()) {
        session.m_log.Append(session.m_run.m_wavNote);
        session.m_log.Show(host);
      }
      host.SetProgress(0);
      host.FocusFiadList();
      if (session.m_capture.m_capturedCount > 0 &&
          host.AskYesNo("Tavlin - Debug Data", "Do you wish to clear Debug data.")) {
        ClearDebugCapture(session.m_capture, host);
      }
      return result;
    case OpenKind::Fiad:
      StoreOpenedFiads(session, host, result);
      break;
    case OpenKind::Rejected:
      host.ShowMessage(std::string(kFileErrorTitle), result.m_message);
      break;
  }
  host.FocusFiadList();
  return result;
}

}  // namespace tavlin
