#pragma once
// The sound card through the PulseAudio client library: PulseAudio itself, or
// PipeWire through pipewire-pulse, on any desktop and without one. The
// library's own thread moves the samples; a capture is copied into a buffer
// of several seconds there, so a reader that is late now and then loses
// nothing, and a device that goes away ends the stream instead of moving it
// to another input.

#include <memory>

#include "device/SoundDevice.h"

namespace tavlin {

// Seconds of capture held for a reader that is late.
inline constexpr double kCaptureBufferSeconds = 10.0;

// Connects to the sound server (the one PULSE_SERVER names, else the user's);
// fails with the reason when none answers. Never starts a server.
Outcome ConnectPulseSound(std::unique_ptr<SoundSystem>& system);

}  // namespace tavlin
