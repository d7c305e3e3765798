// tavlin-cli dump: the hex and character dump of a FIAD file, as the Listing
// window's Raw Data button shows it.

#include "Commands.h"
#include "ListInput.h"
#include "core/Session.h"
#include "viewer/Listing.h"

namespace tavlin::cli {

namespace {

int RunDump(const Args& args, const Streams& io) {
  const Command& command = DumpCommand();
  ListArgs parsed;
  int status = kExitOk;
  if (!ParseListArgs(command, args, false, io, parsed, status)) return status;
  const std::unique_ptr<Session> session = CreateSession();
  const int slot = LoadFiad(*session, command, parsed.m_fiadPath, io);
  if (slot < 0) return kExitUsage;
  ShowBasicListing(*session, slot);
  ShowRawData(*session);
  FinishListing(*session);
  return WriteListingOutput(command, session->m_listing.m_text, parsed.m_outPath, io);
}

}  // namespace

const Command& DumpCommand() {
  static const Command command{
      "dump", "show a FIAD file as hex and characters",
      "usage: tavlin-cli dump FIAD [-o OUT.TXT]\n"
      "\n"
      "Shows the FIAD file's header and data in hexadecimal and as characters, 64\n"
      "bytes a line, under the title \"Raw Data\"; lines end with CR LF. Control\n"
      "bytes and bytes without a visible Windows-1252 character show as #.\n"
      "\n"
      "  -o OUT.TXT  write to OUT.TXT instead of standard output\n"
      "\n"
      "Exit status: 0 done, 1 the output could not be written, 2 bad usage or a\n"
      "file that is unreadable or not a FIAD.\n",
      RunDump};
  return command;
}

}  // namespace tavlin::cli
