#pragma once
// Tape files (TZX, CSW) as the rest of the program meets them: told apart by
// their signatures, opened into their pulses, described for `info`, and turned
// into what the decoders read (the tape image for Start, a signal for
// Recover).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "audio/AudioFile.h"
#include "audio/TapeImage.h"
#include "core/ByteSource.h"
#include "core/Outcome.h"
#include "tapefile/PulseSignal.h"
#include "tapefile/PulseSource.h"

namespace tavlin {

enum class ContainerKind { None, Tzx, Csw };

// What a file's first bytes say it is.
ContainerKind ContainerKindOf(std::span<const uint8_t> head);

// A TZX is read whole into memory; a larger one is refused.
inline constexpr int64_t kMostTzxBytes = int64_t{256} << 20;

struct OpenedContainer {
  ContainerKind m_kind = ContainerKind::None;
  std::unique_ptr<PulseSource> m_pulses;
  // "TZX 1.20, 1420 blocks", "CSW 2.0, Z-RLE, 44100 Hz, 912345 pulses, by Tavlin"
  std::string m_description;
  std::vector<std::string> m_blocks;  // TZX: its blocks in lines
  // TZX: the blocks of kinds a TI tape is not in, passed over: "block 7
  // (0x35 custom info)"; empty when there are none.
  std::string m_passedOver;
};

// Opens the tape file in `bytes` (kept while the pulses are read); fails,
// with what is wrong, when it is none or damaged.
Outcome OpenContainer(std::shared_ptr<ByteSource> bytes, OpenedContainer& opened);
Outcome OpenContainer(const std::string& path, OpenedContainer& opened);

// The tape image of the tape file at `path`, what Start reads (the log line
// says what it was made from).
TapeImage ContainerImage(const std::string& path, const AudioProgress& progress = {});

// A tape file as the signal Recover reads, at the tape image's rate.
struct ContainerSignal {
  OpenedContainer m_container;
  std::unique_ptr<PulseSignal> m_signal;
};
Outcome OpenContainerSignal(const std::string& path, ContainerSignal& signal);

// The file at `path` starts as a tape file (false also when it cannot be read).
bool IsContainerFile(const std::string& path);

}  // namespace tavlin
