// Tape files opened by their signatures.
#include "tapefile/TapeContainer.h"

#include <array>
#include <cstdio>

#include "decode/TapeSignal.h"
#include "tapefile/Csw.h"
#include "tapefile/Tzx.h"

namespace tavlin {

namespace {

// The blocks a TI tape is in: its signal (0x10-0x15, 0x18, 0x19), pauses,
// groups and texts. libspectrum plays or skips the rest; the log names them.
bool IsTiTapeBlock(uint8_t id) {
  return (id >= kTzxStandardSpeed && id <= kTzxDirectRecording) || id == kTzxCswRecording ||
         id == kTzxGeneralisedData || id == kTzxPause || id == kTzxGroupStart ||
         id == kTzxGroupEnd || (id >= kTzxText && id <= kTzxArchiveInfo);
}

std::string PassedOver(std::span<const TzxBlock> blocks) {
  constexpr int kNamed = 4;
  std::string text;
  int others = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (IsTiTapeBlock(blocks[i].m_id)) continue;
    if (++others > kNamed) continue;
    char id[8];
    std::snprintf(id, sizeof id, "0x%02X", blocks[i].m_id);
    text += (text.empty() ? "" : ", ") + std::string("block ") + std::to_string(i + 1) + " (" + id +
            " " + TzxBlockName(blocks[i].m_id) + ")";
  }
  if (others > kNamed) text += " and " + std::to_string(others - kNamed) + " more";
  return text;
}

}  // namespace

ContainerKind ContainerKindOf(std::span<const uint8_t> head) {
  if (HasTzxSignature(head)) return ContainerKind::Tzx;
  if (HasCswSignature(head)) return ContainerKind::Csw;
  return ContainerKind::None;
}

Outcome OpenContainer(std::shared_ptr<ByteSource> bytes, OpenedContainer& opened) {
  opened = OpenedContainer{};
  std::array<uint8_t, 32> head{};
  const size_t have = static_cast<size_t>(std::min<int64_t>(bytes->Length(), head.size()));
  if (Outcome read = bytes->ReadAt(0, std::span<uint8_t>(head.data(), have)); !read) return read;
  opened.m_kind = ContainerKindOf(std::span<const uint8_t>(head.data(), have));
  switch (opened.m_kind) {
    case ContainerKind::None:
      return Outcome::Fail("it is neither a TZX nor a CSW file");
    case ContainerKind::Tzx: {
      if (bytes->Length() > kMostTzxBytes) {
        return Outcome::Fail("a TZX file of " + std::to_string(bytes->Length()) +
                             " bytes is larger than a tape file gets");
      }
      std::vector<uint8_t> whole(static_cast<size_t>(bytes->Length()));
      if (Outcome read = bytes->ReadAt(0, whole); !read) return read;
      const std::string version =
          whole.size() >= 10 ? std::to_string(whole[8]) + "." + std::to_string(whole[9]) : "";
      std::unique_ptr<TzxPulses> tzx;
      if (Outcome tzxOpened = TzxPulses::Open(std::move(whole), tzx); !tzxOpened) {
        return tzxOpened;
      }
      opened.m_description = "TZX " + version + ", " + std::to_string(tzx->Blocks().size()) +
                             (tzx->Blocks().size() == 1 ? " block" : " blocks");
      opened.m_blocks = DescribeTzxBlocks(tzx->Blocks());
      opened.m_passedOver = PassedOver(tzx->Blocks());
      opened.m_pulses = std::move(tzx);
      return Outcome::Ok();
    }
    case ContainerKind::Csw: {
      std::unique_ptr<CswPulses> csw;
      if (Outcome cswOpened = CswPulses::Open(std::move(bytes), csw); !cswOpened) {
        return cswOpened;
      }
      const CswHeader& h = csw->Header();
      opened.m_description = "CSW " + std::to_string(h.m_major) + "." + std::to_string(h.m_minor) +
                             ", " + (h.m_compression == kCswZrle ? "Z-RLE" : "RLE") + ", " +
                             std::to_string(h.m_rate) + " Hz";
      if (h.m_pulses >= 0) opened.m_description += ", " + std::to_string(h.m_pulses) + " pulses";
      if (!h.m_application.empty()) opened.m_description += ", by " + h.m_application;
      opened.m_pulses = std::move(csw);
      return Outcome::Ok();
    }
  }
  return Outcome::Fail("it is neither a TZX nor a CSW file");
}

Outcome OpenContainer(const std::string& path, OpenedContainer& opened) {
  std::unique_ptr<FileByteSource> file;
  if (Outcome fileOpened = FileByteSource::Open(path, file); !fileOpened) return fileOpened;
  return OpenContainer(std::shared_ptr<ByteSource>(std::move(file)), opened);
}

TapeImage ContainerImage(const std::string& path, const AudioProgress& progress) {
  OpenedContainer container;
  TapeImage image;
  if (image.m_outcome = OpenContainer(path, container); !image.m_outcome) return image;
  image = BuildPulseImage(*container.m_pulses, progress);
  image.m_description = "Read from the pulses of a " + container.m_description;
  if (!container.m_passedOver.empty()) {
    image.m_description += "; not of a TI tape, passed over: " + container.m_passedOver;
  }
  return image;
}

Outcome OpenContainerSignal(const std::string& path, ContainerSignal& signal) {
  if (Outcome opened = OpenContainer(path, signal.m_container); !opened) return opened;
  return PulseSignal::Open(*signal.m_container.m_pulses, kSampleRate, signal.m_signal);
}

bool IsContainerFile(const std::string& path) {
  std::unique_ptr<FileByteSource> file;
  if (!FileByteSource::Open(path, file)) return false;
  std::array<uint8_t, 32> head{};
  const size_t have = static_cast<size_t>(std::min<int64_t>(file->Length(), head.size()));
  if (!file->ReadAt(0, std::span<uint8_t>(head.data(), have))) return false;
  return ContainerKindOf(std::span<const uint8_t>(head.data(), have)) != ContainerKind::None;
}

}  // namespace tavlin
