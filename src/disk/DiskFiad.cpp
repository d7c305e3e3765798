// The descriptor record and the FIAD header, field for field.
#include "disk/DiskFiad.h"

#include <algorithm>

#include "disk/DiskLayout.h"

namespace tavlin {

namespace {

using Descriptor = DescriptorRecord;

void CopyBytes(std::span<const uint8_t> from, int fromAt, std::span<uint8_t> to, int toAt,
               int count) {
  std::copy_n(from.begin() + fromAt, count, to.begin() + toAt);
}

}  // namespace

KeptHeader HeaderOfDescriptor(std::span<const uint8_t> descriptor, FiadHeaderKind kind) {
  KeptHeader kept;
  kept.m_kind = kind;
  std::span<uint8_t> header(kept.m_bytes);
  if (kind == FiadHeaderKind::Plain) {
    CopyBytes(descriptor, 0, header, 0, Descriptor::kHeaderBytes);
    return kept;
  }
  header[TifilesHeader::kMarker] = TifilesHeader::kMarkerValue;
  std::copy(TifilesHeader::kTextValue.begin(), TifilesHeader::kTextValue.end(),
            header.begin() + TifilesHeader::kText);
  CopyBytes(descriptor, Descriptor::kSectors, header, TifilesHeader::kSectors, 2);
  header[TifilesHeader::kFlags] = descriptor[Descriptor::kFlags];
  header[TifilesHeader::kRecordsPerSector] = descriptor[Descriptor::kRecordsPerSector];
  header[TifilesHeader::kEofOffset] = descriptor[Descriptor::kEofOffset];
  header[TifilesHeader::kRecordLength] = descriptor[Descriptor::kRecordLength];
  CopyBytes(descriptor, Descriptor::kLevel3Records, header, TifilesHeader::kLevel3Records, 2);
  CopyBytes(descriptor, Descriptor::kName, header, TifilesHeader::kName, kFiadNameLength);
  CopyBytes(descriptor, Descriptor::kCreated, header, TifilesHeader::kCreated, kDateBytes);
  CopyBytes(descriptor, Descriptor::kModified, header, TifilesHeader::kModified, kDateBytes);
  return kept;
}

void FillDescriptor(const Fiad& fiad, std::span<uint8_t> descriptor) {
  for (int i = 0; i < kFiadNameLength; ++i) {
    descriptor[Descriptor::kName + i] =
        i < static_cast<int>(fiad.m_name.size()) ? static_cast<uint8_t>(fiad.m_name[i]) : ' ';
  }
  descriptor[Descriptor::kFlags] = fiad.m_flags.Byte();
  descriptor[Descriptor::kRecordsPerSector] = static_cast<uint8_t>(fiad.m_recordsPerSector);
  descriptor[Descriptor::kSectors] = static_cast<uint8_t>(fiad.m_sectors >> 8);
  descriptor[Descriptor::kSectors + 1] = static_cast<uint8_t>(fiad.m_sectors);
  descriptor[Descriptor::kEofOffset] = static_cast<uint8_t>(fiad.m_eofOffset);
  descriptor[Descriptor::kRecordLength] = static_cast<uint8_t>(fiad.m_recordLength);
  descriptor[Descriptor::kLevel3Records] = static_cast<uint8_t>(fiad.m_level3Records);
  descriptor[Descriptor::kLevel3Records + 1] = static_cast<uint8_t>(fiad.m_level3Records >> 8);

  // What only a header read from a file carries: its dates and, in a plain
  // header, the extended record length.
  if (!fiad.m_keptHeader) return;
  const std::span<const uint8_t> header(fiad.m_keptHeader->m_bytes);
  if (fiad.m_keptHeader->m_kind == FiadHeaderKind::Plain) {
    CopyBytes(header, PlainHeader::kExtendedRecordLength, descriptor,
              Descriptor::kExtendedRecordLength, 2);
    CopyBytes(header, PlainHeader::kCreated, descriptor, Descriptor::kCreated, 2 * kDateBytes);
  } else {
    CopyBytes(header, TifilesHeader::kCreated, descriptor, Descriptor::kCreated, kDateBytes);
    CopyBytes(header, TifilesHeader::kModified, descriptor, Descriptor::kModified, kDateBytes);
  }
}

}  // namespace tavlin
