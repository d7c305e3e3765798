// The signal a run read, as a CSW file.
#include "session/SignalCsw.h"

#include "tapefile/Csw.h"
#include "tapefile/TapeContainer.h"

namespace tavlin {

Outcome SignalCsw(const std::string& path, std::shared_ptr<ByteSource> image, ChannelChoice channel,
                  const std::string& writer, std::unique_ptr<ScratchFile>& csw) {
  if (Outcome created = ScratchFile::Create(csw); !created) return created;
  CswOptions options;
  options.m_application = writer;
  const ByteSink sink = [&csw](std::span<const uint8_t> bytes) { csw->Append(bytes); };
  if (!image && IsContainerFile(path)) {
    ContainerSignal signal;
    if (Outcome opened = OpenContainerSignal(path, signal); !opened) return opened;
    return WriteSignalCsw(*signal.m_signal, options, sink);
  }
  AudioFile audio;
  Outcome opened = image ? audio.Open(std::move(image)) : audio.Open(path);
  std::unique_ptr<ChannelSource> source;
  if (opened) opened = audio.Source(image ? ChannelChoice::Auto : channel, source);
  if (!opened) return opened;
  return WriteSignalCsw(*source, options, sink);
}

}  // namespace tavlin
