// The format registry: every descriptor answers for every file with a
// confidence and a reason, the surest takes it, and a file none recognises is
// refused with each descriptor's reason.
#include <gtest/gtest.h>

#include <algorithm>

#include <array>
#include <filesystem>
#include <set>

#include "FiadTestFiles.h"
#include "basic/ProgramFiad.h"
#include "core/Host.h"
#include "formats/Formats.h"
#include "session/OpenCommand.h"
#include "session/Session.h"
#include "viewer/Listing.h"

namespace tavlin {
namespace {

using test::Bytes;

const std::filesystem::path kCorpus = TAVLIN_CORPUS_DIR;

struct Answer {
  Recognition m_recognition;
  OpenedFile m_opened;
};

Answer Ask(const std::string& path) {
  FileProbe file;
  EXPECT_TRUE(file.Open(path)) << path;
  Answer answer;
  answer.m_recognition = Recognise(file);
  if (const Verdict* best = answer.m_recognition.Best())
    answer.m_opened = best->m_format->m_open(file);
  return answer;
}

// A sector dump of a single-sided, single-density disk: 360 sectors, its
// volume block naming it, nothing on it.
Bytes BlankDiskImage() {
  Bytes disk(92160, 0);
  const std::string volume = "BLANK     ";
  std::copy(volume.begin(), volume.end(), disk.begin());
  disk[10] = 360 >> 8;
  disk[11] = 360 & 0xFF;
  disk[12] = 9;
  disk[13] = 'D';
  disk[14] = 'S';
  disk[15] = 'K';
  disk[17] = 40;
  disk[18] = 1;
  disk[19] = 1;
  return disk;
}

TEST(Formats, EveryDescriptorIsComplete) {
  std::set<std::string_view> names;
  for (const FormatDescriptor* format : Formats()) {
    EXPECT_FALSE(format->m_name.empty());
    EXPECT_TRUE(names.insert(format->m_name).second) << format->m_name;
    EXPECT_FALSE(format->m_extensions.empty()) << format->m_name;
    EXPECT_NE(format->m_identify, nullptr) << format->m_name;
    EXPECT_NE(format->m_open, nullptr) << format->m_name;
  }
  EXPECT_GE(names.size(), 3u);
}

// Each kind of file in the corpus, taken by its format with its reason.
TEST(Formats, CorpusFilesAreIdentifiedWithTheirReason) {
  if (!std::filesystem::is_directory(kCorpus)) GTEST_SKIP() << "no corpus in " << kCorpus;
  struct Case {
    const char* m_file;
    std::string_view m_format;
    Confidence m_confidence;
    std::string m_reason;
  };
  const Case cases[] = {
      {"wav/synth/sonic2000gr/s02_A03_Marquee.wav", "WAV recording", Confidence::Signature,
       "its RIFF chunks say 8-bit, 44100 Hz, mono PCM"},
      {"wav/real/dimhoff_ti99_4a_print.wav", "recording of another format", Confidence::Signature,
       "the audio layer reads it as WAV, 16-bit PCM"},
      {"fiad/seanwo/BATTLESHIP.tfi", "FIAD", Confidence::Signature,
       "the TIFILES marker, and a header of 41 sectors that the length fills"},
      {"fiad/sonic2000gr/A03", "FIAD", Confidence::Structure,
       "a TI file name, and a plain header of 2 sectors that the length fills"},
      {"fiad/retroload/rl.fiad", "FIAD", Confidence::Structure,
       "a TI file name, and a plain header of 1 sector that the length fills"},
  };
  for (const Case& c : cases) {
    const Answer answer = Ask((kCorpus / c.m_file).string());
    const Verdict* best = answer.m_recognition.Best();
    ASSERT_NE(best, nullptr) << c.m_file;
    EXPECT_EQ(best->m_format->m_name, c.m_format) << c.m_file;
    EXPECT_EQ(best->m_identification.m_confidence, c.m_confidence) << c.m_file;
    EXPECT_EQ(best->m_identification.m_reason, c.m_reason) << c.m_file;
    EXPECT_TRUE(answer.m_opened.m_outcome) << c.m_file;
    const bool recording = best->m_format->m_content == FormatContent::Recording;
    EXPECT_EQ(answer.m_opened.m_recording.has_value(), recording) << c.m_file;
    EXPECT_EQ(answer.m_opened.m_fiads.size(), recording ? 0u : 1u) << c.m_file;
  }
  // The 8-bit recording is also one the audio layer reads: the table's order
  // lets it be read as it is.
  const Answer native = Ask((kCorpus / cases[0].m_file).string());
  const auto other = std::find_if(
      native.m_recognition.m_verdicts.begin(), native.m_recognition.m_verdicts.end(),
      [](const Verdict& v) { return v.m_format->m_name == "recording of another format"; });
  ASSERT_NE(other, native.m_recognition.m_verdicts.end());
  EXPECT_EQ(other->m_identification.m_confidence, Confidence::Signature);
  EXPECT_TRUE(native.m_opened.m_recording->m_native);
}

// A file no format takes: every descriptor says why, and the refusal says it
// for the recordings and for each format of TI files.
TEST(Formats, ARefusalGivesEveryDescriptorsReason) {
  test::TempDir dir;
  struct Case {
    const char* m_name;
    Bytes m_bytes;
    std::vector<std::string> m_reasons;  // in the table's order
  };
  const Case cases[] = {
      {"long.bin",
       Bytes(100000, 0),
       {"it does not start as a RIFF WAVE file", "it does not start with \"ZXTape!\"",
        "it does not start with \"Compressed Square Wave\"", "Format not recognised",
        "100000 bytes is too long for a FIAD (at most 16383 bytes)",
        "100000 bytes fits no disk geometry", "byte 0 is 0, which no text holds"}},
      {"junk.wav",
       Bytes(50, 'x'),
       {"it does not start as a RIFF WAVE file", "it does not start with \"ZXTape!\"",
        "it does not start with \"Compressed Square Wave\"", "Format not recognised",
        "50 bytes is too short for a FIAD (a 128-byte header and data)",
        "50 bytes fits no disk geometry", "its first line does not begin with a line number"}},
      {"x.tfi",
       test::MakeTifiles(896, 5, 0),
       {"it does not start as a RIFF WAVE file", "it does not start with \"ZXTape!\"",
        "it does not start with \"Compressed Square Wave\"", "Format not recognised",
        "the TIFILES header counts 5 sectors where the length gives 3; the header counts 0 "
        "sectors (byte 15) where the length gives 3",
        "896 bytes fits no disk geometry", "byte 8 is 0, which no text holds"}},
  };
  for (const Case& c : cases) {
    const std::string path = dir.Write(c.m_name, c.m_bytes);
    const Answer answer = Ask(path);
    EXPECT_EQ(answer.m_recognition.Best(), nullptr) << c.m_name;
    ASSERT_EQ(answer.m_recognition.m_verdicts.size(), Formats().size());
    std::vector<std::string> reasons;
    for (const Verdict& verdict : answer.m_recognition.m_verdicts) {
      EXPECT_EQ(verdict.m_identification.m_confidence, Confidence::None) << c.m_name;
      reasons.push_back(verdict.m_identification.m_reason);
    }
    EXPECT_EQ(reasons, c.m_reasons) << c.m_name;
    // The tape files' reasons (1, 2) come before the one reader of any recording (3).
    const std::string clauses = "(" + c.m_reasons[3] + "), as a FIAD " + c.m_reasons[4] +
                                ", as a disk image " + c.m_reasons[5] +
                                ", and as a BASIC program text " + c.m_reasons[6];
    EXPECT_EQ(RefusalReasons(answer.m_recognition, "a recording"), "not a recording " + clauses)
        << c.m_name;

    const OpenResult open = TestOpenFile(path);
    EXPECT_EQ(open.m_kind, OpenKind::Rejected) << c.m_name;
    EXPECT_TRUE(open.m_format.empty()) << c.m_name;
    EXPECT_EQ(open.m_message.find(open.m_fileName + " is not a recording " + clauses + "."), 0u)
        << open.m_message;
  }
}

// A disk image is taken by its volume block and its size together; the size
// alone is weaker evidence, a name alone the weakest. Each opens with its
// own reason when it gives no file.
TEST(Formats, ADiskImageIsTakenByItsVolumeBlockAndSize) {
  test::TempDir dir;
  Bytes withMap = BlankDiskImage();
  withMap.resize(withMap.size() + 768, 0xFF);
  Bytes unmarked = BlankDiskImage();
  unmarked[13] = 'X';
  Bytes cut = BlankDiskImage();
  cut.resize(90000);
  struct Case {
    const char* m_name;
    Bytes m_bytes;
    Confidence m_confidence;
    std::string m_reason;
    std::string m_refusal;  // why it opens to nothing
  };
  const Case cases[] = {
      {"blank.dsk", BlankDiskImage(), Confidence::Signature,
       "a volume block (\"DSK\") for SSSD (1 side, 40 tracks, 9 sectors a track), in a sector "
       "dump of 360 sectors",
       "the disk 'BLANK' holds no files"},
      {"mapped.img", withMap, Confidence::Signature,
       "a volume block (\"DSK\") for SSSD (1 side, 40 tracks, 9 sectors a track), in a sector "
       "dump of 360 sectors, and a bad-sector map after them",
       "the disk 'BLANK' holds no files"},
      {"unmarked.bin", unmarked, Confidence::Size,
       "the size of a sector dump for SSSD, but no volume block (bytes 13 to 15 are not \"DSK\")",
       "sector 0 holds no volume block (bytes 13 to 15 are not \"DSK\"): the disk is not "
       "formatted, or not a TI disk"},
      {"cut.dsk", cut, Confidence::Extension,
       "90000 bytes fits no disk geometry, although bytes 13 to 15 read \"DSK\"",
       "90000 bytes fits no disk geometry, although bytes 13 to 15 read \"DSK\""},
  };
  for (const Case& c : cases) {
    const Answer answer = Ask(dir.Write(c.m_name, c.m_bytes));
    const Verdict* best = answer.m_recognition.Best();
    ASSERT_NE(best, nullptr) << c.m_name;
    EXPECT_EQ(best->m_format->m_name, kDiskImageFormatName) << c.m_name;
    EXPECT_EQ(best->m_identification.m_confidence, c.m_confidence) << c.m_name;
    EXPECT_EQ(best->m_identification.m_reason, c.m_reason) << c.m_name;
    EXPECT_FALSE(answer.m_opened.m_outcome) << c.m_name;
    EXPECT_EQ(answer.m_opened.m_outcome.Message(), c.m_refusal) << c.m_name;
  }
  // Named otherwise, a file that fits no geometry is no disk image at all.
  EXPECT_EQ(Ask(dir.Write("cut.bin", cut)).m_recognition.Best(), nullptr);
}

// Among formats equally sure, the earlier in the table takes the file; a
// file's name never outweighs what its bytes say.
TEST(Formats, TheSurestFormatTakesTheFile) {
  test::TempDir dir;
  // A plain FIAD named like a recording is still a FIAD.
  const OpenResult fiad =
      TestOpenFile(dir.Write("game.wav", test::MakePlainFiad("GAME", 896, 3, 64)));
  EXPECT_EQ(fiad.m_kind, OpenKind::Fiad);
  EXPECT_EQ(fiad.m_format, "FIAD");
  EXPECT_EQ(fiad.m_confidence, Confidence::Structure);

  // Three made-up formats answering for one file.
  const FormatDescriptor a{"a", FormatContent::Recording, "wav", nullptr, nullptr};
  const FormatDescriptor b{"b", FormatContent::Recording, "flac", nullptr, nullptr};
  const FormatDescriptor c{"c", FormatContent::TiFiles, "tfi dsk", nullptr, nullptr};
  using C = Confidence;
  struct Case {
    const char* m_what;
    std::array<C, 3> m_confidences;
    const char* m_fileName;
    int m_best;
  };
  const Case cases[] = {
      {"none is sure", {C::None, C::None, C::None}, "x.wav", -1},
      {"the surest", {C::Structure, C::Signature, C::Size}, "x.tfi", 1},
      {"equals: the earlier", {C::Signature, C::Signature, C::None}, "x.flac", 0},
      {"size alone: the name decides", {C::Size, C::None, C::Size}, "x.DSK", 2},
      {"size alone, no name fits: the earlier", {C::Size, C::None, C::Size}, "x.bin", 0},
      {"the name only weighs below structure", {C::Structure, C::None, C::Structure}, "x.tfi", 0},
      {"a name alone", {C::None, C::Extension, C::None}, "x.flac", 1},
  };
  for (const Case& k : cases) {
    Recognition recognition;
    const FormatDescriptor* formats[] = {&a, &b, &c};
    for (size_t i = 0; i < 3; ++i) {
      recognition.m_verdicts.push_back(
          Verdict{formats[i], Identification{k.m_confidences[i], std::string(formats[i]->m_name)}});
    }
    EXPECT_EQ(SurestVerdict(recognition.m_verdicts, k.m_fileName), k.m_best) << k.m_what;
    EXPECT_EQ(recognition.ReasonOf("c"), "c");
    EXPECT_EQ(recognition.ReasonOf("no such format"), "");
  }
}

// Program text is taken by its lines, whatever its name: typed, listed, as
// TI LIST writes it, with an error in it. A name alone is the weakest
// evidence, and a file that another format is as sure of goes to that one.
TEST(Formats, ProgramTextIsTakenByItsLinesAndYieldsToTheOthers) {
  test::TempDir dir;
  const auto text = [](const std::string& t) { return Bytes(t.begin(), t.end()); };
  // A TI LIST record of 80 characters goes on in the next.
  const std::string longLine = "10 PRINT \"" + std::string(70, 'A');
  // A text whose first bytes also make a plain FIAD header: the name "10", and
  // byte 15 (a blank) counting the 32 sectors its 8320 bytes hold.
  std::string fiadText = "10 REM ABCDEFGH IJKLMNOP\n";
  for (int n = 20; fiadText.size() < 8320 - 80; n += 10)
    fiadText +=
        std::to_string(n) + " REM " + std::string(73 - std::to_string(n).size(), 'X') + "\n";
  fiadText += "9999 REM ";
  fiadText += std::string(8320 - 1 - fiadText.size(), 'Y') + "\n";
  ASSERT_EQ(fiadText.size(), 8320u);
  using C = Confidence;
  struct Case {
    const char* m_name;
    Bytes m_bytes;
    std::string_view m_format;  // the format that takes it; empty: none
    C m_textConfidence;         // how sure the program text's descriptor is
    std::string m_textReason;
    std::string m_listing;  // the listing of the FIAD it opens to; empty: it does not open
  };
  const Case cases[] = {
      {"race.bas", text("10 CALL CLEAR\n20 PRINT \"GO!\"\n30 GOTO 20\n"), kProgramTextFormatName,
       C::Structure, "text whose lines tokenise: 3 lines of TI BASIC",
       "10 CALL CLEAR\r\n20 PRINT \"GO!\"\r\n30 GOTO 20\r\n"},
      {"LISTING",
       text("\xEF\xBB\xBF"
            "100 print \"hi\" :: goto 100\r\n"),
       kProgramTextFormatName, C::Structure, "text whose lines tokenise: 1 line of Extended BASIC",
       "100 PRINT \"hi\" :: GOTO 100\r\n"},
      {"ti-list.txt", text(longLine + "\nBBB\"\n20 END\n"), kProgramTextFormatName, C::Structure,
       "text whose lines tokenise: 2 lines of TI BASIC",
       // The listing puts a blank after END.
       longLine + "BBB\"\r\n20 END \r\n"},
      {"bad.txt", text("10 PRINT \"A\n20 END\n"), kProgramTextFormatName, C::Structure,
       "text that begins with a line number, but does not tokenise: the string has no closing "
       "quote (text line 1)",
       ""},
      {"notes.txt", text("Side A: games\n"), kProgramTextFormatName, C::Extension,
       "its first line does not begin with a line number", ""},
      {"notes", text("Side A: games\n"), "", C::None,
       "its first line does not begin with a line number", ""},
      {"blank.bas", text(" \r\n\r\n"), kProgramTextFormatName, C::Extension,
       "it holds nothing but blanks", ""},
      {"zero.txt", text(std::string("10 PRINT 1\n\0", 12)), kProgramTextFormatName, C::Extension,
       "byte 11 is 0, which no text holds", ""},
      // Where another format is sure, it takes the file.
      {"program.txt", text(fiadText), kFiadFormatName, C::Structure,
       "text whose lines tokenise: 106 lines of TI BASIC", ""},
      {"blank.dsk", BlankDiskImage(), kDiskImageFormatName, C::None,
       "byte 16 is 0, which no text holds", ""},
      {"game.bas", test::MakeTifiles(896, 3, 100), kFiadFormatName, C::Extension,
       "byte 8 is 0, which no text holds", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_name);
    const std::string path = dir.Write(c.m_name, c.m_bytes);
    const Answer answer = Ask(path);
    const Verdict* best = answer.m_recognition.Best();
    EXPECT_EQ(best == nullptr ? std::string_view() : best->m_format->m_name, c.m_format);
    const Verdict& text = answer.m_recognition.m_verdicts.back();
    ASSERT_EQ(text.m_format->m_name, kProgramTextFormatName);
    EXPECT_EQ(text.m_identification.m_confidence, c.m_textConfidence);
    EXPECT_EQ(text.m_identification.m_reason, c.m_textReason);
    if (c.m_format != kProgramTextFormatName) continue;
    EXPECT_EQ(bool(answer.m_opened.m_outcome), !c.m_listing.empty())
        << answer.m_opened.m_outcome.Message();
    if (c.m_listing.empty()) continue;
    // A PROGRAM FIAD named after the file, which lists as the text reads.
    ASSERT_EQ(answer.m_opened.m_fiads.size(), 1u);
    const Fiad& fiad = answer.m_opened.m_fiads.front();
    EXPECT_TRUE(fiad.m_flags.Program());
    EXPECT_EQ(fiad.m_name, ProgramNameFromFile(c.m_name));
    const std::unique_ptr<Session> session = CreateSession();
    Host quiet;
    const int slot = AddFiadToList(session->m_fiads, session->m_log, quiet, fiad);
    session->m_listing.m_textOnlyMode = true;
    ShowBasicListing(session->m_listing, session->m_fiads, ListingWorkBuffer(session->m_tape),
                     slot);
    EXPECT_EQ(session->m_listing.m_text, c.m_listing);
  }
  // A text that does not tokenise is refused with its errors, named by path.
  const Answer bad = Ask(dir.File("bad.txt"));
  EXPECT_EQ(bad.m_opened.m_outcome.Message(),
            dir.File("bad.txt") + ":1:10: line 10: the string has no closing quote");
}

// Over the whole corpus: no recording, FIAD, disk image or tape dump is
// taken for program text, and each TI LIST text opens into the PROGRAM file
// whose lines the listed program holds.
TEST(Formats, TheCorpusKeepsItsFormatsAndItsTiListsOpenAsPrograms) {
  if (!std::filesystem::is_directory(kCorpus)) GTEST_SKIP() << "no corpus in " << kCorpus;
  int others = 0;
  int listings = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kCorpus)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    const std::string extension = entry.path().extension().string();
    SCOPED_TRACE(path);
    if (extension != ".txt" && extension != ".bas" && extension != ".md") {
      ++others;
      const OpenResult opened = TestOpenFile(path);
      EXPECT_NE(opened.m_format, kProgramTextFormatName);
      continue;
    }
    const std::string_view suffix = ".TI-LIST.txt";
    if (!path.ends_with(suffix)) continue;
    ++listings;
    const OpenResult opened = TestOpenFile(path);
    ASSERT_EQ(opened.m_format, kProgramTextFormatName);
    EXPECT_EQ(opened.m_confidence, Confidence::Structure);
    ASSERT_EQ(opened.m_kind, OpenKind::Fiad) << opened.m_reason;
    ASSERT_EQ(opened.m_fiads.size(), 1u);
    const OpenResult original = TestOpenFile(path.substr(0, path.size() - suffix.size()) + ".tfi");
    ASSERT_EQ(original.m_fiads.size(), 1u);
    const ReadProgram listed = ReadProgramFiad(opened.m_fiads.front());
    const ReadProgram saved = ReadProgramFiad(original.m_fiads.front());
    ASSERT_TRUE(listed.m_outcome && saved.m_outcome);
    ASSERT_EQ(listed.m_lines.size(), saved.m_lines.size());
    for (size_t k = 0; k < saved.m_lines.size(); ++k) {
      EXPECT_EQ(listed.m_lines[k].m_number, saved.m_lines[k].m_number);
      EXPECT_EQ(listed.m_lines[k].m_tokens, saved.m_lines[k].m_tokens);
    }
  }
  EXPECT_GE(others, 100);
  EXPECT_EQ(listings, 14);
}

TEST(Formats, ExtensionsAreComparedWithoutCase) {
  const FormatDescriptor format{"test", FormatContent::TiFiles, "fiad tfi", nullptr, nullptr};
  EXPECT_TRUE(HasExtensionOf(format, "/a/b/GAME.TFI"));
  EXPECT_TRUE(HasExtensionOf(format, "game.fiad"));
  EXPECT_FALSE(HasExtensionOf(format, "game.fia"));
  EXPECT_FALSE(HasExtensionOf(format, "tfi"));
  EXPECT_FALSE(HasExtensionOf(format, "game."));
}

TEST(Formats, FilesThatCannotBeProbed) {
  test::TempDir dir;
  FileProbe folder;
  EXPECT_EQ(folder.Open(dir.Path().string()).Message(), "it is a folder");
  FileProbe device;
  EXPECT_EQ(device.Open("/dev/null").Message(), "it is not a regular file");
  FileProbe missing;
  EXPECT_EQ(missing.Open(dir.File("none")).Message(), "No such file or directory");
  // A probe reads the first bytes at once, and any others on request.
  Bytes big(FileProbe::kHeadBytes + 10);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 3);
  FileProbe file;
  ASSERT_TRUE(file.Open(dir.Write("big", big)));
  EXPECT_EQ(file.Length(), static_cast<int64_t>(big.size()));
  EXPECT_EQ(file.Head().size(), static_cast<size_t>(FileProbe::kHeadBytes));
  uint8_t tail[11];
  ASSERT_TRUE(file.ReadAt(FileProbe::kHeadBytes, std::span(tail, 10)));
  EXPECT_EQ(tail[9], big.back());
  EXPECT_FALSE(file.ReadAt(FileProbe::kHeadBytes, std::span(tail, 11)));  // past the end
  EXPECT_FALSE(file.ReadFailed());
  Bytes all;
  ASSERT_TRUE(file.ReadAll(all));
  EXPECT_EQ(all, big);
}

}  // namespace
}  // namespace tavlin
