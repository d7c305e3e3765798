// CSW files: the streaming writer and reader, zlib for version 2's Z-RLE.
#include "tapefile/Csw.h"

#include <zlib.h>

#include "audio/AudioFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tavlin {

namespace {

constexpr size_t kChunk = 65536;

void PutLe(std::vector<uint8_t>& out, int64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>((value >> (8 * i)) & 0xFF));
}

int64_t Le(std::span<const uint8_t> bytes, size_t at, int width) {
  int64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<size_t>(i)];
  return value;
}

}  // namespace

bool HasCswSignature(std::span<const uint8_t> head) {
  return head.size() >= kCswSignature.size() &&
         std::equal(kCswSignature.begin(), kCswSignature.end(), head.begin());
}

// --- Writing -----------------------------------------------------------------

struct CswWriter::Deflater {
  z_stream m_stream{};
  bool m_open = false;
  ~Deflater() {
    if (m_open) deflateEnd(&m_stream);
  }
};

CswWriter::CswWriter() = default;
CswWriter::~CswWriter() = default;

Outcome CswWriter::Start(const CswOptions& options) {
  m_options = options;
  if (options.m_version != 1 && options.m_version != 2) {
    return Outcome::Fail("a CSW file is of version 1 or 2, not " +
                         std::to_string(options.m_version));
  }
  if (options.m_rate <= 0 || options.m_rate > 0xFFFFFFFFLL ||
      (options.m_version == 1 && options.m_rate > 0xFFFF)) {
    return Outcome::Fail("a CSW file of version " + std::to_string(options.m_version) +
                         " cannot hold a rate of " + std::to_string(options.m_rate) + " Hz");
  }
  if (Outcome created = ScratchFile::Create(m_data); !created) return created;
  if (options.m_version == 2) {
    m_deflater = std::make_unique<Deflater>();
    if (deflateInit(&m_deflater->m_stream, Z_DEFAULT_COMPRESSION) != Z_OK) {
      return Outcome::Fail("zlib cannot start compressing");
    }
    m_deflater->m_open = true;
  }
  m_held = 0;
  m_joinNext = false;
  m_pulses = 0;
  return Outcome::Ok();
}

Outcome CswWriter::Put(std::span<const uint8_t> bytes) {
  if (!m_deflater) return m_data->Append(bytes);
  z_stream& z = m_deflater->m_stream;
  std::array<uint8_t, kChunk> out;
  z.next_in = const_cast<Bytef*>(bytes.data());
  z.avail_in = static_cast<uInt>(bytes.size());
  const int flush = bytes.empty() ? Z_FINISH : Z_NO_FLUSH;
  int result = Z_OK;
  do {
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    result = deflate(&z, flush);
    if (result == Z_STREAM_ERROR) return Outcome::Fail("zlib cannot compress the pulses");
    const size_t made = out.size() - z.avail_out;
    if (made > 0) {
      if (Outcome appended = m_data->Append(std::span<const uint8_t>(out.data(), made));
          !appended) {
        return appended;
      }
    }
  } while (z.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
  return Outcome::Ok();
}

Outcome CswWriter::Emit(int64_t samples) {
  if (samples <= 0) return Outcome::Ok();
  ++m_pulses;
  // One byte a pulse up to 255 samples; longer ones as a zero and a double word.
  if (samples <= 0xFF) {
    const uint8_t byte = static_cast<uint8_t>(samples);
    return Put(std::span<const uint8_t>(&byte, 1));
  }
  std::vector<uint8_t> longPulse{0};
  PutLe(longPulse, std::min<int64_t>(samples, 0xFFFFFFFFLL), 4);
  return Put(longPulse);
}

Outcome CswWriter::Add(int64_t samples) {
  if (samples <= 0) {
    m_joinNext = true;
    return Outcome::Ok();
  }
  if (m_joinNext) {
    m_held += samples;
    m_joinNext = false;
    return Outcome::Ok();
  }
  const Outcome emitted = Emit(m_held);
  m_held = samples;
  return emitted;
}

Outcome CswWriter::Finish(const ByteSink& sink) {
  if (Outcome last = Emit(m_held); !last) return last;
  m_held = 0;
  if (m_deflater) {
    if (Outcome finished = Put({}); !finished) return finished;
  }
  std::vector<uint8_t> header(kCswSignature.begin(), kCswSignature.end());
  const uint8_t flags = m_options.m_startsHigh ? kCswPolarityHigh : 0;
  if (m_options.m_version == 1) {
    header.push_back(1);
    header.push_back(1);
    PutLe(header, m_options.m_rate, 2);
    header.push_back(kCswRle);
    header.push_back(flags);
    PutLe(header, 0, 3);
  } else {
    header.push_back(2);
    header.push_back(0);
    PutLe(header, m_options.m_rate, 4);
    PutLe(header, std::min<int64_t>(m_pulses, 0xFFFFFFFFLL), 4);
    header.push_back(kCswZrle);
    header.push_back(flags);
    header.push_back(0);  // no header extension
    std::string app = m_options.m_application.substr(0, kCswAppBytes);
    app.resize(kCswAppBytes, '\0');
    header.insert(header.end(), app.begin(), app.end());
  }
  sink(header);
  return CopyToSink(*m_data, sink);
}

Outcome WriteTapeCsw(const TapeModel& tape, const CswOptions& options, const ByteSink& sink) {
  CswWriter writer;
  if (Outcome started = writer.Start(options); !started) return started;
  ModelPulses pulses(tape, options.m_rate);
  std::array<FilePulse, 1024> buffer;
  for (size_t got = buffer.size(); got == buffer.size();) {
    pulses.Read(buffer, got);
    for (size_t i = 0; i < got; ++i) {
      if (Outcome added = writer.Add(buffer[i].m_ticks); !added) return added;
    }
  }
  if (!tape.m_files.empty()) {
    if (Outcome tail = writer.Add(options.m_rate * kTapeTailMs / 1000); !tail) return tail;
  }
  return writer.Finish(sink);
}

Outcome WriteSignalCsw(SampleSource& signal, const CswOptions& options, const ByteSink& sink,
                       const std::function<bool(double)>& progress) {
  CswOptions atRate = options;
  atRate.m_rate = std::llround(signal.SampleRate());
  std::vector<float> block(16384);
  int level = 0;  // of the run being counted; 0 before the first sample off the line
  int64_t run = 0, read = 0;
  CswWriter writer;
  bool started = false;
  for (size_t n = 0; (n = signal.Read(block)) > 0;) {
    for (size_t i = 0; i < n; ++i) {
      const int side = block[i] > 0 ? +1 : (block[i] < 0 ? -1 : level);
      if (side != level && level != 0) {
        if (!started) {
          atRate.m_startsHigh = level > 0;
          if (Outcome s = writer.Start(atRate); !s) return s;
          started = true;
        }
        if (Outcome added = writer.Add(run); !added) return added;
        run = 0;
      }
      if (side != 0) level = side;
      ++run;
    }
    read += static_cast<int64_t>(n);
    if (progress && signal.Length() > 0 &&
        !progress(static_cast<double>(read) / static_cast<double>(signal.Length()))) {
      return Outcome::Fail(std::string(kCancelledMessage));
    }
  }
  if (!started) {
    atRate.m_startsHigh = level >= 0;
    if (Outcome s = writer.Start(atRate); !s) return s;
  }
  if (Outcome added = writer.Add(run); !added) return added;
  return writer.Finish(sink);
}

// --- Reading -----------------------------------------------------------------

Outcome ReadCswHeader(ByteSource& file, CswHeader& header) {
  header = CswHeader{};
  std::array<uint8_t, kCswV2FixedBytes> fixed{};
  const int64_t length = file.Length();
  const size_t have = static_cast<size_t>(std::min<int64_t>(length, fixed.size()));
  if (Outcome read = file.ReadAt(0, std::span<uint8_t>(fixed.data(), have)); !read) return read;
  if (!HasCswSignature(std::span<const uint8_t>(fixed.data(), have))) {
    return Outcome::Fail("it does not start as a CSW file (\"Compressed Square Wave\")");
  }
  const auto cut = [] { return Outcome::Fail("its CSW header is cut short"); };
  if (have < kCswV1HeaderBytes) return cut();
  header.m_major = fixed[kCswVersionAt];
  header.m_minor = fixed[kCswVersionAt + 1];
  if (header.m_major == 1) {
    header.m_rate = Le(fixed, 0x19, 2);
    header.m_compression = fixed[0x1B];
    header.m_startsHigh = (fixed[0x1C] & kCswPolarityHigh) != 0;
    header.m_dataOffset = kCswV1HeaderBytes;
    if (header.m_compression != kCswRle) {
      return Outcome::Fail("a CSW file of version 1 with compression " +
                           std::to_string(header.m_compression) + " (only 1, RLE, exists)");
    }
  } else if (header.m_major == 2) {
    if (have < kCswV2FixedBytes) return cut();
    header.m_rate = Le(fixed, 0x19, 4);
    header.m_pulses = Le(fixed, 0x1D, 4);
    header.m_compression = fixed[0x21];
    header.m_startsHigh = (fixed[0x22] & kCswPolarityHigh) != 0;
    const int extension = fixed[0x23];
    for (int i = 0; i < kCswAppBytes && fixed[0x24 + i] != 0; ++i) {
      const char c = static_cast<char>(fixed[0x24 + i]);
      header.m_application += c >= 0x20 && c < 0x7F ? c : '?';
    }
    header.m_dataOffset = kCswV2FixedBytes + extension;
    if (header.m_dataOffset > length) return cut();
    if (header.m_compression != kCswRle && header.m_compression != kCswZrle) {
      return Outcome::Fail("a CSW file with compression " + std::to_string(header.m_compression) +
                           " (1, RLE, and 2, Z-RLE, exist)");
    }
  } else {
    return Outcome::Fail("a CSW file of version " + std::to_string(header.m_major) + "." +
                         std::to_string(header.m_minor) + ", not 1 or 2");
  }
  if (header.m_rate == 0) return Outcome::Fail("a CSW file of a sample rate of 0 Hz");
  return Outcome::Ok();
}

struct CswPulses::Inflater {
  z_stream m_stream{};
  bool m_open = false;
  ~Inflater() {
    if (m_open) inflateEnd(&m_stream);
  }
};

CswPulses::~CswPulses() = default;

Outcome CswPulses::Open(std::shared_ptr<ByteSource> file, std::unique_ptr<CswPulses>& pulses) {
  std::unique_ptr<CswPulses> reader(new CswPulses);
  reader->m_file = std::move(file);
  if (Outcome header = ReadCswHeader(*reader->m_file, reader->m_header); !header) return header;
  reader->m_in.resize(kChunk);
  reader->m_out.resize(kChunk);
  if (Outcome rewound = reader->Rewind(); !rewound) return rewound;
  pulses = std::move(reader);
  return Outcome::Ok();
}

Outcome CswPulses::Rewind() {
  m_offset = m_header.m_dataOffset;
  m_next = m_have = 0;
  m_streamEnded = false;
  m_level = m_header.m_startsHigh ? +1 : -1;
  if (m_header.m_compression == kCswZrle) {
    m_inflater = std::make_unique<Inflater>();
    if (inflateInit(&m_inflater->m_stream) != Z_OK) {
      return Outcome::Fail("zlib cannot start reading the CSW file's data");
    }
    m_inflater->m_open = true;
  }
  return Outcome::Ok();
}

Outcome CswPulses::Refill() {
  m_next = m_have = 0;
  if (m_streamEnded) return Outcome::Ok();
  const int64_t left = m_file->Length() - m_offset;
  if (!m_inflater) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(left, kChunk));
    if (n == 0) {
      m_streamEnded = true;
      return Outcome::Ok();
    }
    if (Outcome read = m_file->ReadAt(m_offset, std::span<uint8_t>(m_out.data(), n)); !read) {
      return read;
    }
    m_offset += static_cast<int64_t>(n);
    m_have = n;
    return Outcome::Ok();
  }
  z_stream& z = m_inflater->m_stream;
  while (m_have == 0) {
    if (z.avail_in == 0) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(left, kChunk));
      if (n == 0) {
        return Outcome::Fail("the CSW file's compressed data end before their end mark");
      }
      if (Outcome read = m_file->ReadAt(m_offset, std::span<uint8_t>(m_in.data(), n)); !read) {
        return read;
      }
      m_offset += static_cast<int64_t>(n);
      z.next_in = m_in.data();
      z.avail_in = static_cast<uInt>(n);
    }
    z.next_out = m_out.data();
    z.avail_out = static_cast<uInt>(m_out.size());
    const int result = inflate(&z, Z_NO_FLUSH);
    m_have = m_out.size() - z.avail_out;
    if (result == Z_STREAM_END) {
      m_streamEnded = true;
      return Outcome::Ok();
    }
    if (result != Z_OK && result != Z_BUF_ERROR) {
      return Outcome::Fail("the CSW file's compressed data are damaged near byte " +
                           std::to_string(m_offset - static_cast<int64_t>(z.avail_in)) + " (" +
                           (z.msg != nullptr ? z.msg : "zlib") + ")");
    }
  }
  return Outcome::Ok();
}

Outcome CswPulses::NextByte(uint8_t& byte, bool& end) {
  if (m_next == m_have) {
    if (Outcome filled = Refill(); !filled) return filled;
  }
  end = m_next == m_have;
  if (!end) byte = m_out[m_next++];
  return Outcome::Ok();
}

Outcome CswPulses::Read(std::span<FilePulse> out, size_t& got) {
  got = 0;
  while (got < out.size()) {
    uint8_t byte = 0;
    bool end = false;
    if (Outcome next = NextByte(byte, end); !next) return next;
    if (end) break;
    int64_t samples = byte;
    if (byte == 0) {  // a long pulse: a double word follows
      samples = 0;
      for (int i = 0; i < 4; ++i) {
        uint8_t part = 0;
        if (Outcome next = NextByte(part, end); !next) return next;
        if (end) return Outcome::Fail("the CSW file ends inside the length of a long pulse");
        samples |= int64_t{part} << (8 * i);
      }
    }
    if (samples == 0) {  // a pulse of no time: the level turns, and turns back
      m_level = -m_level;
      continue;
    }
    out[got++] = FilePulse{m_level, samples};
    m_level = -m_level;
  }
  return Outcome::Ok();
}

}  // namespace tavlin
