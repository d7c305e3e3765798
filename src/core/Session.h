#pragma once
// The one object that owns every store of the program: settings, decoder and
// tape state, the FIAD list, the debug capture, the listing and the log. It is
// created once, with fixed sizes; nothing in it is allocated per sample.

#include <memory>
#include <string>
#include <string_view>

#include "debug/BitRecognitionState.h"
#include "debug/DebugCapture.h"
#include "decode/DecoderState.h"
#include "decode/RunState.h"
#include "decode/TuningSettings.h"
#include "decode/WaveTables.h"
#include "fiad/FiadList.h"
#include "tape/TapeState.h"
#include "viewer/ListingState.h"
#include "core/ConversionLog.h"

namespace tavlin {

class Host;

struct Session {
  TuningSettings m_settings;
  Templates m_templates;
  DecoderState m_decoder;
  TapeState m_tape;
  FiadList m_fiads;
  DebugCapture m_capture;
  BitRecognitionState m_bitRecognition;
  ListingState m_listing;
  RunState m_run;
  MonitorImage m_monitor;
  ConversionLog m_log;
  std::string m_saveAllFolder;  // the folder Save All used last
};

// A session with the start-up values: default settings, templates loaded,
// every store empty, the log empty.
std::unique_ptr<Session> CreateSession();


}  // namespace tavlin
