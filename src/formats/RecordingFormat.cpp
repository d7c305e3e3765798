// Any other recording the audio layer reads (WAV of any sample size, AIFF,
// FLAC, Ogg, MP3, ...): converted into the 8-bit tape image when it is read.
#include "formats/Format.h"

namespace tavlin {

namespace {

// What the audio layer said, without the sentence around it.
std::string Reason(const std::string& message) {
  std::string reason = message;
  const std::string_view prefix = "The recording cannot be read: ";
  if (reason.starts_with(prefix)) reason.erase(0, prefix.size());
  if (!reason.empty() && reason.back() == '.') reason.pop_back();
  return reason;
}

Identification Identify(FileProbe& file) {
  AudioFile audio;
  const Outcome opened = audio.Open(file.Path());
  if (opened) {
    const AudioFormat& format = audio.Format();
    return {Confidence::Signature,
            "the audio layer reads it as " + format.m_container + ", " + format.m_encoding};
  }
  // A recording that cannot be used is still a recording: it is refused with
  // its own reason when it is opened, not taken for something else.
  if (audio.Recognised()) {
    return {Confidence::Signature, "the audio layer reads its header, but: " + opened.Message()};
  }
  return {Confidence::None, Reason(opened.Message())};
}

OpenedFile Open(FileProbe& file) {
  OpenedFile opened;
  AudioFile audio;
  opened.m_outcome = audio.Open(file.Path());
  RecordingFile recording;
  recording.m_audio = audio.Format();
  recording.m_description = audio.Describe();
  if (opened.m_outcome) opened.m_recording = recording;
  return opened;
}

}  // namespace

extern const FormatDescriptor kRecordingFormat;
const FormatDescriptor kRecordingFormat = {"recording of another format",
                                           FormatContent::Recording,
                                           "wav wave aif aiff aifc flac ogg oga opus mp3",
                                           Identify,
                                           Open,
                                           "Recordings"};

}  // namespace tavlin
