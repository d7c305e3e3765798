#pragma once
// The one object that owns every store of the program: settings, decoder and
// tape state, the FIAD list, the debug capture, the listing and the log. It is
// created once; nothing in it is allocated per sample (a stored FIAD holds its
// own bytes).

#include <memory>
#include <string>
#include <string_view>

#include "core/ConversionLog.h"
#include "debug/DebugCapture.h"
#include "debug/RecordRepair.h"
#include "decode/DecoderState.h"
#include "decode/Monitor.h"
#include "decode/TuningSettings.h"
#include "decode/WaveTables.h"
#include "fiad/FiadList.h"
#include "session/RunState.h"
#include "tape/TapeState.h"
#include "viewer/ListingState.h"

namespace tavlin {

class Host;

struct Session {
  TuningSettings m_settings;
  Templates m_templates;
  DecoderState m_decoder;
  TapeState m_tape;
  FiadList m_fiads;
  DebugCapture m_capture;
  RecordRepairState m_repair;  // the bit recognition window's record
  ListingState m_listing;
  RunState m_run;
  MonitorImage m_monitor;
  ConversionLog m_log;
  std::string m_saveAllFolder;  // the folder Save All used last
};

// A session with the start-up values: default settings, templates loaded,
// every store empty, the log empty.
std::unique_ptr<Session> CreateSession();

// The parts of the session the repair workbench works on.
RepairBench RepairBenchOf(Session& session);

// How a file the run finishes now would be named: TAPE1, TAPE2, ... or, when
// the run gathers Debug data, a name the user gives.
ConvertedName ConvertedNameOf(const Session& session);

// The Debug window's "Store FIAD": the capture stored as a FIAD.
int StoreSessionCapture(Session& session, Host& host);

// The Project menu's "Debug": the Debug window on the capture as it stands;
// "Store FIAD" then stores the capture.
void DebugCommand(Session& session, Host& host);

}  // namespace tavlin
