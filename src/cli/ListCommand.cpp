// tavlin-cli list: the TI-BASIC listing of a FIAD file, byte for byte what
// Save All writes into NAME.TXT (the dump when the file is not a program).

#include "Commands.h"
#include "ListInput.h"
#include "core/Session.h"
#include "viewer/Listing.h"

namespace tavlin::cli {

namespace {

int RunList(const Args& args, const Streams& io) {
  const Command& command = ListCommand();
  ListArgs parsed;
  int status = kExitOk;
  if (!ParseListArgs(command, args, true, io, parsed, status)) return status;
  const std::unique_ptr<Session> session = CreateSession();
  const int slot = LoadFiad(*session, command, parsed.m_fiadPath, io);
  if (slot < 0) return kExitUsage;
  session->m_listing.m_showRecords = parsed.m_showRecords;
  session->m_listing.m_textOnlyMode = true;
  if (ShowBasicListing(*session, slot) == ListingKind::kDump) {
    std::fprintf(io.m_err, "tavlin-cli list: '%s' holds no TI-BASIC program; its dump follows\n",
                 parsed.m_fiadPath.c_str());
  }
  return WriteListingOutput(command, session->m_listing.m_text, parsed.m_outPath, io);
}

}  // namespace

const Command& ListCommand() {
  static const Command command{
      "list", "list the TI-BASIC program in a FIAD file",
      "usage: tavlin-cli list FIAD [--show-records] [-o OUT.TXT]\n"
      "\n"
      "Lists the TI BASIC or Extended BASIC program in the FIAD file, lines ended\n"
      "by CR LF, exactly as Save All writes it into NAME.TXT. A file that holds no\n"
      "program is shown as its hex and character dump instead.\n"
      "\n"
      "  --show-records  put the 64-byte block numbers of each line's table entry\n"
      "                  and first token before and after its line number\n"
      "  -o OUT.TXT      write to OUT.TXT instead of standard output\n"
      "\n"
      "Exit status: 0 done, 1 the output could not be written, 2 bad usage or a\n"
      "file that is unreadable or not a FIAD.\n",
      RunList};
  return command;
}

}  // namespace tavlin::cli
