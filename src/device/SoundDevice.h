#pragma once
// The sound card as Tavlin uses it: inputs a tape is captured from, outputs a
// tape is played into the computer through. Everything above talks to these
// interfaces only; the sound server's own library sits behind one
// implementation (PulseSound.h), and tests and benchmarks use the one in
// memory (MemorySound.h). Samples are 16-bit, channels interleaved.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/Outcome.h"

namespace tavlin {

struct SoundFormat {
  int m_rate = 0;
  int m_channels = 0;
  bool operator==(const SoundFormat&) const = default;
};

enum class DeviceDirection { Input, Output };

struct DeviceInfo {
  std::string m_name;         // what --device takes
  std::string m_description;  // what a person reads ("Built-in Audio Analog Stereo")
  SoundFormat m_format;       // the device's own rate and channels
  bool m_default = false;     // the system's default of its direction
  bool m_monitor = false;     // an input that hears an output (what it plays)
};

// One read of a capture.
struct CaptureRead {
  size_t m_frames = 0;  // whole frames put into the buffer
  // Frames were lost before these: the device's buffer ran over because it
  // was not read in time. m_lostFrames says how many when that is known.
  bool m_overrun = false;
  int64_t m_lostFrames = -1;
};

class CaptureStream {
 public:
  virtual ~CaptureStream() = default;
  // The device's own rate and channels, which the stream delivers unchanged.
  virtual SoundFormat Format() const = 0;
  // What the device is called, for the log.
  virtual const std::string& DeviceName() const = 0;
  // Waits up to `waitMs` for frames and puts up to out.size() / channels of
  // them into `out`; none when nothing came in time. Fails when the device
  // went away or the sound server stopped: frames read before stay valid.
  virtual Outcome Read(std::span<int16_t> out, int waitMs, CaptureRead& read) = 0;
};

class PlaybackStream {
 public:
  virtual ~PlaybackStream() = default;
  virtual SoundFormat Format() const = 0;
  virtual const std::string& DeviceName() const = 0;
  // Hands over up to frames.size() / channels frames, waiting up to `waitMs`
  // for room; `written` says how many were taken.
  virtual Outcome Write(std::span<const int16_t> frames, int waitMs, size_t& written) = 0;
  // Frames the device has played so far (heard, not only handed over).
  virtual int64_t PlayedFrames() = 0;
  // How often the device ran dry since the start (a gap the computer hears).
  virtual int Underruns() = 0;
  // Waits until every frame handed over has been played, at most `waitMs`.
  virtual Outcome Drain(int waitMs) = 0;
};

class SoundSystem {
 public:
  virtual ~SoundSystem() = default;
  // What the sound server calls itself, for messages ("PulseAudio 16.1").
  virtual std::string Name() const = 0;
  virtual Outcome ListDevices(DeviceDirection direction, std::vector<DeviceInfo>& devices) = 0;
  // `device` empty: the system's default input. The stream runs at the
  // device's own rate and channels.
  virtual Outcome OpenCapture(const std::string& device,
                              std::unique_ptr<CaptureStream>& stream) = 0;
  // `device` empty: the system's default output. The server converts
  // `format` to what the device plays.
  virtual Outcome OpenPlayback(const std::string& device, SoundFormat format,
                               std::unique_ptr<PlaybackStream>& stream) = 0;
};

// The text for a device that is not there, the same in every face.
std::string NoSuchDeviceText(DeviceDirection direction, const std::string& name);

}  // namespace tavlin
