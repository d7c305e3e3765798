// The FIAD list: names of stored FIADs, the full list, duplicate names, Delete
// and Rename, with every box and question the user sees.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "FiadTestFiles.h"
#include "ScriptedHost.h"
#include "fiad/FiadFile.h"
#include "session/Session.h"
#include "synth/SaveWav.h"

namespace tavlin {
namespace {

using Event = ScriptedHost::Event;
using test::Bytes;

const Event kDuplicateWarning{"Message", "Tavlin - Warning", "FIAD with that name exists!", {}};

Event StoreQuestion(const std::string& offered) {
  return {"AskText", "Enter name for FIAD", "Enter new name of FIAD (10 Chars max)", offered};
}
Event RenameQuestion(const std::string& offered) {
  return {"AskText", "Enter name for FIAD", "Enter new name of FIAD (10 chars max)", offered};
}

class FiadListTest : public ::testing::Test {
 public:
  void SetUp() override { ASSERT_NE(m_session, nullptr); }

  FiadList& List() { return m_session->m_fiads; }

  // A finished tape conversion of `records` records.
  void Convert(int records) {
    m_session->m_tape.m_block.m_recordCount = static_cast<int16_t>(records);
    StoreConvertedFiad(m_session->m_fiads, m_session->m_tape, m_session->m_log, m_host,
                       ConvertedNameOf(*m_session));
  }

  // The Open command's store of a FIAD file.
  int Open(const Bytes& bytes, const std::string& fileName = "file.fiad") {
    FiadRead read = ReadFiad(bytes, fileName);
    EXPECT_TRUE(read.m_fiad);
    if (!read.m_fiad) return -1;
    return AddFiadToList(m_session->m_fiads, m_session->m_log, m_host, std::move(*read.m_fiad));
  }

  // The header the FIAD's file is written with.
  std::array<uint8_t, kHeaderBytes> Header(int slot) {
    return FiadHeaderBytes(List().m_slots[slot].m_fiad);
  }
  std::string HeaderName(int slot) {
    const auto header = Header(slot);
    return std::string(header.begin(), header.begin() + 10);
  }

  std::unique_ptr<Session> m_session = CreateSession();
  ScriptedHost m_host;
};

TEST_F(FiadListTest, ConversionsAreNamedTapeNTakingFreedNamesAgain) {
  Convert(9);
  Convert(1);
  Convert(0);
  EXPECT_EQ(List().m_items, (std::vector<std::string>{"TAPE3", "TAPE2", "TAPE1"}));
  DeleteFiad(m_session->m_fiads, m_host, 1);  // TAPE2
  Convert(4);
  EXPECT_EQ(List().m_items, (std::vector<std::string>{"TAPE2", "TAPE3", "TAPE1"}));
  EXPECT_EQ(FindSlotByName(List(), "TAPE2"), 2);  // the freed slot
  EXPECT_TRUE(m_host.m_events.empty());
  EXPECT_EQ(m_session->m_log.Text(),
            "\r\nFIAD stored as: TAPE1\r\n\r\n\r\nFIAD stored as: TAPE2\r\n\r\n"
            "\r\nFIAD stored as: TAPE3\r\n\r\n\r\nFIAD stored as: TAPE2\r\n\r\n");
  EXPECT_EQ(m_host.m_shownLog, m_session->m_log.Text());
  // A header as a conversion writes it: name, program type, sectors, EOF offset.
  EXPECT_EQ(HeaderName(1), "TAPE1     ");
  EXPECT_EQ(TapeRecords(List().m_slots[1].m_fiad), 9);
  EXPECT_EQ(Header(1)[12], 1);
  EXPECT_EQ(Header(1)[15], 3);
  EXPECT_EQ(Header(1)[16], 64);
}

// A tape header announcing no records still gives a stored FIAD that its list
// item finds, and its slot is not handed out again.
TEST_F(FiadListTest, ZeroRecordFiadIsAUsedSlot) {
  Convert(0);
  Convert(2);
  EXPECT_EQ(FindSlotByName(List(), "TAPE1"), 1);
  EXPECT_EQ(FindSlotByName(List(), "TAPE2"), 2);
  EXPECT_TRUE(List().m_slots[1].m_used);
  EXPECT_EQ(TapeRecords(List().m_slots[1].m_fiad), 0);
  EXPECT_EQ(FindSlotByName(List(), ""), 3);  // the first free slot
}

TEST_F(FiadListTest, NamesAreComparedTrimmedAndCaseSensitive) {
  Open(test::MakePlainFiad("GAME", 384, 1, 0));
  Open(test::MakePlainFiad("game", 384, 1, 0));
  m_host.m_textAnswers = {"  LEAD    "};  // trailing blanks go, leading ones stay
  Open(test::MakePlainFiad("GAME", 384, 1, 0));
  struct Case {
    const char* m_text;
    int m_slot;
  };
  const Case cases[] = {{"GAME", 1},   {"GAME   ", 1}, {"game", 2}, {"Game", -1},
                        {"  LEAD", 3}, {"LEAD", -1},   {"", 4},     {"     ", 4}};
  for (const Case& c : cases) EXPECT_EQ(FindSlotByName(List(), c.m_text), c.m_slot) << c.m_text;
  EXPECT_EQ(TrimRight("  A B  "), "  A B");
  EXPECT_EQ(CountSlotsByName(List(), ""), kFiadCapacity - 3);
  EXPECT_EQ(HeaderName(3), "  LEAD    ");
  EXPECT_EQ(List().m_items.front(), "  LEAD");
}

TEST_F(FiadListTest, FullListWarnsThenRefuses) {
  for (int i = 1; i <= kFiadCapacity - 1; ++i) Convert(1);
  EXPECT_TRUE(m_host.m_events.empty());
  Convert(1);  // the 32nd takes the last slot
  ASSERT_EQ(m_host.Messages(), (std::vector<std::string>{
                                   "Warning!\r\n\r\nFIAD List is now full. The next FIAD opened\r\n"
                                   "or converted will not be able to be stored.\r\n"
                                   "To create space, delete a FIAD."}));
  EXPECT_EQ(m_host.m_events.back().m_title, "Tavlin - Warning");
  const std::vector<std::string> items = List().m_items;
  const std::string log = m_session->m_log.Text();
  m_host.m_events.clear();

  Convert(1);  // the 33rd
  ASSERT_EQ(m_host.m_events.size(), 1u);
  EXPECT_EQ(m_host.m_events[0], (Event{"Message",
                                       "Tavlin - Error",
                                       "Cannot store FIAD, FIAD list full!\r\n\r\n"
                                       "The FIAD list is full and this FIAD cannot be stored.\r\n"
                                       "To create space delete a FIAD and reload / reconvert.\r\n",
                                       {}}));
  EXPECT_EQ(List().m_items, items);
  EXPECT_EQ(m_session->m_log.Text(), log);
}

TEST_F(FiadListTest, DuplicateNameOnStoreAsksUntilUnique) {
  Open(test::MakePlainFiad("GAME", 384, 1, 0));
  // Too long, then the same name again, then blank (blank finds a free slot),
  // then a new one with trailing blanks.
  m_host.m_textAnswers = {"ELEVENCHARS", "GAME", "", "GAME2   "};
  const int slot = Open(test::MakePlainFiad("GAME", 384, 1, 0));
  EXPECT_EQ(m_host.m_events,
            (std::vector<Event>{kDuplicateWarning, StoreQuestion("GAME"), StoreQuestion("GAME"),
                                kDuplicateWarning, StoreQuestion("GAME"), kDuplicateWarning,
                                StoreQuestion("")}));
  EXPECT_EQ(slot, 2);
  EXPECT_EQ(List().m_items, (std::vector<std::string>{"GAME2", "GAME"}));
  EXPECT_EQ(HeaderName(2), "GAME2     ");
  EXPECT_EQ(m_session->m_log.Text().substr(m_session->m_log.Text().rfind("\r\nFIAD")),
            "\r\nFIAD stored as: GAME2\r\n\r\n");
}

// A converted FIAD named so that its header reads "TIFILES" at bytes 1..7
// stays a plain FIAD: its file and its recording follow the plain header.
TEST_F(FiadListTest, PlainFiadNamedLikeTifilesStaysPlain) {
  m_session->m_run.m_gatherDebug = true;
  m_host.m_textAnswers = {"XTIFILES"};
  Convert(9);
  const int slot = FindSlotByName(List(), "XTIFILES");
  ASSERT_EQ(slot, 1);
  EXPECT_EQ(List().m_slots[slot].m_fiad.m_kind, FiadHeaderKind::Plain);
  EXPECT_EQ(FiadFileBytes(List().m_slots[slot].m_fiad).size(), 896u);
  EXPECT_EQ(TapeRecords(List().m_slots[slot].m_fiad), 9);
  m_host.m_textAnswers = {"YTIFILES"};
  RenameFiad(m_session->m_fiads, m_host, 0);
  EXPECT_EQ(HeaderName(slot), "YTIFILES  ");
  EXPECT_EQ(FindSlotByName(List(), "YTIFILES"), slot);
}

TEST_F(FiadListTest, DebugConversionAsksForItsName) {
  m_session->m_run.m_gatherDebug = true;
  m_session->m_run.m_wavPath = "/tapes/side a/rec.wav";
  m_host.m_textAnswers = {"", "ELEVENCHARS", "MINE"};
  Convert(3);
  const Event ask{"AskText", "Tavlin - Conversion complete", "Enter name of FIAD. (10 Chars Max)",
                  "rec"};
  EXPECT_EQ(m_host.m_events, (std::vector<Event>{ask, ask, ask}));
  EXPECT_EQ(List().m_items, (std::vector<std::string>{"MINE"}));
}

// The offered name is one the question accepts: the recording's name without
// its extension, cut to ten characters.
TEST_F(FiadListTest, DebugConversionOffersAnAcceptableName) {
  const std::pair<const char*, const char*> cases[] = {
      {"/tapes/side a/rec.wav", "rec"},
      {"/tapes/Parsec side A take 2.flac", "Parsec sid"},
      {"/tapes/archive.2024/TAPE", "TAPE"},
      {"/tapes/.wav", ".wav"},
  };
  m_session->m_run.m_gatherDebug = true;
  for (const auto& [path, offered] : cases) {
    m_session->m_run.m_wavPath = path;
    const ConvertedName name = ConvertedNameOf(*m_session);
    EXPECT_TRUE(name.m_ask);
    EXPECT_EQ(name.m_offered, offered) << path;
  }
}

// A name question answered with Cancel ends the store (or the rename): nothing
// is stored, the log says so, and the question is not asked again.
TEST_F(FiadListTest, CancelledNameQuestionsStoreNothing) {
  struct Case {
    const char* m_what;
    void (*m_act)(FiadListTest&);
    std::vector<std::string> m_items;  // the list afterwards
    bool m_logged;                     // "FIAD not stored." was logged
  };
  const Case cases[] = {
      {"a duplicate name on store",
       [](FiadListTest& t) { t.Open(test::MakePlainFiad("GAME", 384, 1, 0)); },
       {"GAME"},
       true},
      {"the name of a Debug conversion",
       [](FiadListTest& t) {
         t.m_session->m_run.m_gatherDebug = true;
         t.Convert(3);
       },
       {"GAME"},
       true},
      {"a rename",
       [](FiadListTest& t) { RenameFiad(t.m_session->m_fiads, t.m_host, 0); },
       {"GAME"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_what);
    m_session = CreateSession();
    m_host = ScriptedHost();
    Open(test::MakePlainFiad("GAME", 384, 1, 0));
    m_session->m_log.Clear();
    m_host.m_textAnswers = {std::nullopt};
    c.m_act(*this);
    EXPECT_TRUE(m_host.m_textAnswers.empty());  // asked once
    EXPECT_EQ(List().m_items, c.m_items);
    EXPECT_EQ(m_session->m_log.Text(), c.m_logged ? "\r\nFIAD not stored.\r\n" : "");
  }
}

TEST_F(FiadListTest, DeleteAndRenameActOnTheSelectedItem) {
  Convert(1);
  Convert(1);  // items: TAPE2, TAPE1
  DeleteFiad(m_session->m_fiads, m_host, -1);
  RenameFiad(m_session->m_fiads, m_host, -1);
  EXPECT_EQ(List().m_items.size(), 2u);
  EXPECT_TRUE(m_host.m_events.empty());

  // Own name, another stored name, too long, blank only: asked again or left.
  m_host.m_textAnswers = {"TAPE2", "TAPE1", "ELEVENCHARS", "NEW  "};
  RenameFiad(m_session->m_fiads, m_host, 0);
  EXPECT_EQ(m_host.m_events,
            (std::vector<Event>{RenameQuestion("TAPE2"), kDuplicateWarning, RenameQuestion("TAPE2"),
                                kDuplicateWarning, RenameQuestion("TAPE1"),
                                RenameQuestion("ELEVENCHARS")}));
  EXPECT_EQ(List().m_items, (std::vector<std::string>{"NEW", "TAPE1"}));
  EXPECT_EQ(HeaderName(2), "NEW       ");
  EXPECT_EQ(FindSlotByName(List(), "NEW"), 2);

  struct Cancel {
    const char* m_answer;
  };
  for (const Cancel c : {Cancel{""}, Cancel{"    "}}) {  // cancelled, or blanks only
    m_host.m_textAnswers = {c.m_answer};
    RenameFiad(m_session->m_fiads, m_host, 1);
    EXPECT_EQ(List().m_items, (std::vector<std::string>{"NEW", "TAPE1"})) << '"' << c.m_answer;
    EXPECT_EQ(HeaderName(1), "TAPE1     ");
  }

  DeleteFiad(m_session->m_fiads, m_host, 0);
  EXPECT_EQ(List().m_items, (std::vector<std::string>{"TAPE1"}));
  EXPECT_FALSE(List().m_slots[2].m_used);
  EXPECT_TRUE(List().m_slots[2].m_fiad.m_data.empty());
  EXPECT_EQ(SlotName(List(), 2), "");
  EXPECT_EQ(FindSlotByName(List(), ""), 2);

  // An item whose name finds no slot: Delete removes only the item.
  List().m_items.insert(List().m_items.begin(), "GHOST");
  DeleteFiad(m_session->m_fiads, m_host, 0);
  EXPECT_EQ(List().m_items, (std::vector<std::string>{"TAPE1"}));
  EXPECT_TRUE(List().m_slots[1].m_used);
}

// A TIFILES FIAD keeps its header byte for byte, and its file every sector;
// its name lives beside the header, and the list item finds it before and
// after a rename.
TEST_F(FiadListTest, TifilesFiadIsFoundByItsItemAndKeepsItsHeader) {
  const Bytes file = test::MakeTifiles(896, 3, 100, "HELLO");
  Open(file);
  m_host.m_textAnswers = {"OTHER"};
  Open(file);  // the same name again: the duplicate question renames it
  EXPECT_EQ(List().m_items, (std::vector<std::string>{"OTHER", "HELLO"}));
  m_host.m_textAnswers = {"RENAMED"};
  RenameFiad(m_session->m_fiads, m_host, 1);
  EXPECT_EQ(List().m_items, (std::vector<std::string>{"OTHER", "RENAMED"}));
  for (const char* name : {"OTHER", "RENAMED"}) {
    const int slot = FindSlotByName(List(), name);
    ASSERT_NE(slot, -1) << name;
    EXPECT_EQ(SlotName(List(), slot), name);
    EXPECT_EQ(FiadFileBytes(List().m_slots[slot].m_fiad), file) << name;
  }
}

// A plain header whose name field holds a blank or a control byte inside the
// name: the list shows the part before it, and that text finds the FIAD.
TEST_F(FiadListTest, PlainNameCutShortStillFindsItsSlot) {
  struct Case {
    std::string m_nameField;
    std::string m_item;
  };
  const Case cases[] = {{"MY GAME", "MY"},
                        {std::string("AB\x01"
                                     "CD",
                                     5),
                         "AB"}};
  for (const Case& c : cases) {
    Open(test::MakePlainFiad(c.m_nameField, 384, 1, 0));
    const int slot = FindSlotByName(List(), c.m_item);
    ASSERT_NE(slot, -1) << c.m_item;
    EXPECT_EQ(SlotName(List(), slot), c.m_item);
    EXPECT_EQ(HeaderName(slot), (c.m_item + "          ").substr(0, 10));
  }
}

}  // namespace
}  // namespace tavlin

namespace tavlin {
namespace {

// Rename in place and Undo of a Delete: the reasons a name is refused, and a
// deleted FIAD put back at its place unless its name or the room is gone.
TEST(FiadListEdits, RenameRefusalsAndRestoredFiads) {
  std::unique_ptr<Session> session = CreateSession();
  Host quiet;
  FiadList& list = session->m_fiads;
  for (const char* name : {"GAME", "CHESS"}) {
    ASSERT_GE(AddFiadToList(list, session->m_log, quiet, ProgramFiad(name, Bytes(64, 1))), 1);
  }
  const struct {
    const char* m_answer;
    const char* m_refusal;
  } cases[] = {
      {"KNIGHTMOVES", "at most 10 characters"},
      {"GAME", "a FIAD with that name exists"},
      {"   ", "a name needs a character other than a blank"},
      {"CHESS", ""},  // its own name
      {"KING   ", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FiadNameRefusal(list, c.m_answer, "CHESS"), c.m_refusal) << c.m_answer;
  }
  ASSERT_TRUE(SetFiadName(list, 0, "KING   "));
  EXPECT_EQ(list.m_items, (std::vector<std::string>{"KING", "GAME"}));
  EXPECT_GE(FindSlotByName(list, "KING"), 1);

  const int slot = FindSlotByName(list, "GAME");
  Fiad game = list.m_slots[static_cast<size_t>(slot)].m_fiad;
  DeleteFiad(list, quiet, 1);
  EXPECT_EQ(RestoreFiad(list, 5, game), 1);  // clamped to the end; the first free slot
  EXPECT_EQ(list.m_items, (std::vector<std::string>{"KING", "GAME"}));
  EXPECT_EQ(RestoreFiad(list, 0, game), -1);  // its name is taken
  for (int i = 0; !IsFull(list); ++i) {
    AddFiadToList(list, session->m_log, quiet, ProgramFiad("F" + std::to_string(i), Bytes(64, 1)));
  }
  game.m_name = "OTHER";
  EXPECT_EQ(RestoreFiad(list, 0, game), -1);  // no room
}

}  // namespace
}  // namespace tavlin
