#pragma once
// What the sample walk, bit recognition and the tape layer share while a
// recording is being converted: the session's stores, the host, and the open
// recording with its read position.

namespace tavlin {

class Host;
class WavReader;
struct Session;

struct RunContext {
  Session& m_session;
  Host& m_host;
  WavReader& m_wav;
};

}  // namespace tavlin
