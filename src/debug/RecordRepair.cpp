// The repair workbench: the bits of one captured record located in the
// recording, recognised again one by one or set by hand, and the view of the
// waveform around the current bit.
#include "debug/RecordRepair.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/FileAccess.h"
#include "core/Host.h"
#include "debug/DebugCapture.h"
#include "debug/DigitGlyphs.h"
#include "decode/BitRecognition.h"
#include "decode/Volume.h"
#include "decode/WavReader.h"
#include "tape/TapeState.h"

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
// Entry 513, the end of bit 512: a boundary like the others, but no bit starts there.
constexpr int kLastBoundaryEntry = kRecordBits + 1;

// The mask keeps the value to two digits, which with the terminator fill the three characters
// exactly.
std::string Hex2(int value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value & 0xFF);
  return text;
}

// Fills `width` whole columns from column `x`; boxes that reach far outside the
// view (positions moved or never found) are cut to it first.
void FillColumns(BitViewImage& view, int64_t x, int64_t width, Rgb colour) {
  // The cut is made in 64 bits, before the casts to int, because file offsets can put a box's
  // edges far beyond the int range.
  const int64_t left = std::max<int64_t>(x, 0);
  const int64_t right = std::min<int64_t>(x + width, kBitViewWidth);
  if (left < right) {
    view.FillBox(static_cast<int>(left), 0, static_cast<int>(right - left), kBitViewHeight, colour);
  }
}

// The walk of LocateBits: a boundary notes the offset after the sample just
// read as the start of the next bit.
class BoundaryWalk {
 public:
  // From 0, bit 1 is seeded with copy A's file position. From any other bit, the start already
  // stored is kept, so one moved by hand stays where it was put.
  BoundaryWalk(const RepairBench& bench, WavReader& wav, int from)
      : m_bits(bench.m_state), m_decoder(bench.m_decoder), m_wav(wav) {
    if (from == 0) {
      m_bit = 1;
      m_bits.m_bitPositions[1] = bench.m_capture.m_copyAFilePos[m_bits.m_record];
    } else {
      m_bit = from;
    }
    m_wav.Seek(m_bits.m_bitPositions[m_bit]);
    m_decoder.m_cellPos = 1;
  }

  // True once entry 513 is written, not when bit 512 merely starts.
  bool Finished() const { return m_bit > kRecordBits; }

  // Returns true when the walk is over.
  bool Boundary() {
    // The bit number is raised first, so the offset is stored as the start of the following bit,
    // which is also the end of the one just closed. After bit 512 the cell position is left as it
    // was.
    ++m_bit;
    m_bits.m_bitPositions[m_bit] = m_wav.Position();
    if (Finished()) return true;
    m_decoder.m_cellPos = 1;
    return false;
  }

 private:
  RecordRepairState& m_bits;
  DecoderState& m_decoder;
  WavReader& m_wav;
  int m_bit = 1;
};

// The template methods: a crossing of the centre line near the cell's end, or
// a cell tail that matches the detection template, or a time-out.
void WalkTemplateCells(const RepairBench& bench, WavReader& wav, BoundaryWalk& walk) {
  const TuningSettings& settings = bench.m_settings;
  DecoderState& decoder = bench.m_decoder;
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
    if (settings.m_detectionMethod == DetectionMethod::WaveMidpoint && p > midpointAfter &&
        MidpointCrossing(window, p)) {
      if (walk.Boundary()) return;
    } else if (p > kTailTestAfter &&
               TailScore(window, p, bench.m_templates.m_detection) < tailLimit) {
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
void WalkDcOffsetCells(const RepairBench& bench, WavReader& wav, BoundaryWalk& walk) {
  const TuningSettings& settings = bench.m_settings;
  DecoderState& decoder = bench.m_decoder;
  const int level = settings.m_dcOffset;
  const int threshold = settings.m_timeThreshold;
  const int shift = level - kCentreLevel;
  while (!wav.AtEnd()) {
    const int sample = wav.ReadByte() + shift;
    // The previous sample was stored with the same shift, so both sides of the comparison are on
    // one scale.
    if (CrossesLevel(decoder.m_previousSample, sample, level)) {
      if (InMidCell(decoder.m_cellPos, threshold)) {
        // Only the first crossing in the middle of a cell sets the position, so the cell end and
        // the time-out are then measured from that crossing. Further ones leave the count running.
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
      // A time-out closes the bit only if no middle crossing was seen. Otherwise the count starts
      // again at 1 with the same bit still open and the flag still set, until a crossing at the
      // cell's end closes it.
      if (!decoder.m_midCrossing && walk.Boundary()) return;
      decoder.m_cellPos = 1;
    }
    decoder.m_previousSample = static_cast<int16_t>(sample);
  }
}

}  // namespace

int CopyByte(const TapeState& tape, int record, TapeCopy copy, int byte) {
  return tape.m_byteStream[StreamDataIndex(record, copy, byte)];
}

// The sample is returned without the DC shift that the walks add. ByteAt's negative result marks
// an offset it has no byte for.
int RawSampleAt(WavReader& wav, int64_t offset) {
  if (offset < 0) return kCentreLevel;
  const int sample = wav.ByteAt(offset);
  return sample < 0 ? kCentreLevel : sample;
}

bool OpenBitRecognition(const RepairBench& bench, Host& host, WavReader& wav,
                        const RecordingSource& recording, int record) {
  if (record < 1 || record > kCaptureRecords) return false;
  RecordRepairState& bits = bench.m_state;
  bits.m_record = record;
  bench.m_capture.m_recordState[record] = RecordState::Unknown;
  bits.m_bitPositions.fill(0);
  if (!wav.Open(recording)) {
    host.ShowMessage("File Error", FileAccessErrorText(std::string(recording.m_path)));
    return false;
  }
  LocateBits(bench, wav, 0);
  bits.m_currentBit = 1;
  DrawBitView(bench, wav);
  return true;
}

void LocateBits(const RepairBench& bench, WavReader& wav, int from) {
  if (from < 0 || from > kRecordBits) return;
  BoundaryWalk walk(bench, wav, from);
  if (bench.m_settings.m_recognitionMethod == RecognitionMethod::DcOffset) {
    WalkDcOffsetCells(bench, wav, walk);
  } else {
    WalkTemplateCells(bench, wav, walk);
  }
}

void DrawBitView(const RepairBench& bench, WavReader& wav) {
  // What is drawn later covers what is drawn earlier: the background and the grey areas first,
  // then the level lines, and column by column the boundaries, digits, waveform and edges of the
  // current bit.
  RecordRepairState& bits = bench.m_state;
  BitViewImage& view = bits.m_view;
  const auto& positions = bits.m_bitPositions;
  const int current = bits.m_currentBit;
  const int record = bits.m_record;
  const int64_t start = positions[current];
  // For bit 512 this is entry 513, so the current bit has an end to show in every case.
  const int64_t next = positions[current + 1];

  view.Fill(kBackground);
  // If the current bit starts 90 samples after bit 1, bit 1 stands at column 80 and columns 0 to
  // 79 are grey.
  const int64_t before = start - positions[1];
  if (before < kCurrentColumn) FillColumns(view, 0, kCurrentColumn - before, kOutsideRecord);
  const int64_t after = positions[kLastBoundaryEntry] - start;
  // 206 is the view's width less the current bit's column, so the box runs to the right edge: a
  // record ending 40 samples on is grey from column 210 to 375.
  if (after < kCurrentColumn)
    FillColumns(view, after + kCurrentColumn, 206 - after, kOutsideRecord);
  // Sample values serve directly as y coordinates, 0 to 255 on the view's 256 rows.
  view.Line(0, kCentreLevel, 387, kCentreLevel, kCentreLine);
  view.Line(0, bench.m_settings.m_dcOffset, 387, bench.m_settings.m_dcOffset, kDcOffsetLine);

  int previous = kCentreLevel;
  for (int x = 1; x <= kBitViewWidth; ++x) {
    // One column is one sample; at x = 170 the offset is the current bit's start.
    const int64_t offset = start - kCurrentColumn + x;
    const int sample = RawSampleAt(wav, offset);
    // The whole table is searched for each column, without stopping at a match: starts moved by
    // hand or never reached can be out of order or equal.
    for (int k = 1; k <= kLastBoundaryEntry; ++k) {
      if (positions[k] != offset) continue;
      // Entries 1, 9, 17 and so on up to 513 are byte boundaries and are drawn two columns wide,
      // so the record's end is marked like the start of a byte.
      if (k % 8 == 1) {
        view.Line(x, 0, x, 254, kByteBoundary);
        if (x < kBitViewWidth) view.Line(x + 1, 0, x + 1, 254, kByteBoundary);
      } else {
        view.Line(x, 0, x, 254, kBitBoundary);
      }
      // Entry 513 has no digit, as no bit starts there. The column limit keeps the glyph whole:
      // from x = 359 its last column is 371.
      if (k <= kRecordBits && x < 360) {
        const int byte = bench.m_capture.m_recordBytes[record][ByteOfBit(k)];
        // Bit 10 is place 2 of byte 2, so the shift is 6: a byte of 5E gives 1.
        const int value = (byte >> (8 - PlaceInByte(k))) & 1;
        DrawDigit(view, x + 8, 226, value, kBitDigit);
      }
    }
    // The first column has no left neighbour to draw a line from.
    if (x == 1) {
      view.Point(1, sample, kWaveform);
    } else {
      view.Line(x - 1, previous, x, sample, kWaveform);
    }
    // Drawn after the boundary and the waveform, so the current bit's two edges stand out over
    // both.
    if (offset == start || offset == next) view.Line(x, 0, x, 254, kCurrentBitEdge);
    previous = sample;
  }

  const int byte = ByteOfBit(current);
  bits.m_positionText =
      BitPositionText(record, current, byte, bench.m_capture.m_recordBytes[record][byte]);
  // These come from the last conversion's stream, so they stay the same when the captured byte is
  // edited.
  bits.m_copiesText = BitCopiesText(CopyByte(bench.m_tape, record, TapeCopy::A, byte),
                                    CopyByte(bench.m_tape, record, TapeCopy::B, byte));
}

std::string BitPositionText(int record, int bit, int byte, int value) {
  return "Rec:" + std::to_string(record) + "  Bit:" + std::to_string(bit) +
         "  Byte:" + std::to_string(byte) + "  Val:" + Hex2(value);
}

std::string BitCopiesText(int copyA, int copyB) {
  return "Copies:" + Hex2(copyA) + " , " + Hex2(copyB);
}

void SetCurrentBit(const RepairBench& bench, int value) {
  const RecordRepairState& bits = bench.m_state;
  int16_t& byte = bench.m_capture.m_recordBytes[bits.m_record][ByteOfBit(bits.m_currentBit)];
  // Bit 10 is place 2 of its byte, which gives the mask 40: clearing it turns 5E into 1E, and
  // setting it again restores 5E.
  const int mask = 0x80 >> (PlaceInByte(bits.m_currentBit) - 1);
  byte = static_cast<int16_t>(value != 0 ? (byte | mask) : (byte & ~mask));
}

void ScanCurrentBit(const RepairBench& bench, WavReader& wav) {
  const RecordRepairState& bits = bench.m_state;
  DecoderState& decoder = bench.m_decoder;
  const int64_t start = bits.m_bitPositions[bits.m_currentBit];
  const int64_t length = bits.m_bitPositions[bits.m_currentBit + 1] - start;
  if (length < 1 || length > kTemplateEntries - 1) return;
  const int n = static_cast<int>(length);
  decoder.m_sampleWindow.fill(0);
  for (int t = 1; t <= n; ++t) {
    decoder.m_sampleWindow[t] = static_cast<int16_t>(RawSampleAt(wav, start + t - 1));
  }
  decoder.m_lastCellLevel = RawSampleAt(wav, start - 3);
  LoadTemplates(bench.m_settings, bench.m_templates);
  ScaleTemplates(bench.m_settings, bench.m_templates);
  switch (
      CompareWithTemplates(decoder.m_lastCellLevel, decoder.m_sampleWindow, n, bench.m_templates)) {
    case BitDecision::One:
      SetCurrentBit(bench, 1);
      break;
    case BitDecision::Zero:
      SetCurrentBit(bench, 0);
      break;
    case BitDecision::None:
      break;
  }
}

void ChooseBitValue(const RepairBench& bench, WavReader& wav, int value) {
  SetCurrentBit(bench, value);
  DrawBitView(bench, wav);
}

void MoveBitStart(const RepairBench& bench, WavReader& wav, int delta, bool findEnd) {
  RecordRepairState& bits = bench.m_state;
  // The start is also the end of the bit before: moving it from 1000 to 1001 makes that bit one
  // sample longer and this one a sample shorter. With findEnd the walk begins at the moved start
  // and replaces the later boundaries, including any that were moved by hand.
  bits.m_bitPositions[bits.m_currentBit] += delta;
  if (findEnd) LocateBits(bench, wav, bits.m_currentBit);
  DrawBitView(bench, wav);
}

void ScanAllBits(const RepairBench& bench, WavReader& wav) {
  RecordRepairState& bits = bench.m_state;
  for (int bit = 1; bit <= kRecordBits; ++bit) {
    // ScanCurrentBit works on the current bit, so the current bit itself is the loop's cursor. The
    // view is drawn once, after the last scan.
    bits.m_currentBit = bit;
    ScanCurrentBit(bench, wav);
  }
  bits.m_currentBit = kRecordBits;
  DrawBitView(bench, wav);
}

void ScanBit(const RepairBench& bench, WavReader& wav) {
  ScanCurrentBit(bench, wav);
  DrawBitView(bench, wav);
}

void ScanBitAndStep(const RepairBench& bench, WavReader& wav) {
  ScanCurrentBit(bench, wav);
  RecordRepairState& bits = bench.m_state;
  // The step comes after the scan, so the result goes into the bit that was shown. At bit 512 the
  // position stays.
  if (bits.m_currentBit < kRecordBits) ++bits.m_currentBit;
  DrawBitView(bench, wav);
}

void GoToPreviousByte(const RepairBench& bench, WavReader& wav) {
  RecordRepairState& bits = bench.m_state;
  if (bits.m_currentBit <= 8) return;
  // The target is the byte before, not the start of the current one: from bit 20, in byte 3, it
  // goes to bit 9.
  bits.m_currentBit = FirstBitOfByte(ByteOfBit(bits.m_currentBit) - 1);
  DrawBitView(bench, wav);
}

void GoToNextByte(const RepairBench& bench, WavReader& wav) {
  RecordRepairState& bits = bench.m_state;
  if (bits.m_currentBit >= kRecordBits - 8) return;
  // From bit 20, in byte 3, this goes to bit 25, the first of byte 4.
  bits.m_currentBit = FirstBitOfByte(ByteOfBit(bits.m_currentBit) + 1);
  DrawBitView(bench, wav);
}

void GoToNextInconsistentByte(const RepairBench& bench, WavReader& wav) {
  RecordRepairState& bits = bench.m_state;
  if (bits.m_currentBit >= kRecordBits - 8) return;
  // The search includes the current byte, so if its copies differ it is the one found. The tape
  // copies are compared, not the captured byte, so mending a byte does not take it out of the
  // search.
  for (int byte = ByteOfBit(bits.m_currentBit); byte <= kRecordBytes; ++byte) {
    if (CopyByte(bench.m_tape, bits.m_record, TapeCopy::A, byte) !=
        CopyByte(bench.m_tape, bits.m_record, TapeCopy::B, byte)) {
      bits.m_currentBit = FirstBitOfByte(byte);
      DrawBitView(bench, wav);
      return;
    }
  }
}

void GoToBit(const RepairBench& bench, WavReader& wav, int bit) {
  RecordRepairState& bits = bench.m_state;
  // Beyond these bounds the position table and the record's bytes have no entry for DrawBitView to
  // read.
  if (bit < 1 || bit > kRecordBits || bit == bits.m_currentBit) return;
  bits.m_currentBit = bit;
  DrawBitView(bench, wav);
}

}  // namespace tavlin
