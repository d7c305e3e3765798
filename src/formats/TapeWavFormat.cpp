// The recording the decoder reads as it is: an 8-bit, 44100 Hz, mono PCM WAV,
// told by its RIFF chunks wherever they stand.
#include "formats/Format.h"

#include "decode/TapeSignal.h"

namespace tavlin {

namespace {

Identification Identify(FileProbe& file) {
  const WavFormat format = ReadWavFormat(file);
  if (!format.m_isRiffWave) return {Confidence::None, "it does not start as a RIFF WAVE file"};
  if (IsPcm8Mono(format, kSampleRate)) {
    return {Confidence::Signature, "its RIFF chunks say 8-bit, 44100 Hz, mono PCM"};
  }
  if (format.m_formatTag == 0) return {Confidence::None, "a RIFF WAVE file without a format chunk"};
  return {Confidence::None, "a RIFF WAVE file of " + std::to_string(format.m_bitsPerSample) +
                                "-bit samples, " + std::to_string(format.m_sampleRate) + " Hz, " +
                                std::to_string(format.m_channels) +
                                " channels, not 8-bit, 44100 Hz, mono PCM"};
}

OpenedFile Open(FileProbe& file) {
  OpenedFile opened;
  RecordingFile recording;
  recording.m_native = true;
  recording.m_wav = ReadWavFormat(file);
  opened.m_recording = recording;
  return opened;
}

}  // namespace

extern const FormatDescriptor kTapeWavFormat;
const FormatDescriptor kTapeWavFormat = {
    "WAV recording", FormatContent::Recording, "wav", Identify, Open, "Recordings"};

}  // namespace tavlin
