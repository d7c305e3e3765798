#pragma once
// Repairing one captured record bit by bit against the recorded sound: the
// recording is walked again from the record's copy A with the decoder's own
// boundary tests, each of the 512 bits gets its start offset, and a bit can be
// set by hand or recognised again from its samples. Every change goes straight
// into the record's bytes in the debug capture. The picture of the waveform
// around the current bit is drawn here too, so it can be checked without a
// window.

#include <cstdint>
#include <string>

#include "debug/RecordRepairState.h"
#include "decode/WavReader.h"
#include "tape/TapeLayout.h"

namespace tavlin {

class Host;
class WavReader;
struct DebugCapture;
struct DecoderState;
struct TapeState;
struct Templates;
struct TuningSettings;

// What the workbench reads and changes; the caller takes it from the session.
struct RepairBench {
  RecordRepairState& m_state;
  DebugCapture& m_capture;  // the records repaired, and where copy A lies
  DecoderState& m_decoder;  // its sample window and cell position, as a run's
  const TuningSettings& m_settings;
  Templates& m_templates;   // loaded and scaled for each scan
  const TapeState& m_tape;  // the byte stream of the last conversion
};

// Bit k (1..512) of a record lies in byte (k + 7) / 8 at position 1..8 of it,
// 1 being the most significant bit.
inline int ByteOfBit(int bit) {
  return (bit + 7) / 8;
}
inline int PlaceInByte(int bit) {
  return (bit - 1) % 8 + 1;
}
inline int FirstBitOfByte(int byte) {
  return 8 * byte - 7;
}

// The byte stream of the last conversion holds both copies of every record.
int CopyByte(const TapeState& tape, int record, TapeCopy copy, int byte);

// The raw sample at a WAV offset; the centre line (128) outside the file.
int RawSampleAt(WavReader& wav, int64_t offset);

// Opens the workbench on `record`: its state becomes Unknown (even when the
// recording cannot be read), the bit positions are cleared, the loaded WAV is
// opened into `wav` ("File Error" / "Error accessing file." through the host
// when it cannot be), the bits are located from copy A, the first bit becomes
// current and the view is drawn. False when the recording could not be opened.
bool OpenBitRecognition(const RepairBench& bench, Host& host, WavReader& wav,
                        const RecordingSource& recording, int record);

// Walks the recording with the decoder's boundary tests and notes where each
// bit after `from` starts (from 0: from the record's copy A on, bit 1 at its
// offset). Stops after the end of bit 512 or at the end of the recording;
// entries it does not reach keep their values.
void LocateBits(const RepairBench& bench, WavReader& wav, int from);

// Redraws the view image and the position and copies texts.
void DrawBitView(const RepairBench& bench, WavReader& wav);

// The texts DrawBitView writes: "Rec:2  Bit:9  Byte:2  Val:5E" for the
// current bit and its byte's value, "Copies:5E , 5E" for that byte in the two
// copies the last conversion read.
std::string BitPositionText(int record, int bit, int byte, int value);
std::string BitCopiesText(int copyA, int copyB);

// Writes bit value 0 or 1 into the current bit of the captured record.
void SetCurrentBit(const RepairBench& bench, int value);

// Recognises the current bit from its samples with the template comparison and
// writes it. A bit that is empty, runs backwards or is longer than a sample
// window holds (64 samples) is left as it is, as is one the comparison cannot
// decide.
void ScanCurrentBit(const RepairBench& bench, WavReader& wav);

// --- The window's actions; each ends with the view redrawn ---------------
// "Bit 0" / "Bit 1".
void ChooseBitValue(const RepairBench& bench, WavReader& wav, int value);
// Move left (-1) / move right (+1) the current bit's start; with Find End the
// later boundaries are located again from the moved one.
void MoveBitStart(const RepairBench& bench, WavReader& wav, int delta, bool findEnd);
// "Scan" with "All": every bit is recognised again; bit 512 is current after.
void ScanAllBits(const RepairBench& bench, WavReader& wav);
// "Scan" alone.
void ScanBit(const RepairBench& bench, WavReader& wav);
// "Scan >": recognise the current bit and step to the next one.
void ScanBitAndStep(const RepairBench& bench, WavReader& wav);
// The byte buttons: to the first bit of the byte before or after the current
// one, or of the first byte from the current one on whose two tape copies
// differ. Each does nothing at the record's first or last byte, and the search
// does nothing when it finds no such byte.
void GoToPreviousByte(const RepairBench& bench, WavReader& wav);
void GoToNextByte(const RepairBench& bench, WavReader& wav);
void GoToNextInconsistentByte(const RepairBench& bench, WavReader& wav);
// The bit slider: `bit` (1..512) becomes current when it differs.
void GoToBit(const RepairBench& bench, WavReader& wav, int bit);

}  // namespace tavlin
