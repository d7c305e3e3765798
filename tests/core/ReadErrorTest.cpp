// A recording that cannot be read to its end (a disk error, a file cut short
// while it is read): the reader gives the bytes before the failure and says
// where it failed, the run decodes and stores the files before it and ends
// with a "Read Error" line and a box, and decode exits 2 having written those
// files. The failures come from a byte source that fails where a test says,
// and, for the command line itself, from a preloaded library that makes the
// system's reads of one file fail.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "FiadTestFiles.h"
#include "TapeRecording.h"
#include "core/ByteSource.h"
#include "session/OpenCommand.h"
#include "support/ChildProcess.h"
#include "support/FailingSource.h"

namespace tavlin::test {
namespace {

Bytes Pattern(size_t length) {
  Bytes bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return bytes;
}

// The reader hands out every byte before the failure, whether taken one by
// one or a stretch at a time, and then ends there with the reason.
TEST(ReadError, TheReaderEndsWhereTheReadFailed) {
  struct Case {
    const char* m_name;
    int64_t m_failAt;
    int m_error;
    const char* m_message;
  };
  const Case cases[] = {
      {"disk error in the first buffer", 1000, EIO, "cannot read byte 1000 (Input/output error)"},
      {"disk error at a buffer's start", WavReader::kBufferBytes, EIO,
       "cannot read byte 131072 (Input/output error)"},
      {"disk error in a later buffer", 200001, EIO, "cannot read byte 200001 (Input/output error)"},
      {"cut short while read", 250000, 0,
       "the file ends at byte 250000 of 300000 (cut short while it was read)"},
  };
  const Bytes bytes = Pattern(300000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_name);
    for (bool stretches : {false, true}) {
      WavReader reader;
      reader.Open(std::make_shared<FailingSource>(bytes, c.m_failAt, c.m_error));
      ASSERT_EQ(reader.Length(), 300000);
      Bytes read;
      while (!reader.AtEnd()) {
        if (stretches) {
          const std::span<const uint8_t> ahead = reader.Ahead(70000);
          if (ahead.empty()) break;
          read.insert(read.end(), ahead.begin(), ahead.end());
          reader.Skip(static_cast<int64_t>(ahead.size()));
        } else {
          // A byte whose read failed leaves the position where it was.
          const int64_t at = reader.Position();
          const uint8_t byte = reader.ReadByte();
          if (reader.Position() == at) break;
          read.push_back(byte);
        }
      }
      EXPECT_EQ(reader.Error(), c.m_message);
      EXPECT_EQ(reader.Length(), c.m_failAt);
      ASSERT_EQ(read.size(), static_cast<size_t>(c.m_failAt));
      EXPECT_TRUE(std::equal(read.begin(), read.end(), bytes.begin()));
      // What was read before the failure can be read again.
      EXPECT_EQ(reader.ByteAt(10), bytes[10]);
      EXPECT_EQ(reader.ByteAt(c.m_failAt), -1);
    }
  }
}

// Two tape files with a second of quiet between them, after a second of
// quiet: a read that fails in the second keeps the first.
struct TwoFiles {
  Bytes m_wav;
  int64_t m_secondStart = 0;  // the file offset where the second file's leader starts
};

TwoFiles TwoFileRecording() {
  TapeBits first;
  first.File({PatternRecord(1), PatternRecord(2)});
  TapeBits second;
  second.File({PatternRecord(3)});
  Bytes samples(kSampleRate, 128);
  const Bytes a = Render(first).m_samples;
  samples.insert(samples.end(), a.begin(), a.end());
  samples.insert(samples.end(), kSampleRate, 128);
  TwoFiles made;
  made.m_secondStart = kWavHeaderBytes + static_cast<int64_t>(samples.size());
  const Bytes b = Render(second).m_samples;
  samples.insert(samples.end(), b.begin(), b.end());
  samples.insert(samples.end(), kSampleRate / 2, 128);
  made.m_wav = WavFile(samples);
  return made;
}

TEST(ReadError, TheRunKeepsTheFilesBeforeTheFailureAndSaysWhere) {
  const TwoFiles tape = TwoFileRecording();
  const int64_t failAt = tape.m_secondStart + 3 * kSampleRate;  // in the second file's leader
  auto session = CreateSession();
  session->m_settings.m_skipTime = 0;
  session->m_run.m_wavPath = "/recordings/tape.wav";
  RunHost host;
  WavReader reader;
  reader.Open(std::make_shared<FailingSource>(tape.m_wav, failAt, EIO));
  const RunResult result = RunConversionOn(*session, host, reader);

  EXPECT_EQ(result.m_end, RunEnd::ReadError);
  EXPECT_EQ(result.m_filesFinished, 1);
  EXPECT_EQ(FiadData(*session, "TAPE1", 2), Flatten({PatternRecord(1), PatternRecord(2)}));
  const std::string failure =
      "cannot read byte " + std::to_string(failAt) + " (Input/output error)";
  const std::string& log = session->m_log.Text();
  EXPECT_TRUE(log.ends_with("\r\n\r\nRead Error: " + failure + "\r\n\r\n")) << log;
  EXPECT_EQ(log.find("End of Wav File"), std::string::npos);
  ASSERT_EQ(host.m_messages.size(), 1u);
  EXPECT_EQ(host.m_messages[0], std::string(kFileErrorTitle) + "|Error reading tape.wav: " +
                                    failure + ".\r\nThe files found before it are kept.");

  // The same recording read to its end finds both files, without the box.
  auto whole = CreateSession();
  whole->m_settings.m_skipTime = 0;
  RunHost quiet;
  const Conversion read = Convert(*whole, quiet, tape.m_wav);
  EXPECT_EQ(read.m_result.m_end, RunEnd::EndOfFile);
  EXPECT_EQ(read.m_result.m_filesFinished, 2);
  EXPECT_TRUE(quiet.m_messages.empty());
}

// tavlin-cli run with the system's reads of `path` failing from `failAt` on.
ChildRun RunWithFailingReads(std::vector<std::string> args, const std::string& path, int64_t failAt,
                             const std::string& errFile) {
  args.insert(args.begin(), TAVLIN_CLI_PATH);
  return RunChild(
      args, errFile,
      {std::string("LD_PRELOAD=") + TAVLIN_READ_FAIL_SHIM,
       "TAVLIN_FAIL_PATH=" + std::filesystem::canonical(path).string(),
       "TAVLIN_FAIL_OFFSET=" + std::to_string(failAt), "ASAN_OPTIONS=verify_asan_link_order=0"});
}

// decode and recover themselves: the first file is written, the error
// named, exit 2.
TEST(ReadError, DecodeAndRecoverWriteWhatTheyFoundAndExitTwo) {
  TempDir folder;
  const TwoFiles tape = TwoFileRecording();
  const std::string wav = folder.Write("bad sector.wav", tape.m_wav);
  const int64_t failAt = tape.m_secondStart + 3 * kSampleRate;
  const std::string failure =
      "cannot read byte " + std::to_string(failAt) + " (Input/output error)";
  const Bytes first = Flatten({PatternRecord(1), PatternRecord(2)});
  for (const char* command : {"decode", "recover"}) {
    SCOPED_TRACE(command);
    const std::string out = folder.File(std::string(command) + "-fiads");
    std::vector<std::string> args = {command, wav, "-o", out};
    if (std::string(command) == "decode") args.insert(args.end(), {"--skip-time", "0"});
    const ChildRun run = RunWithFailingReads(args, wav, failAt, folder.File("err.txt"));
    EXPECT_EQ(run.m_status, 2) << run.m_err;
    EXPECT_NE(run.m_err.find(failure), std::string::npos) << run.m_err;
    const Bytes fiad = ReadAll(out + "/TAPE1.FIAD");
    ASSERT_EQ(fiad.size(), 128u + 256u);
    EXPECT_EQ(Bytes(fiad.begin() + kHeaderBytes, fiad.begin() + kHeaderBytes + 128), first);
    EXPECT_FALSE(std::filesystem::exists(out + "/TAPE2.FIAD"));
  }
}

}  // namespace
}  // namespace tavlin::test
