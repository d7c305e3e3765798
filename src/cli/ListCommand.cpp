// tavlin-cli list: the TI-BASIC listing of a FIAD file, byte for byte what
// Save All writes into NAME.TXT (the dump when the file is not a program).

#include <array>

#include "Commands.h"
#include "FiadInput.h"
#include "Output.h"
#include "session/Session.h"
#include "viewer/HexDump.h"
#include "viewer/Listing.h"

namespace tavlin::cli {

namespace {

// The text as a terminal may be given it: a program's string literals can
// hold ESC and other control bytes that would move the cursor or retitle the
// window, so every byte but the CR LF line ends shows as it does in the dump.
std::string ForTerminal(const std::string& text) {
  std::string shown = text;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == '\r' && i + 1 < shown.size() && shown[i + 1] == '\n') {
      ++i;
      continue;
    }
    shown[i] = DumpCharacter(static_cast<uint8_t>(shown[i]));
  }
  return shown;
}

// Writes the text to -o, or to standard output (to a file or a pipe byte for
// byte); the exit status.
int Deliver(const Command& command, const std::string& text, const Options& options,
            const Streams& io) {
  OutputFile out(command, options, io);
  if (const int opened = out.Open(options.m_output.empty() ? "-" : options.m_output);
      opened != kExitOk) {
    return opened;
  }
  const std::string shown = out.IsTerminal() ? ForTerminal(text) : text;
  out.Write(std::span(reinterpret_cast<const uint8_t*>(shown.data()), shown.size()));
  return out.Commit();
}

int RunList(const Options& options, const Streams& io) {
  const Command& command = ListCommand();
  const std::string& input = options.m_inputs.front();
  if (!options.m_output.empty() && !CheckOutput(command, options.m_output, options, io)) {
    return kExitUsage;
  }
  const std::unique_ptr<Session> session = CreateSession();
  const int slot = LoadFiadInput(command, *session, input, io);
  if (slot < 0) return kExitUsage;
  session->m_listing.m_showRecords = options.m_showRecords;
  session->m_listing.m_textOnlyMode = true;
  if (ShowBasicListing(session->m_listing, session->m_fiads, ListingWorkBuffer(session->m_tape),
                       slot) == ListingKind::kDump) {
    Complain(command, "'" + input + "' holds no TI-BASIC program; its dump follows", io);
  }
  // What the header box says of the program besides (its form, that it is
  // protected), a line each; the listing itself stays what Save All writes.
  ComplainLines(command, "'" + input + "': ", session->m_listing.m_note, io);
  return Deliver(command, session->m_listing.m_text, options, io);
}

int RunDump(const Options& options, const Streams& io) {
  const Command& command = DumpCommand();
  if (!options.m_output.empty() && !CheckOutput(command, options.m_output, options, io)) {
    return kExitUsage;
  }
  const std::unique_ptr<Session> session = CreateSession();
  const int slot = LoadFiadInput(command, *session, options.m_inputs.front(), io);
  if (slot < 0) return kExitUsage;
  const std::span<int16_t> work = ListingWorkBuffer(session->m_tape);
  ShowBasicListing(session->m_listing, session->m_fiads, work, slot);
  ShowRawData(session->m_listing, work);
  FinishListing(session->m_listing, work);
  return Deliver(command, session->m_listing.m_text, options, io);
}

constexpr std::string_view kOutputHelp = "write to OUT.TXT instead of standard output";
constexpr std::string_view kOverwriteHelp = "replace OUT.TXT when it is already there";
constexpr std::string_view kExitStatus =
    "Exit status: 0 done, 1 the output could not be written, 2 bad usage, a\n"
    "file that is unreadable or not a FIAD (or a program text that does not\n"
    "tokenise), or an output that is already there.\n";

constexpr std::array<OptionUse, 3> kListOptions = {{
    {Option::ShowRecords, "",
     "put the 64-byte block numbers of each line's table entry and first token "
     "before and after its line number"},
    {Option::Output, "OUT.TXT", kOutputHelp},
    {Option::Overwrite, "", kOverwriteHelp},
}};

constexpr std::array<OptionUse, 2> kDumpOptions = {{
    {Option::Output, "OUT.TXT", kOutputHelp},
    {Option::Overwrite, "", kOverwriteHelp},
}};

}  // namespace

const Command& ListCommand() {
  static const Command command{
      "list",
      "list the TI-BASIC program in a FIAD file",
      "FIAD|PROG.TXT [--show-records] [-o OUT.TXT] [--overwrite]",
      "Lists the TI BASIC or Extended BASIC program in the FIAD file, lines ended\n"
      "by CR LF, exactly as Save All writes it into NAME.TXT. A file that holds no\n"
      "program is shown as its hex and character dump instead. Standard error says\n"
      "when the program is in Extended BASIC's long format (INT/VAR 254) or the\n"
      "MERGE format (DIS/VAR 163), or protected. A BASIC program text is listed as\n"
      "the PROGRAM file it tokenises into.\n",
      kListOptions,
      TuningUse::None,
      "FIAD file",
      "",
      kExitStatus,
      RunList};
  return command;
}

const Command& DumpCommand() {
  static const Command command{
      "dump",
      "show a FIAD file as hex and characters",
      "FIAD|PROG.TXT [-o OUT.TXT] [--overwrite]",
      "Shows the FIAD file's header and data in hexadecimal and as characters, 64\n"
      "bytes a line, under the title \"Raw Data\"; lines end with CR LF. Control\n"
      "bytes and bytes without a visible Windows-1252 character show as #. A BASIC\n"
      "program text is shown as the PROGRAM file it tokenises into.\n",
      kDumpOptions,
      TuningUse::None,
      "FIAD file",
      "",
      kExitStatus,
      RunDump};
  return command;
}

}  // namespace tavlin::cli
