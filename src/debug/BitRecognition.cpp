#include "debug/BitRecognition.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/Host.h"
#include "core/Session.h"
#include "debug/DigitGlyphs.h"
#include "decode/BitRecognition.h"
#include "decode/Volume.h"
#include "decode/WavReader.h"

namespace tavlin {

namespace {

constexpr Rgb kBackground{0, 0, 0};
constexpr Rgb kOutsideRecord{50, 50, 50};  // before the first bit, after the last
constexpr Rgb kCentreLine{0, 255, 0};
constexpr Rgb kDcOffsetLine{255, 255, 0};
constexpr Rgb kByteBoundary{100, 75, 50};  // the first bit of a byte
constexpr Rgb kBitBoundary{30, 70, 30};
constexpr Rgb kBitDigit{200, 200, 30};
constexpr Rgb kWaveform{255, 255, 255};
constexpr Rgb kCurrentBitEdge{120, 255, 120};

constexpr int kCurrentColumn = 170;  // the current bit starts at this column
constexpr int kLastBoundaryEntry = kRecordBits + 1;
// A record bit's cell is walked with the nominal cell end a conversion uses.
constexpr int kNominalCellEnd = 33;

std::string Hex2(int value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value & 0xFF);
  return text;
}

// Fills `width` whole columns from column `x`; boxes that reach far outside the
// view (positions moved or never found) are cut to it first.
void FillColumns(BitViewImage& view, int64_t x, int64_t width, Rgb colour) {
  const int64_t left = std::max<int64_t>(x, 0);
  const int64_t right = std::min<int64_t>(x + width, kBitViewWidth);
  if (left < right) {
    view.FillBox(static_cast<int>(left), 0, static_cast<int>(right - left), kBitViewHeight, colour);
  }
}

BitRecognitionState& Bits(Session& session) {
  return session.m_bitRecognition;
}

// The walk of LocateBits: a boundary notes the offset after the sample just
// read as the start of the next bit.
class BoundaryWalk {
 public:
  BoundaryWalk(Session& session, WavReader& wav, int from)
      : m_bits(session.m_bitRecognition), m_decoder(session.m_decoder), m_wav(wav) {
    if (from == 0) {
      m_bit = 1;
      m_bits.m_bitPositions[1] = session.m_capture.m_copyAFilePos[m_bits.m_record];
    } else {
      m_bit = from;
    }
    m_wav.Seek(m_bits.m_bitPositions[m_bit]);
    m_decoder.m_cellPos = 1;
  }

  bool Finished() const { return m_bit > kRecordBits; }

  // Returns true when the walk is over.
  bool Boundary() {
    ++m_bit;
    m_bits.m_bitPositions[m_bit] = m_wav.Position();
    if (Finished()) return true;
    m_decoder.m_cellPos = 1;
    return false;
  }

 private:
  BitRecognitionState& m_bits;
  DecoderState& m_decoder;
  WavReader& m_wav;
  int m_bit = 1;
};

// The template methods: a crossing of the centre line near the cell's end, or
// a cell tail that matches the detection template, or a time-out.
void WalkTemplateCells(Session& session, WavReader& wav, BoundaryWalk& walk) {
  const TuningSettings& settings = session.m_settings;
  DecoderState& decoder = session.m_decoder;
  SampleWindow& window = decoder.m_sampleWindow;
  const int shift = settings.m_dcOffset - kCentreLevel;
  // The midpoint test looks two samples back, so it cannot start before 3.
  const int midpointAfter = std::max(MidpointTestAfter(settings.m_forwardDetectionStart), 2);
  const int tailLimit = TailLimit(settings);
  const int lastStore = kTemplateEntries - 1;
  while (!wav.AtEnd()) {
    const int sample = wav.ReadByte() + shift;
    const int p = decoder.m_cellPos;
    // Without a crossing the tail test is made as well, whatever the method.
    if (settings.m_detectionMethod == kDetectionWaveMidpoint && p > midpointAfter &&
        MidpointCrossing(window, p)) {
      if (walk.Boundary()) return;
    } else if (p > kTailTestAfter &&
               TailScore(window, p, session.m_templates.m_detection) < tailLimit) {
      if (walk.Boundary()) return;
    }
    // A cell never grows past the window: one that would is closed first.
    if (decoder.m_cellPos > lastStore && walk.Boundary()) return;
    window[decoder.m_cellPos] = static_cast<int16_t>(sample);
    if (CellTimedOut(decoder.m_cellPos, kNominalCellEnd, settings.m_timeThreshold) &&
        walk.Boundary()) {
      return;
    }
    ++decoder.m_cellPos;
  }
}

// The "DC Offset" method: a cell ends at a crossing of the DC level late in
// the cell, whether or not it had a crossing in its middle.
void WalkDcOffsetCells(Session& session, WavReader& wav, BoundaryWalk& walk) {
  const TuningSettings& settings = session.m_settings;
  DecoderState& decoder = session.m_decoder;
  const int level = settings.m_dcOffset;
  const int threshold = settings.m_timeThreshold;
  const int shift = level - kCentreLevel;
  while (!wav.AtEnd()) {
    const int sample = wav.ReadByte() + shift;
    if (CrossesLevel(decoder.m_previousSample, sample, level)) {
      if (InMidCell(decoder.m_cellPos, threshold)) {
        if (!decoder.m_midCrossing) decoder.m_cellPos = 16;
        decoder.m_midCrossing = true;
      }
      if (AtCellEnd(decoder.m_cellPos, kNominalCellEnd, threshold)) {
        if (walk.Boundary()) return;
        decoder.m_midCrossing = false;
      }
    }
    ++decoder.m_cellPos;
    if (CellTimedOut(decoder.m_cellPos, kNominalCellEnd, threshold)) {
      if (!decoder.m_midCrossing && walk.Boundary()) return;
      decoder.m_cellPos = 1;
    }
    decoder.m_previousSample = static_cast<int16_t>(sample);
  }
}

}  // namespace

int CopyAByte(const Session& session, int record, int byte) {
  return session.m_tape.m_byteStream[132 * record - 128 + byte];
}

int CopyBByte(const Session& session, int record, int byte) {
  return session.m_tape.m_byteStream[132 * record - 62 + byte];
}

int RawSampleAt(WavReader& wav, int64_t offset) {
  if (offset < 0) return kCentreLevel;
  const int sample = wav.ByteAt(offset);
  return sample < 0 ? kCentreLevel : sample;
}

bool OpenBitRecognition(Session& session, Host& host, WavReader& wav, int record) {
  if (record < 1 || record > kCaptureRecords) return false;
  BitRecognitionState& bits = Bits(session);
  bits.m_record = record;
  session.m_capture.m_recordState[record] = Unknown;
  bits.m_bitPositions.fill(0);
  if (!wav.Open(session.m_run.m_wavPath)) {
    host.ShowMessage("File Error", "Error accessing file.");
    return false;
  }
  LocateBits(session, wav, 0);
  bits.m_currentBit = 1;
  DrawBitView(session, wav);
  return true;
}

void LocateBits(Session& session, WavReader& wav, int from) {
  if (from < 0 || from > kRecordBits) return;
  BoundaryWalk walk(session, wav, from);
  if (session.m_settings.m_recognitionMethod == kRecognitionDcOffset) {
    WalkDcOffsetCells(session, wav, walk);
  } else {
    WalkTemplateCells(session, wav, walk);
  }
}

void DrawBitView(Session& session, WavReader& wav) {
  BitRecognitionState& bits = Bits(session);
  BitViewImage& view = bits.m_view;
  const auto& positions = bits.m_bitPositions;
  const int current = bits.m_currentBit;
  const int record = bits.m_record;
  const int64_t start = positions[current];
  const int64_t next = positions[current + 1];

  view.Fill(kBackground);
  const int64_t before = start - positions[1];
  if (before < kCurrentColumn) FillColumns(view, 0, kCurrentColumn - before, kOutsideRecord);
  const int64_t after = positions[kLastBoundaryEntry] - start;
  if (after < kCurrentColumn)
    FillColumns(view, after + kCurrentColumn, 206 - after, kOutsideRecord);
  view.Line(0, kCentreLevel, 387, kCentreLevel, kCentreLine);
  view.Line(0, session.m_settings.m_dcOffset, 387, session.m_settings.m_dcOffset, kDcOffsetLine);

  int previous = kCentreLevel;
  for (int x = 1; x <= kBitViewWidth; ++x) {
    const int64_t offset = start - kCurrentColumn + x;
    const int sample = RawSampleAt(wav, offset);
    for (int k = 1; k <= kLastBoundaryEntry; ++k) {
      if (positions[k] != offset) continue;
      if (k % 8 == 1) {
        view.Line(x, 0, x, 254, kByteBoundary);
        if (x < kBitViewWidth) view.Line(x + 1, 0, x + 1, 254, kByteBoundary);
      } else {
        view.Line(x, 0, x, 254, kBitBoundary);
      }
      if (k <= kRecordBits && x < 360) {
        const int byte = session.m_capture.m_recordBytes[record][ByteOfBit(k)];
        const int value = (byte >> (8 - PlaceInByte(k))) & 1;
        DrawDigit(view, x + 8, 226, value, kBitDigit);
      }
    }
    if (x == 1) {
      view.Point(1, sample, kWaveform);
    } else {
      view.Line(x - 1, previous, x, sample, kWaveform);
    }
    if (offset == start || offset == next) view.Line(x, 0, x, 254, kCurrentBitEdge);
    previous = sample;
  }

  const int byte = ByteOfBit(current);
  bits.m_positionText = "Rec:" + std::to_string(record) + "  Bit:" + std::to_string(current) +
                        "  Byte:" + std::to_string(byte) +
                        "  Val:" + Hex2(session.m_capture.m_recordBytes[record][byte]);
  bits.m_copiesText = "Copies:" + Hex2(CopyAByte(session, record, byte)) + " , " +
                      Hex2(CopyBByte(session, record, byte));
}

void SetCurrentBit(Session& session, int value) {
  const BitRecognitionState& bits = Bits(session);
  int16_t& byte = session.m_capture.m_recordBytes[bits.m_record][ByteOfBit(bits.m_currentBit)];
  const int mask = 0x80 >> (PlaceInByte(bits.m_currentBit) - 1);
  byte = static_cast<int16_t>(value != 0 ? (byte | mask) : (byte & ~mask));
}

void ScanCurrentBit(Session& session, WavReader& wav) {
  const BitRecognitionState& bits = Bits(session);
  DecoderState& decoder = session.m_decoder;
  const int64_t start = bits.m_bitPositions[bits.m_currentBit];
  const int64_t length = bits.m_bitPositions[bits.m_currentBit + 1] - start;
  if (length < 1 || length > kTemplateEntries - 1) return;
  const int n = static_cast<int>(length);
  decoder.m_sampleWindow.fill(0);
  for (int t = 1; t <= n; ++t) {
    decoder.m_sampleWindow[t] = static_cast<int16_t>(RawSampleAt(wav, start + t - 1));
  }
  decoder.m_lastCellLevel = RawSampleAt(wav, start - 3);
  LoadTemplates(session.m_settings, session.m_templates);
  ScaleTemplates(session.m_settings, session.m_templates);
  switch (CompareWithTemplates(decoder.m_lastCellLevel, decoder.m_sampleWindow, n,
                               session.m_templates)) {
    case BitDecision::One:
      SetCurrentBit(session, 1);
      break;
    case BitDecision::Zero:
      SetCurrentBit(session, 0);
      break;
    case BitDecision::None:
      break;
  }
}

void ChooseBitValue(Session& session, WavReader& wav, int value) {
  SetCurrentBit(session, value);
  DrawBitView(session, wav);
}

void MoveBitStart(Session& session, WavReader& wav, int delta, bool findEnd) {
  BitRecognitionState& bits = Bits(session);
  bits.m_bitPositions[bits.m_currentBit] += delta;
  if (findEnd) LocateBits(session, wav, bits.m_currentBit);
  DrawBitView(session, wav);
}

void ScanAllBits(Session& session, WavReader& wav) {
  BitRecognitionState& bits = Bits(session);
  for (int bit = 1; bit <= kRecordBits; ++bit) {
    bits.m_currentBit = bit;
    ScanCurrentBit(session, wav);
  }
  bits.m_currentBit = kRecordBits;
  DrawBitView(session, wav);
}

void ScanBit(Session& session, WavReader& wav) {
  ScanCurrentBit(session, wav);
  DrawBitView(session, wav);
}

void ScanBitAndStep(Session& session, WavReader& wav) {
  ScanCurrentBit(session, wav);
  BitRecognitionState& bits = Bits(session);
  if (bits.m_currentBit < kRecordBits) ++bits.m_currentBit;
  DrawBitView(session, wav);
}

void GoToPreviousByte(Session& session, WavReader& wav) {
  BitRecognitionState& bits = Bits(session);
  if (bits.m_currentBit <= 8) return;
  bits.m_currentBit = FirstBitOfByte(ByteOfBit(bits.m_currentBit) - 1);
  DrawBitView(session, wav);
}

void GoToNextByte(Session& session, WavReader& wav) {
  BitRecognitionState& bits = Bits(session);
  if (bits.m_currentBit >= kRecordBits - 8) return;
  bits.m_currentBit = FirstBitOfByte(ByteOfBit(bits.m_currentBit) + 1);
  DrawBitView(session, wav);
}

void GoToNextInconsistentByte(Session& session, WavReader& wav) {
  BitRecognitionState& bits = Bits(session);
  if (bits.m_currentBit >= kRecordBits - 8) return;
  for (int byte = ByteOfBit(bits.m_currentBit); byte <= kRecordBytes; ++byte) {
    if (CopyAByte(session, bits.m_record, byte) != CopyBByte(session, bits.m_record, byte)) {
      bits.m_currentBit = FirstBitOfByte(byte);
      DrawBitView(session, wav);
      return;
    }
  }
}

void GoToBit(Session& session, WavReader& wav, int bit) {
  BitRecognitionState& bits = Bits(session);
  if (bit < 1 || bit > kRecordBits || bit == bits.m_currentBit) return;
  bits.m_currentBit = bit;
  DrawBitView(session, wav);
}

}  // namespace tavlin
