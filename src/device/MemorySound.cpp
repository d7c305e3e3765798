#include "device/MemorySound.h"

#include <algorithm>
#include <thread>

namespace tavlin {

namespace {

using Clock = std::chrono::steady_clock;

// Frames a device at `rate` and `pace` has moved since `start`.
int64_t FramesSince(Clock::time_point start, int rate, double pace) {
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return static_cast<int64_t>(seconds * rate * pace);
}

constexpr double kPlaybackAheadSeconds = 0.5;

}  // namespace

std::string NoSuchDeviceText(DeviceDirection direction, const std::string& name) {
  return std::string(direction == DeviceDirection::Input ? "There is no input device '"
                                                         : "There is no output device '") +
         name + "'; 'tavlin-cli devices' lists them.";
}

MemoryCapture::MemoryCapture(std::string name, MemoryCaptureScript script)
    : m_name(std::move(name)), m_script(std::move(script)) {
  if (m_script.m_pieces.empty()) m_script.m_pieces.push_back(4096);
  m_start = Clock::now();
}

Outcome MemoryCapture::Read(std::span<int16_t> out, int waitMs, CaptureRead& read) {
  read = {};
  const auto channels = static_cast<size_t>(m_script.m_format.m_channels);
  if (m_script.m_failAt >= 0 && m_next >= m_script.m_failAt) {
    return Outcome::Fail("The input device '" + m_name + "' went away (unplugged?).");
  }
  if (m_overrun < m_script.m_overruns.size() && m_script.m_overruns[m_overrun].m_at <= m_next) {
    const MemoryCaptureScript::Overrun& overrun = m_script.m_overruns[m_overrun++];
    m_next += overrun.m_lost;
    read.m_overrun = true;
    read.m_lostFrames = overrun.m_countKnown ? overrun.m_lost : -1;
  }
  size_t frames = std::min(m_script.m_pieces[m_piece], out.size() / channels);
  m_piece = (m_piece + 1) % m_script.m_pieces.size();
  // Not past the next event, so that it comes where the script puts it.
  if (m_overrun < m_script.m_overruns.size()) {
    frames = std::min<size_t>(frames, static_cast<size_t>(std::max<int64_t>(
                                          0, m_script.m_overruns[m_overrun].m_at - m_next)));
  }
  if (m_script.m_failAt >= 0) {
    frames = std::min<size_t>(
        frames, static_cast<size_t>(std::max<int64_t>(0, m_script.m_failAt - m_next)));
  }
  if (m_script.m_pace > 0) {
    // No more than the device would have had by now, waiting up to waitMs.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
      const int64_t ready =
          FramesSince(m_start, m_script.m_format.m_rate, m_script.m_pace) - m_delivered;
      if (ready > 0) {
        frames = std::min<size_t>(frames, static_cast<size_t>(ready));
        break;
      }
      if (Clock::now() >= deadline) {
        frames = 0;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  const auto held = static_cast<int64_t>(m_script.m_frames.size() / channels);
  for (size_t k = 0; k < frames; ++k) {
    const int64_t frame = m_next + static_cast<int64_t>(k);
    for (size_t c = 0; c < channels; ++c) {
      out[k * channels + c] =
          frame < held ? m_script.m_frames[static_cast<size_t>(frame) * channels + c] : 0;
    }
  }
  m_next += static_cast<int64_t>(frames);
  m_delivered += static_cast<int64_t>(frames);
  read.m_frames = frames;
  return Outcome::Ok();
}

MemoryPlayback::MemoryPlayback(std::string name, SoundFormat format, double pace,
                               std::shared_ptr<MemoryPlayed> played)
    : m_name(std::move(name)), m_format(format), m_pace(pace), m_played(std::move(played)) {
  std::lock_guard lock(m_played->m_mutex);
  m_played->m_format = format;
}

Outcome MemoryPlayback::Write(std::span<const int16_t> frames, int waitMs, size_t& written) {
  const auto channels = static_cast<size_t>(m_format.m_channels);
  if (!m_started) {
    m_start = Clock::now();
    m_started = true;
  }
  size_t take = frames.size() / channels;
  if (m_pace > 0) {
    const auto ahead = static_cast<int64_t>(kPlaybackAheadSeconds * m_format.m_rate);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
      const int64_t room = PlayedFrames() + ahead - m_written;
      if (room > 0) {
        take = std::min<size_t>(take, static_cast<size_t>(room));
        break;
      }
      if (Clock::now() >= deadline) {
        take = 0;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  {
    std::lock_guard lock(m_played->m_mutex);
    m_played->m_frames.insert(m_played->m_frames.end(), frames.begin(),
                              frames.begin() + static_cast<std::ptrdiff_t>(take * channels));
  }
  m_written += static_cast<int64_t>(take);
  written = take;
  return Outcome::Ok();
}

int64_t MemoryPlayback::PlayedFrames() {
  if (m_pace <= 0 || !m_started) return m_pace <= 0 ? m_written : 0;
  return std::min(m_written, FramesSince(m_start, m_format.m_rate, m_pace));
}

Outcome MemoryPlayback::Drain(int waitMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  while (PlayedFrames() < m_written && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return Outcome::Ok();
}

void MemorySound::AddInput(DeviceInfo device, MemoryCaptureScript script) {
  device.m_format = script.m_format;
  device.m_default = m_inputs.empty();
  m_inputs.push_back({std::move(device), std::move(script)});
}

void MemorySound::AddOutput(DeviceInfo device, double pace, std::shared_ptr<MemoryPlayed> played) {
  device.m_default = m_outputs.empty();
  m_outputs.push_back({std::move(device), pace, std::move(played)});
}

Outcome MemorySound::ListDevices(DeviceDirection direction, std::vector<DeviceInfo>& devices) {
  devices.clear();
  if (direction == DeviceDirection::Input) {
    for (const Input& input : m_inputs) devices.push_back(input.m_device);
  } else {
    for (const Output& output : m_outputs) devices.push_back(output.m_device);
  }
  return Outcome::Ok();
}

Outcome MemorySound::OpenCapture(const std::string& device,
                                 std::unique_ptr<CaptureStream>& stream) {
  if (!m_refusal.empty()) return Outcome::Fail(m_refusal);
  for (const Input& input : m_inputs) {
    if (device.empty() ? input.m_device.m_default : input.m_device.m_name == device) {
      stream = std::make_unique<MemoryCapture>(input.m_device.m_name, input.m_script);
      return Outcome::Ok();
    }
  }
  if (device.empty()) return Outcome::Fail("The sound server has no input device.");
  return Outcome::Fail(NoSuchDeviceText(DeviceDirection::Input, device));
}

Outcome MemorySound::OpenPlayback(const std::string& device, SoundFormat format,
                                  std::unique_ptr<PlaybackStream>& stream) {
  for (const Output& output : m_outputs) {
    if (device.empty() ? output.m_device.m_default : output.m_device.m_name == device) {
      stream = std::make_unique<MemoryPlayback>(output.m_device.m_name, format, output.m_pace,
                                                output.m_played);
      return Outcome::Ok();
    }
  }
  if (device.empty()) return Outcome::Fail("The sound server has no output device.");
  return Outcome::Fail(NoSuchDeviceText(DeviceDirection::Output, device));
}

}  // namespace tavlin
