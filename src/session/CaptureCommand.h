#pragma once
// Capture (the window's Record, `tavlin-cli capture`): a tape read from the
// sound card while it plays. The master FLAC keeps everything the device
// sent; Recover reads it live, the log says each file and each record's
// verdict as the tape reaches it, and every file is stored in the FIAD list
// (TAPE1, TAPE2, ...) as soon as it ends. A file that lost frames is stored
// only at the end, as read again from the master.
//
//   CaptureRun run(session, host, stream, options);
//   if (Outcome ok = run.Begin(); !ok) ...
//   while (run.Step()) wait a little;   // Stop() ends it by hand
//   run.Finish();

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "device/LiveCapture.h"
#include "fiad/FiadList.h"

namespace tavlin {

class Host;
struct Session;

inline constexpr std::string_view kCaptureTitle = "Tavlin - Capture";

// Handed each FIAD as it is stored; the caller that keeps every file itself
// (the command line writes each one) also takes it out of the list again, so
// that the list's 32 slots do not limit a long tape.
using TakeStoredFiad = std::function<void(const FiadSlot& stored, const std::string& name)>;

class CaptureRun {
 public:
  CaptureRun(Session& session, Host& host, CaptureStream& stream, CaptureOptions options,
             TakeStoredFiad take = {});

  // Creates the master and starts the capture; the log says from which
  // device into which file.
  Outcome Begin();
  // Reads what came in since the last step. False once the capture has
  // ended (by Stop, a limit, silence or a failure): call Finish then.
  bool Step();
  void Stop() { m_live.Stop(); }
  // Ends the capture: the last files, the files read again from the master,
  // and the report in the log.
  const CaptureResult& Finish(const RecoverProgress& progress = {});

  LiveCapture& Live() { return m_live; }
  const CaptureResult& Result() const { return m_result; }
  // The FIAD each file of the result was stored as ("" not stored).
  const std::vector<std::string>& Names() const { return m_names; }
  // Every record of every file was read, and at least one file was found.
  bool AllGood() const;

 private:
  void Store(const RecoveredFile& file, size_t liveIndex);
  std::string Stored(const RecoveredFile& file, size_t place);
  void Say(const std::string& text);

  Session& m_session;
  Host& m_host;
  LiveCapture m_live;
  CaptureOptions m_options;
  TakeStoredFiad m_take;
  std::vector<std::string> m_liveNames;  // per live file: the FIAD stored while the tape played
  CaptureResult m_result;
  std::vector<std::string> m_names;
  bool m_finished = false;
};

// What a capture's end says, as the window's box and the command line put it.
std::string CaptureEndMessage(const CaptureResult& result);

// After a capture, its master as the loaded recording, so that Start,
// Recover and Debug read it as any opened recording; the capture's lines
// stay in the log above the note on the master.
void LoadCaptureMaster(Session& session, Host& host, const std::string& path);

}  // namespace tavlin
