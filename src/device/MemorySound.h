#pragma once
// A sound system in memory, behind the same interfaces as the real one: a
// capture plays back frames it was given, in pieces of chosen sizes, with
// losses and a failure where a script puts them, then silence for ever; a
// playback keeps what it is given. The tests, the benchmarks and the
// screenshot tour use it in place of a sound card.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "device/SoundDevice.h"

namespace tavlin {

struct MemoryCaptureScript {
  SoundFormat m_format{48000, 1};
  std::vector<int16_t> m_frames;       // interleaved; silence follows them
  std::vector<size_t> m_pieces{4096};  // frames a read delivers, taken in turn
  // The device's buffer runs over before frame m_at: m_lost frames of
  // m_frames are not delivered, and the read after says so.
  struct Overrun {
    int64_t m_at = 0;
    int64_t m_lost = 0;
    bool m_countKnown = true;
  };
  std::vector<Overrun> m_overruns;
  int64_t m_failAt = -1;  // the device goes away before this frame
  // 0: frames come as fast as they are read; 1: at the device's rate.
  double m_pace = 0;
};

class MemoryCapture final : public CaptureStream {
 public:
  MemoryCapture(std::string name, MemoryCaptureScript script);

  SoundFormat Format() const override { return m_script.m_format; }
  const std::string& DeviceName() const override { return m_name; }
  Outcome Read(std::span<int16_t> out, int waitMs, CaptureRead& read) override;

  // Frames delivered so far (silence included, lost frames not).
  int64_t Delivered() const { return m_delivered; }

 private:
  std::string m_name;
  MemoryCaptureScript m_script;
  int64_t m_next = 0;       // the next frame of the script (lost ones count)
  int64_t m_delivered = 0;  // frames handed out
  size_t m_piece = 0;
  size_t m_overrun = 0;
  std::chrono::steady_clock::time_point m_start{};
};

// What a memory playback was given, shared with the test that looks at it.
struct MemoryPlayed {
  std::mutex m_mutex;
  SoundFormat m_format;
  std::vector<int16_t> m_frames;
};

class MemoryPlayback final : public PlaybackStream {
 public:
  // `pace` as MemoryCaptureScript's; the device holds half a second ahead.
  MemoryPlayback(std::string name, SoundFormat format, double pace,
                 std::shared_ptr<MemoryPlayed> played);

  SoundFormat Format() const override { return m_format; }
  const std::string& DeviceName() const override { return m_name; }
  Outcome Write(std::span<const int16_t> frames, int waitMs, size_t& written) override;
  int64_t PlayedFrames() override;
  int Underruns() override { return 0; }
  Outcome Drain(int waitMs) override;

 private:
  std::string m_name;
  SoundFormat m_format;
  double m_pace;
  std::shared_ptr<MemoryPlayed> m_played;
  int64_t m_written = 0;
  std::chrono::steady_clock::time_point m_start{};
  bool m_started = false;
};

class MemorySound final : public SoundSystem {
 public:
  std::string Name() const override { return "memory"; }
  Outcome ListDevices(DeviceDirection direction, std::vector<DeviceInfo>& devices) override;
  Outcome OpenCapture(const std::string& device, std::unique_ptr<CaptureStream>& stream) override;
  Outcome OpenPlayback(const std::string& device, SoundFormat format,
                       std::unique_ptr<PlaybackStream>& stream) override;

  // An input that plays `script` each time it is opened; the first added is
  // the default.
  void AddInput(DeviceInfo device, MemoryCaptureScript script);
  // An output whose streams keep what they play in `played`.
  void AddOutput(DeviceInfo device, double pace, std::shared_ptr<MemoryPlayed> played);
  // Opening a capture fails with `text` (a device that refuses).
  void RefuseCapture(std::string text) { m_refusal = std::move(text); }

 private:
  struct Input {
    DeviceInfo m_device;
    MemoryCaptureScript m_script;
  };
  struct Output {
    DeviceInfo m_device;
    double m_pace;
    std::shared_ptr<MemoryPlayed> m_played;
  };
  std::vector<Input> m_inputs;
  std::vector<Output> m_outputs;
  std::string m_refusal;
};

}  // namespace tavlin
