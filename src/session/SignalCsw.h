#pragma once
// `--csw FILE` of decode and recover: the signal a run read, kept as a CSW
// file (the pulses of the recording as the decoder saw them), for an archive
// beside the decoded files.

#include <memory>
#include <string>

#include "audio/AudioFile.h"
#include "core/ByteSource.h"
#include "core/Outcome.h"
#include "core/ScratchFile.h"

namespace tavlin {

// What Start read: the tape image, or the recording at `path` itself when it
// was read as it is (`image` null); 44100 Hz.
// What Recover read (`image` null, `ownRate`): the recording at its own rate
// through `channel`, or a tape file's signal.
// The CSW file goes into `csw`, a nameless temporary file, for the caller to
// put in place; `writer` names the program in its header.
Outcome SignalCsw(const std::string& path, std::shared_ptr<ByteSource> image, ChannelChoice channel,
                  const std::string& writer, std::unique_ptr<ScratchFile>& csw);

}  // namespace tavlin
