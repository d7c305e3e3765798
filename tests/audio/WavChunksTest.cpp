// WAV files whose chunks are laid out unusually, as some recorders and
// editors write them: an odd-sized chunk without its pad byte, "fmt " after
// "data", the samples in two "data" chunks. Every command reads them, and
// reads the same tape from them: decode and info as Start reads a recording,
// convert and recover through libsndfile.
#include <gtest/gtest.h>

#include <cstring>

#include "AudioFixtures.h"
#include "core/CliRun.h"
#include "core/FiadTestFiles.h"

namespace tavlin::test {
namespace {

void Append(Bytes& file, const char* id, const Bytes& body, bool pad = true) {
  file.insert(file.end(), id, id + 4);
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
  file.insert(file.end(), body.begin(), body.end());
  if (pad && body.size() % 2 == 1) file.push_back(0);
}

Bytes FormatChunk() {
  // PCM, one channel, 44100 Hz, 44100 bytes a second, one byte a frame, 8 bits.
  return {1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x44, 0xAC, 0, 0, 1, 0, 8, 0};
}

// "RIFF", its size, "WAVE", then `chunks`.
Bytes Riff(const Bytes& chunks) {
  Bytes file = {'R', 'I', 'F', 'F'};
  const size_t size = chunks.size() + 4;
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(size >> (8 * i)));
  file.insert(file.end(), {'W', 'A', 'V', 'E'});
  file.insert(file.end(), chunks.begin(), chunks.end());
  return file;
}

struct Layout {
  const char* m_name;
  Bytes (*m_make)(const Bytes& samples);
};

const Layout kLayouts[] = {
    {"odd-sized chunk without its pad byte",
     [](const Bytes& samples) {
       Bytes chunks;
       Append(chunks, "LIST", {'I', 'N', 'F', 'O', 'x'}, false);
       Append(chunks, "fmt ", FormatChunk());
       Append(chunks, "data", samples);
       return Riff(chunks);
     }},
    {"fmt after data",
     [](const Bytes& samples) {
       Bytes chunks;
       Append(chunks, "data", samples);
       Append(chunks, "fmt ", FormatChunk());
       return Riff(chunks);
     }},
    {"two data chunks",
     [](const Bytes& samples) {
       // Split in the silence before the leader.
       const size_t split = kLeadInSamples / 2;
       Bytes chunks;
       Append(chunks, "fmt ", FormatChunk());
       Append(chunks, "data", Bytes(samples.begin(), samples.begin() + split));
       Append(chunks, "data", Bytes(samples.begin() + split, samples.end()));
       return Riff(chunks);
     }},
};

std::string DataOf(const std::string& fiad) {
  const Bytes bytes = ReadAll(fiad);
  if (bytes.size() < kHeaderBytes + 64 * kTapeRecords) return {};
  return std::string(bytes.begin() + kHeaderBytes,
                     bytes.begin() + kHeaderBytes + 64 * kTapeRecords);
}

TEST(WavChunks, EveryCommandReadsTheSameTape) {
  const Bytes flat = Flatten(Tape().m_records);
  const std::string records(flat.begin(), flat.end());
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.m_name);
    TempDir dir;
    const std::string wav = dir.Write("odd.wav", layout.m_make(Tape().m_bytes));

    const ToolRun info = RunTool({"info", wav});
    EXPECT_EQ(info.m_status, cli::kExitOk) << info.m_err;

    const ToolRun decode = RunTool({"decode", wav, "-o", dir.File("decoded")});
    EXPECT_EQ(decode.m_status, cli::kExitOk) << decode.m_err;
    EXPECT_EQ(DataOf(dir.File("decoded/TAPE1.FIAD")), records);

    const ToolRun recover = RunTool({"recover", wav, "-o", dir.File("recovered")});
    EXPECT_EQ(recover.m_status, cli::kExitOk) << recover.m_err << recover.m_out;
    EXPECT_EQ(DataOf(dir.File("recovered/TAPE1.FIAD")), records);

    // convert gives the samples themselves (an 8-bit mono file at the
    // image's rate comes through as it is), in the plain layout.
    const ToolRun convert = RunTool({"convert", wav, "-o", dir.File("plain.wav")});
    EXPECT_EQ(convert.m_status, cli::kExitOk) << convert.m_err;
    EXPECT_EQ(ReadAll(dir.File("plain.wav")), WavFile(Tape().m_bytes));
  }
}

}  // namespace
}  // namespace tavlin::test
