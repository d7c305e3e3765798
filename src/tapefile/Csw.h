#pragma once
// CSW tape files (compressed square wave): a signal as the lengths of its
// pulses in samples of a rate, run-length coded, in version 2 also compressed
// with zlib (Z-RLE). Tavlin writes them as a tape to play (the tape model's
// pulses, each edge on the nearest sample of the rate) and as the archive of a
// recording (its signal's pulses, as the sound card took them), and reads
// both versions as a tape to decode. Reader and writer stream: the pulses
// never sit in memory.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/SampleSource.h"
#include "core/ByteSource.h"
#include "core/Outcome.h"
#include "core/ScratchFile.h"
#include "tape/TapeModel.h"
#include "tapefile/PulseSource.h"
#include "tapefile/Tzx.h"

namespace tavlin {

// --- The layout ------------------------------------------------------------
inline constexpr std::string_view kCswSignature = "Compressed Square Wave\x1A";
inline constexpr int kCswVersionAt = 0x17;  // major, minor
inline constexpr int kCswV1HeaderBytes = 0x20;
inline constexpr int kCswV2FixedBytes = 0x34;  // before the header extension
inline constexpr int kCswAppBytes = 16;        // the encoding application's name
inline constexpr uint8_t kCswRle = 1;
inline constexpr uint8_t kCswZrle = 2;
inline constexpr uint8_t kCswPolarityHigh = 0x01;  // flags: the signal starts high

bool HasCswSignature(std::span<const uint8_t> head);

// --- Writing -----------------------------------------------------------------
struct CswOptions {
  int m_version = 2;          // 2: Z-RLE; 1: plain RLE (rates up to 65535 Hz)
  int64_t m_rate = 44100;     // samples a second
  bool m_startsHigh = true;   // the first pulse lies above the centre line
  std::string m_application;  // "Tavlin 0.97b"
};

// Pulses in, the CSW file out at Finish: the run-length data go into a
// nameless temporary file as they come (the header, which counts them, is
// known only at the end).
class CswWriter {
 public:
  CswWriter();
  ~CswWriter();
  CswWriter(const CswWriter&) = delete;
  CswWriter& operator=(const CswWriter&) = delete;

  Outcome Start(const CswOptions& options);
  // The level of the first pulse, when it is known only after the pulses
  // (a recording's signal): the header, written at Finish, says it.
  void SetStartsHigh(bool high) { m_options.m_startsHigh = high; }
  // The next pulse, `samples` long; each begins with an edge. Two edges on
  // one sample (a pulse of none) cancel: the pulses either side become one.
  Outcome Add(int64_t samples);
  // The header, then the data, into `sink`.
  Outcome Finish(const ByteSink& sink);
  int64_t Pulses() const { return m_pulses; }

 private:
  Outcome Emit(int64_t samples);
  Outcome Put(std::span<const uint8_t> bytes);

  CswOptions m_options;
  std::unique_ptr<ScratchFile> m_data;
  struct Deflater;
  std::unique_ptr<Deflater> m_deflater;
  int64_t m_held = 0;  // the last pulse's samples, not yet written
  bool m_joinNext = false;
  int64_t m_pulses = 0;
};

// The tape model as a CSW file at `options.m_rate`, with a second of silence
// after the last file; it starts high unless `options.m_startsHigh` is false
// (a tape upside down).
Outcome WriteTapeCsw(const TapeModel& tape, const CswOptions& options, const ByteSink& sink);

// A recorded signal as a CSW file at its own rate: a pulse is a run of
// samples on one side of the centre line (0). `progress` (0..1, may cancel).
Outcome WriteSignalCsw(SampleSource& signal, const CswOptions& options, const ByteSink& sink,
                       const std::function<bool(double)>& progress = {});

// --- Reading -----------------------------------------------------------------
struct CswHeader {
  int m_major = 0, m_minor = 0;
  int64_t m_rate = 0;
  int64_t m_pulses = -1;  // version 2: the pulses it announces
  uint8_t m_compression = 0;
  bool m_startsHigh = false;
  std::string m_application;
  int64_t m_dataOffset = 0;
};

// Reads and checks the header; fails with what is wrong.
Outcome ReadCswHeader(ByteSource& file, CswHeader& header);

// The pulses of a CSW file, read from the byte source as they are needed.
class CswPulses final : public PulseSource {
 public:
  ~CswPulses() override;
  static Outcome Open(std::shared_ptr<ByteSource> file, std::unique_ptr<CswPulses>& pulses);

  int64_t TicksPerSecond() const override { return m_header.m_rate; }
  Outcome Read(std::span<FilePulse> out, size_t& got) override;
  Outcome Rewind() override;
  const CswHeader& Header() const { return m_header; }

 private:
  CswPulses() = default;
  // The next byte of run-length data; false at its end.
  Outcome NextByte(uint8_t& byte, bool& end);
  Outcome Refill();

  std::shared_ptr<ByteSource> m_file;
  CswHeader m_header;
  struct Inflater;
  std::unique_ptr<Inflater> m_inflater;
  std::vector<uint8_t> m_in;   // bytes read from the file
  std::vector<uint8_t> m_out;  // run-length bytes ready
  size_t m_next = 0, m_have = 0;
  int64_t m_offset = 0;  // of the next file byte to read
  bool m_streamEnded = false;
  int m_level = 0;
};

}  // namespace tavlin
