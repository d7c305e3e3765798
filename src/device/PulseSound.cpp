#include "device/PulseSound.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace tavlin {

namespace {

// The server's description of a stream of 16-bit samples in `format`.
pa_sample_spec SampleFormatOf(const SoundFormat& format) {
  return {PA_SAMPLE_S16LE, static_cast<uint32_t>(format.m_rate),
          static_cast<uint8_t>(format.m_channels)};
}

using Clock = std::chrono::steady_clock;

// The library's thread and the connection to the server. Every call into the
// library is made with the thread's lock held (Lock).
class PulseLoop {
 public:
  ~PulseLoop() {
    if (m_loop != nullptr) pa_threaded_mainloop_stop(m_loop);
    if (m_context != nullptr) {
      pa_context_disconnect(m_context);
      pa_context_unref(m_context);
    }
    if (m_loop != nullptr) pa_threaded_mainloop_free(m_loop);
  }

  Outcome Connect() {
    m_loop = pa_threaded_mainloop_new();
    if (m_loop == nullptr) return Outcome::Fail("The sound library could not start its thread.");
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Tavlin");
    if (m_context == nullptr) return Outcome::Fail("The sound library could not start.");
    pa_context_set_state_callback(m_context, &PulseLoop::Wake, this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      return NoServer();
    }
    if (pa_threaded_mainloop_start(m_loop) < 0) {
      return Outcome::Fail("The sound library could not start its thread.");
    }
    Lock lock(*this);
    for (;;) {
      const pa_context_state_t state = pa_context_get_state(m_context);
      if (state == PA_CONTEXT_READY) break;
      if (!PA_CONTEXT_IS_GOOD(state)) return NoServer();
      Wait();
    }
    return Outcome::Ok();
  }

  struct Lock {
    explicit Lock(PulseLoop& loop) : m_loop(loop.m_loop) { pa_threaded_mainloop_lock(m_loop); }
    ~Lock() { pa_threaded_mainloop_unlock(m_loop); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    pa_threaded_mainloop* m_loop;
  };

  // With the lock held: waits for the next callback to call Wake.
  void Wait() { pa_threaded_mainloop_wait(m_loop); }
  static void Wake(pa_context*, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseLoop*>(self)->m_loop, 0);
  }
  void Signal() { pa_threaded_mainloop_signal(m_loop, 0); }

  // With the lock held: runs `operation` to its end (or until the connection
  // is lost, which cancels it).
  void Finish(pa_operation* operation) {
    if (operation == nullptr) return;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) Wait();
    pa_operation_unref(operation);
  }

  std::string Error() const { return pa_strerror(pa_context_errno(m_context)); }
  bool Alive() const { return PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)); }

  Outcome NoServer() const {
    return Outcome::Fail("No sound server answers (" + Error() +
                         "). Tavlin records and plays through PulseAudio, or PipeWire with "
                         "pipewire-pulse; start one, or set PULSE_SERVER.");
  }

  pa_threaded_mainloop* m_loop = nullptr;
  pa_context* m_context = nullptr;
};

struct ServerInfo {
  std::string m_name;
  std::string m_defaultSink;
  std::string m_defaultSource;
};

// With the lock held.
ServerInfo GetServerInfo(PulseLoop& loop) {
  struct Job {
    PulseLoop* m_loop;
    ServerInfo m_info;
  } job{&loop, {}};
  loop.Finish(pa_context_get_server_info(
      loop.m_context,
      [](pa_context*, const pa_server_info* info, void* data) {
        Job& job = *static_cast<Job*>(data);
        if (info != nullptr) {
          job.m_info.m_name = std::string(info->server_name ? info->server_name : "sound server") +
                              " " + (info->server_version ? info->server_version : "");
          if (info->default_sink_name) job.m_info.m_defaultSink = info->default_sink_name;
          if (info->default_source_name) job.m_info.m_defaultSource = info->default_source_name;
        }
        job.m_loop->Signal();
      },
      &job));
  return job.m_info;
}

struct DeviceJob {
  PulseLoop* m_loop;
  std::vector<DeviceInfo>* m_devices;
};

template <typename Info>
void AddDevice(const Info* info, int eol, DeviceJob& job, bool monitor) {
  if (eol == 0 && info != nullptr) {
    DeviceInfo device;
    device.m_name = info->name ? info->name : "";
    device.m_description = info->description ? info->description : device.m_name;
    device.m_format = {static_cast<int>(info->sample_spec.rate), info->sample_spec.channels};
    device.m_monitor = monitor;
    job.m_devices->push_back(std::move(device));
  }
  job.m_loop->Signal();
}

// With the lock held: the devices of one direction, the default marked.
std::vector<DeviceInfo> Devices(PulseLoop& loop, DeviceDirection direction) {
  std::vector<DeviceInfo> devices;
  DeviceJob job{&loop, &devices};
  if (direction == DeviceDirection::Input) {
    loop.Finish(pa_context_get_source_info_list(
        loop.m_context,
        [](pa_context*, const pa_source_info* info, int eol, void* data) {
          AddDevice(info, eol, *static_cast<DeviceJob*>(data),
                    info != nullptr && info->monitor_of_sink != PA_INVALID_INDEX);
        },
        &job));
  } else {
    loop.Finish(pa_context_get_sink_info_list(
        loop.m_context,
        [](pa_context*, const pa_sink_info* info, int eol, void* data) {
          AddDevice(info, eol, *static_cast<DeviceJob*>(data), false);
        },
        &job));
  }
  const ServerInfo server = GetServerInfo(loop);
  const std::string& fallback =
      direction == DeviceDirection::Input ? server.m_defaultSource : server.m_defaultSink;
  for (DeviceInfo& device : devices) device.m_default = device.m_name == fallback;
  return devices;
}

// With the lock held: the device of that name, or the default one.
Outcome FindDevice(PulseLoop& loop, DeviceDirection direction, const std::string& name,
                   DeviceInfo& found) {
  const std::vector<DeviceInfo> devices = Devices(loop, direction);
  if (!loop.Alive()) return loop.NoServer();
  for (const DeviceInfo& device : devices) {
    if (name.empty() ? device.m_default : device.m_name == name) {
      found = device;
      return Outcome::Ok();
    }
  }
  if (name.empty()) {
    return Outcome::Fail(direction == DeviceDirection::Input
                             ? "The sound server has no input device."
                             : "The sound server has no output device.");
  }
  return Outcome::Fail(NoSuchDeviceText(direction, name));
}

std::string StreamError(PulseLoop& loop, const std::string& device, DeviceDirection direction) {
  const int error = pa_context_errno(loop.m_context);
  const std::string what = direction == DeviceDirection::Input ? "input" : "output";
  if (error == PA_ERR_KILLED || error == PA_ERR_NOENTITY) {
    return "The " + what + " device '" + device + "' went away (unplugged?).";
  }
  if (!loop.Alive()) return "The sound server stopped (" + loop.Error() + ").";
  return "The " + what + " device '" + device + "' failed: " + loop.Error() + ".";
}

// With the lock held: waits until the stream is ready or failed.
Outcome WaitReady(PulseLoop& loop, pa_stream* stream, const std::string& device,
                  DeviceDirection direction) {
  for (;;) {
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) return Outcome::Ok();
    if (!PA_STREAM_IS_GOOD(state)) {
      const int error = pa_context_errno(loop.m_context);
      if (error == PA_ERR_NOTSUPPORTED || error == PA_ERR_INVALID) {
        return Outcome::Fail("The device '" + device + "' refused the format (" + loop.Error() +
                             ").");
      }
      return Outcome::Fail(StreamError(loop, device, direction));
    }
    loop.Wait();
  }
}

// A loss of frames at a place in the stream, for the reader to meet there.
struct Loss {
  int64_t m_at = 0;     // frames delivered into the buffer before it
  int64_t m_lost = -1;  // frames lost, -1 when unknown
};

class PulseCapture final : public CaptureStream {
 public:
  PulseCapture(std::shared_ptr<PulseLoop> loop, const DeviceInfo& device)
      : m_loop(std::move(loop)),
        m_device(device.m_name),
        m_format(device.m_format),
        m_ring(static_cast<size_t>(kCaptureBufferSeconds * m_format.m_rate) *
               static_cast<size_t>(m_format.m_channels)) {}

  ~PulseCapture() override {
    if (m_stream == nullptr) return;
    PulseLoop::Lock lock(*m_loop);
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_overflow_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
  }

  Outcome Connect() {
    PulseLoop::Lock lock(*m_loop);
    const pa_sample_spec sampleFormat = SampleFormatOf(m_format);
    if (!pa_sample_spec_valid(&sampleFormat)) {
      return Outcome::Fail("The device '" + m_device + "' has a format Tavlin cannot record (" +
                           std::to_string(m_format.m_rate) + " Hz, " +
                           std::to_string(m_format.m_channels) + " channels).");
    }
    m_stream = pa_stream_new(m_loop->m_context, "Tape capture", &sampleFormat, nullptr);
    if (m_stream == nullptr) return Outcome::Fail("The capture stream: " + m_loop->Error() + ".");
    pa_stream_set_state_callback(m_stream, &PulseCapture::OnState, this);
    pa_stream_set_read_callback(m_stream, &PulseCapture::OnRead, this);
    pa_stream_set_overflow_callback(m_stream, &PulseCapture::OnOverflow, this);
    // Pieces of 20 ms; the server keeps its own default reserve.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(20000, &sampleFormat));
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(m_stream, m_device.c_str(), &attr, flags) < 0) {
      return Outcome::Fail(StreamError(*m_loop, m_device, DeviceDirection::Input));
    }
    return WaitReady(*m_loop, m_stream, m_device, DeviceDirection::Input);
  }

  SoundFormat Format() const override { return m_format; }
  const std::string& DeviceName() const override { return m_device; }

  Outcome Read(std::span<int16_t> out, int waitMs, CaptureRead& read) override {
    read = {};
    const size_t channels = static_cast<size_t>(m_format.m_channels);
    std::unique_lock lock(m_mutex);
    m_ready.wait_for(lock, std::chrono::milliseconds(waitMs),
                     [&] { return m_held > 0 || m_lossCount > 0 || !m_failure.empty(); });
    if (m_lossCount > 0 && m_lossMarks[0].m_at == m_taken) {
      read.m_overrun = true;
      read.m_lostFrames = m_lossMarks[0].m_lost;
      std::move(m_lossMarks.begin() + 1, m_lossMarks.begin() + static_cast<long>(m_lossCount),
                m_lossMarks.begin());
      --m_lossCount;
    }
    // Frames up to the next loss only, so that it is reported where it was.
    int64_t frames = std::min<int64_t>(m_held, static_cast<int64_t>(out.size() / channels));
    if (m_lossCount > 0) frames = std::min(frames, m_lossMarks[0].m_at - m_taken);
    const size_t ringFrames = m_ring.size() / channels;
    for (int64_t k = 0; k < frames;) {
      const size_t at = static_cast<size_t>(m_first % static_cast<int64_t>(ringFrames));
      const size_t run = std::min<size_t>(static_cast<size_t>(frames - k), ringFrames - at);
      std::copy_n(m_ring.begin() + static_cast<std::ptrdiff_t>(at * channels), run * channels,
                  out.begin() + static_cast<std::ptrdiff_t>(k * static_cast<int64_t>(channels)));
      m_first += static_cast<int64_t>(run);
      k += static_cast<int64_t>(run);
    }
    m_held -= frames;
    m_taken += frames;
    read.m_frames = static_cast<size_t>(frames);
    if (frames == 0 && !read.m_overrun && !m_failure.empty()) return Outcome::Fail(m_failure);
    return Outcome::Ok();
  }

 private:
  // On the library's thread, with its lock held.
  static void OnState(pa_stream* stream, void* data) {
    auto& self = *static_cast<PulseCapture*>(data);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
      const std::string text = StreamError(*self.m_loop, self.m_device, DeviceDirection::Input);
      std::lock_guard lock(self.m_mutex);
      self.m_failure = text;
      self.m_ready.notify_all();
    }
    self.m_loop->Signal();
  }

  static void OnOverflow(pa_stream*, void* data) {
    auto& self = *static_cast<PulseCapture*>(data);
    std::lock_guard lock(self.m_mutex);
    self.AddLoss(-1);
  }

  static void OnRead(pa_stream* stream, size_t, void* data) {
    auto& self = *static_cast<PulseCapture*>(data);
    const size_t frameBytes = sizeof(int16_t) * static_cast<size_t>(self.m_format.m_channels);
    while (pa_stream_readable_size(stream) > 0) {
      const void* bytes = nullptr;
      size_t length = 0;
      if (pa_stream_peek(stream, &bytes, &length) < 0 || length == 0) break;
      {
        std::lock_guard lock(self.m_mutex);
        const auto frames = static_cast<int64_t>(length / frameBytes);
        if (bytes == nullptr) {
          self.AddLoss(frames);  // a hole: the server lost these
        } else {
          self.Store(static_cast<const int16_t*>(bytes), frames);
        }
      }
      pa_stream_drop(stream);
    }
    self.m_ready.notify_all();
  }

  // With m_mutex held.
  void Store(const int16_t* samples, int64_t frames) {
    const size_t channels = static_cast<size_t>(m_format.m_channels);
    const auto ringFrames = static_cast<int64_t>(m_ring.size() / channels);
    const int64_t room = ringFrames - m_held;
    const int64_t kept = std::min(frames, room);
    for (int64_t k = 0; k < kept; ++k) {
      const size_t at = static_cast<size_t>((m_first + m_held + k) % ringFrames) * channels;
      std::copy_n(samples + k * static_cast<int64_t>(channels), channels, m_ring.begin() + at);
    }
    m_held += kept;
    if (kept < frames) AddLoss(frames - kept);  // the reader is more than the buffer behind
  }

  void AddLoss(int64_t frames) {
    const int64_t at = m_taken + m_held;
    if (m_lossCount > 0 && m_lossMarks[m_lossCount - 1].m_at == at) {
      Loss& last = m_lossMarks[m_lossCount - 1];
      last.m_lost = last.m_lost < 0 || frames < 0 ? -1 : last.m_lost + frames;
    } else if (m_lossCount < m_lossMarks.size()) {
      m_lossMarks[m_lossCount++] = {at, frames};
    } else {
      m_lossMarks[m_lossCount - 1].m_lost = -1;  // too many at once: the last stands for the rest
    }
    m_ready.notify_all();
  }

  std::shared_ptr<PulseLoop> m_loop;
  std::string m_device;
  SoundFormat m_format;
  pa_stream* m_stream = nullptr;

  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::vector<int16_t> m_ring;
  int64_t m_first = 0;  // ring position of the oldest frame held
  int64_t m_held = 0;   // frames held
  int64_t m_taken = 0;  // frames handed to the reader
  std::array<Loss, 64> m_lossMarks{};
  size_t m_lossCount = 0;
  std::string m_failure;
};

class PulsePlayback final : public PlaybackStream {
 public:
  PulsePlayback(std::shared_ptr<PulseLoop> loop, std::string device, SoundFormat format)
      : m_loop(std::move(loop)), m_device(std::move(device)), m_format(format) {}

  ~PulsePlayback() override {
    if (m_stream == nullptr) return;
    PulseLoop::Lock lock(*m_loop);
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
    // What the device still holds is dropped: Stop means now.
    m_loop->Finish(pa_stream_flush(
        m_stream, [](pa_stream*, int, void* loop) { static_cast<PulseLoop*>(loop)->Signal(); },
        m_loop.get()));
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
  }

  Outcome Connect() {
    PulseLoop::Lock lock(*m_loop);
    const pa_sample_spec sampleFormat = SampleFormatOf(m_format);
    if (!pa_sample_spec_valid(&sampleFormat))
      return Outcome::Fail("Tavlin asked for a format it cannot play.");
    m_stream = pa_stream_new(m_loop->m_context, "Tape playback", &sampleFormat, nullptr);
    if (m_stream == nullptr) return Outcome::Fail("The playback stream: " + m_loop->Error() + ".");
    pa_stream_set_state_callback(m_stream, &PulsePlayback::OnState, this);
    pa_stream_set_write_callback(m_stream, &PulsePlayback::OnWritable, this);
    pa_stream_set_underflow_callback(m_stream, &PulsePlayback::OnUnderflow, this);
    // Half a second in the server: a program that is late now and then is
    // not heard as a gap by the computer.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(500000, &sampleFormat));
    attr.prebuf = attr.minreq = attr.fragsize = static_cast<uint32_t>(-1);
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE |
                                       PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    const char* device = m_device.empty() ? nullptr : m_device.c_str();
    if (pa_stream_connect_playback(m_stream, device, &attr, flags, nullptr, nullptr) < 0) {
      return Outcome::Fail(StreamError(*m_loop, m_device, DeviceDirection::Output));
    }
    return WaitReady(*m_loop, m_stream, m_device, DeviceDirection::Output);
  }

  SoundFormat Format() const override { return m_format; }
  const std::string& DeviceName() const override { return m_device; }

  Outcome Write(std::span<const int16_t> frames, int waitMs, size_t& written) override {
    written = 0;
    const size_t frameBytes = sizeof(int16_t) * static_cast<size_t>(m_format.m_channels);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
      {
        PulseLoop::Lock lock(*m_loop);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream))) {
          return Outcome::Fail(StreamError(*m_loop, m_device, DeviceDirection::Output));
        }
        const size_t room = pa_stream_writable_size(m_stream);
        const size_t bytes = std::min(room - room % frameBytes, frames.size() * sizeof(int16_t));
        if (room != static_cast<size_t>(-1) && bytes > 0) {
          if (pa_stream_write(m_stream, frames.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            return Outcome::Fail(StreamError(*m_loop, m_device, DeviceDirection::Output));
          }
          written = bytes / frameBytes;
          return Outcome::Ok();
        }
      }
      std::unique_lock lock(m_mutex);
      if (Clock::now() >= deadline) return Outcome::Ok();
      m_roomSignal.wait_until(lock,
                              std::min(deadline, Clock::now() + std::chrono::milliseconds(20)),
                              [&] { return m_room; });
      m_room = false;
    }
  }

  int64_t PlayedFrames() override {
    PulseLoop::Lock lock(*m_loop);
    pa_usec_t usec = 0;
    if (pa_stream_get_time(m_stream, &usec) < 0) return 0;
    return static_cast<int64_t>(usec * static_cast<uint64_t>(m_format.m_rate) / 1000000);
  }

  int Underruns() override {
    std::lock_guard lock(m_mutex);
    return m_underruns;
  }

  Outcome Drain(int waitMs) override {
    pa_operation* operation = nullptr;
    {
      PulseLoop::Lock lock(*m_loop);
      {
        std::lock_guard guard(m_mutex);
        m_drained = false;
      }
      operation = pa_stream_drain(
          m_stream,
          [](pa_stream*, int, void* data) {
            auto& self = *static_cast<PulsePlayback*>(data);
            std::lock_guard guard(self.m_mutex);
            self.m_drained = true;
            self.m_roomSignal.notify_all();
          },
          this);
      if (operation == nullptr)
        return Outcome::Fail(StreamError(*m_loop, m_device, DeviceDirection::Output));
    }
    {
      std::unique_lock lock(m_mutex);
      m_roomSignal.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return m_drained; });
    }
    PulseLoop::Lock lock(*m_loop);
    pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return Outcome::Ok();
  }

 private:
  static void OnState(pa_stream*, void* data) {
    auto& self = *static_cast<PulsePlayback*>(data);
    {
      std::lock_guard lock(self.m_mutex);
      self.m_room = true;
      self.m_roomSignal.notify_all();
    }
    self.m_loop->Signal();
  }
  static void OnWritable(pa_stream*, size_t, void* data) {
    auto& self = *static_cast<PulsePlayback*>(data);
    std::lock_guard lock(self.m_mutex);
    self.m_room = true;
    self.m_roomSignal.notify_all();
  }
  static void OnUnderflow(pa_stream*, void* data) {
    auto& self = *static_cast<PulsePlayback*>(data);
    std::lock_guard lock(self.m_mutex);
    ++self.m_underruns;
  }

  std::shared_ptr<PulseLoop> m_loop;
  std::string m_device;
  SoundFormat m_format;
  pa_stream* m_stream = nullptr;
  std::mutex m_mutex;
  std::condition_variable m_roomSignal;
  bool m_room = false;
  bool m_drained = false;
  int m_underruns = 0;
};

class PulseSound final : public SoundSystem {
 public:
  explicit PulseSound(std::shared_ptr<PulseLoop> loop) : m_loop(std::move(loop)) {
    PulseLoop::Lock lock(*m_loop);
    m_name = GetServerInfo(*m_loop).m_name;
  }

  std::string Name() const override { return m_name; }

  Outcome ListDevices(DeviceDirection direction, std::vector<DeviceInfo>& devices) override {
    PulseLoop::Lock lock(*m_loop);
    devices = Devices(*m_loop, direction);
    if (!m_loop->Alive()) return m_loop->NoServer();
    return Outcome::Ok();
  }

  Outcome OpenCapture(const std::string& device, std::unique_ptr<CaptureStream>& stream) override {
    DeviceInfo found;
    {
      PulseLoop::Lock lock(*m_loop);
      if (Outcome known = FindDevice(*m_loop, DeviceDirection::Input, device, found); !known) {
        return known;
      }
    }
    auto capture = std::make_unique<PulseCapture>(m_loop, found);
    if (Outcome connected = capture->Connect(); !connected) return connected;
    stream = std::move(capture);
    return Outcome::Ok();
  }

  Outcome OpenPlayback(const std::string& device, SoundFormat format,
                       std::unique_ptr<PlaybackStream>& stream) override {
    DeviceInfo found;
    {
      PulseLoop::Lock lock(*m_loop);
      if (Outcome known = FindDevice(*m_loop, DeviceDirection::Output, device, found); !known) {
        return known;
      }
    }
    auto playback = std::make_unique<PulsePlayback>(m_loop, found.m_name, format);
    if (Outcome connected = playback->Connect(); !connected) return connected;
    stream = std::move(playback);
    return Outcome::Ok();
  }

 private:
  std::shared_ptr<PulseLoop> m_loop;
  std::string m_name;
};

}  // namespace

Outcome ConnectPulseSound(std::unique_ptr<SoundSystem>& system) {
  auto loop = std::make_shared<PulseLoop>();
  if (Outcome connected = loop->Connect(); !connected) return connected;
  system = std::make_unique<PulseSound>(std::move(loop));
  return Outcome::Ok();
}

}  // namespace tavlin
