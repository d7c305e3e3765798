// tavlin-manpage: writes the manual pages of tavlin-cli(1) and tavlin(1) as
// roff at build time. tavlin-cli's commands and options come from the tables
// that --help prints (the tuning limits from the core's tuning table), so the
// page and --help cannot disagree. Built, run by the build, never installed.
//
// usage: tavlin-manpage tavlin-cli|tavlin DATE OUT

#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Cli.h"
#include "TavlinVersion.h"

namespace tavlin::cli {

namespace {

// Text made safe for roff: a backslash stays a backslash, the hyphens of a
// word that starts with one (an option, a negative number) become minus signs
// so that what the reader copies can be typed, and a line that starts with a
// dot or an apostrophe is not taken for a request.
std::string Roff(std::string_view text) {
  std::string out;
  bool lineStart = true;
  bool optionWord = false;
  for (size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (c == ' ' || c == '\n') {
      optionWord = false;
    } else if (k == 0 || text[k - 1] == ' ' || text[k - 1] == '\n') {
      // The word's first letter after any opening bracket or quote.
      size_t first = k;
      while (first < text.size() &&
             std::string_view("[(\"'").find(text[first]) != std::string_view::npos) {
        ++first;
      }
      optionWord = first < text.size() && text[first] == '-';
    }
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-' && optionWord) {
      out += "\\-";
    } else {
      out += c;
    }
    lineStart = c == '\n';
  }
  return out;
}

// A line of --help text that starts with this is an example (a command, a
// shape of JSON): shown as it is, never filled or broken.
constexpr std::string_view kExampleIndent = "  ";

// The lines of a paragraph as roff: running text filled, and each run of
// example lines as one example block (.EX/.EE) without their indent.
std::string ParagraphBody(std::string_view paragraph) {
  std::string out;
  bool inExample = false;
  size_t at = 0;
  while (at <= paragraph.size()) {
    size_t end = paragraph.find('\n', at);
    if (end == std::string_view::npos) end = paragraph.size();
    std::string_view line = paragraph.substr(at, end - at);
    const bool example = line.substr(0, kExampleIndent.size()) == kExampleIndent;
    if (example != inExample) out += example ? ".EX\n" : ".EE\n";
    inExample = example;
    if (example) line.remove_prefix(kExampleIndent.size());
    out += Roff(line) + "\n";
    at = end + 1;
  }
  if (inExample) out += ".EE\n";
  return out;
}

// Paragraphs whose lines end with "\n" and are parted by an empty line, as
// .PP-separated roff paragraphs.
std::string Paragraphs(std::string_view text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\n\n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view paragraph = text.substr(at, end - at);
    while (!paragraph.empty() && paragraph.back() == '\n') paragraph.remove_suffix(1);
    if (!paragraph.empty()) out += ".PP\n" + ParagraphBody(paragraph);
    at = end + 2;
  }
  return out;
}

// "-o DIR" as bold option and italic value under a tagged paragraph.
std::string Entry(const HelpEntry& entry) {
  const size_t space = entry.m_option.find(' ');
  std::string tag = "\\fB" + Roff(entry.m_option.substr(0, space)) + "\\fR";
  if (space != std::string::npos) tag += " \\fI" + Roff(entry.m_option.substr(space + 1)) + "\\fR";
  return ".TP\n" + tag + "\n" + Roff(entry.m_text) + "\n";
}

std::string Header(std::string_view title, std::string_view date) {
  return ".TH " + std::string(title) + " 1 \"" + std::string(date) + "\" \"Tavlin " +
         kTavlinVersion + "\" \"User Commands\"\n";
}

// Where the guide is, for both pages.
constexpr std::string_view kGuide =
    ".SH FILES\n"
    ".TP\n"
    ".I share/tavlin/TavlinHelp.html\n"
    "The user guide, in the share/tavlin folder beside the bin folder that holds the\n"
    "programs (\\fI/usr/share/tavlin/TavlinHelp.html\\fR when installed from the Debian\n"
    "package). Help > Help in the window opens it.\n"
    ".TP\n"
    ".I share/tavlin/readme.txt\n"
    "What Tavlin is, and its terms of use.\n";

std::string CliPage(std::string_view date) {
  std::string page = Header("TAVLIN-CLI", date);
  page +=
      ".SH NAME\n"
      "tavlin-cli \\- convert TI-99/4A cassette recordings and FIAD files\n"
      ".SH SYNOPSIS\n"
      ".B tavlin-cli\n"
      ".I COMMAND\n"
      ".RI [ ARGS ...]\n"
      ".br\n"
      ".B tavlin-cli\n"
      ".RI [ COMMAND ]\n"
      ".B \\-\\-help\n"
      ".br\n"
      ".B tavlin-cli \\-\\-version\n"
      ".SH DESCRIPTION\n"
      "\\fBtavlin-cli\\fR does from scripts what the desktop program \\fBtavlin\\fR(1)\n"
      "does in its window, by the same rules: it turns cassette recordings of the\n"
      "TI-99/4A home computer into FIAD files (TI files as host files), writes FIAD\n"
      "files back as recordings that play into the computer, lists TI BASIC programs,\n"
      "turns BASIC program text into programs, plays them through the sound card,\n"
      "dumps any file, and lists, extracts, adds and checks the files of TI disk\n"
      "images (sector dumps and PC99 track dumps).\n"
      ".PP\n"
      "No output is replaced unless \\fB\\-\\-overwrite\\fR is given, and each file is\n"
      "written whole or not at all.\n"
      ".SH OPTIONS\n"
      ".TP\n"
      "\\fB\\-h\\fR, \\fB\\-\\-help\\fR\n"
      "Before a command: the list of commands. After one: what the command does\n"
      "and the options it takes.\n"
      ".TP\n"
      ".B \\-\\-version\n"
      "Prints \\(lqtavlin-cli " +
      std::string(kTavlinVersion) +
      "\\(rq and exits.\n"
      ".SH COMMANDS\n";
  for (const Command* command : Commands()) {
    page += ".SS \"" + Roff(command->m_name) + "\"\n";
    page += "\\fBtavlin-cli " + Roff(command->m_name) + "\\fR " + Roff(command->m_synopsis) + "\n";
    page += Paragraphs(command->m_description);
    bool tuning = false;
    for (const HelpEntry& entry : CommandOptions(*command)) {
      if (entry.m_tuning && !tuning && command->m_tuning == TuningUse::All) {
        page += ".PP\nTuning, as the Tuning dialog offers it (defaults in brackets):\n";
        tuning = true;
      }
      page += Entry(entry);
    }
    page += Paragraphs(command->m_exitStatus);
  }
  page +=
      ".SH EXIT STATUS\n"
      "0 when the work was done; 1 when it ran but did not succeed (a record that\n"
      "could not be read, no file found, an output that could not be written,\n"
      "standard output included); 2 for bad usage, a file that cannot be read or is\n"
      "not accepted, or an output that is already there. Each command above says\n"
      "which applies to it.\n";
  page += kGuide;
  page +=
      ".SH SEE ALSO\n"
      ".BR tavlin (1)\n";
  return page;
}

// The desktop program's options. It has no table of its own to print from:
// this is the one list of them. The texts are roff already; VERSION stands for
// the version.
struct GuiOption {
  std::string_view m_option;
  std::string_view m_text;
};

constexpr GuiOption kGuiOptions[] = {
    {"--help",
     "Prints the usage and exits, without opening a window (no display is\n"
     "needed)."},
    {"--version",
     "Prints \\(lqtavlin VERSION\\(rq and exits, without opening a window\n"
     "(no display is needed)."},
    {"--reset-settings",
     "Starts with every setting at its default, forgetting the settings\n"
     "stored by earlier runs."},
};

std::string GuiPage(std::string_view date) {
  std::string page = Header("TAVLIN", date);
  page +=
      ".SH NAME\n"
      "tavlin \\- convert TI-99/4A cassette recordings to FIAD files and back\n"
      ".SH SYNOPSIS\n"
      ".B tavlin\n"
      ".RB [ \\-\\-reset\\-settings ]\n"
      ".RI [ FILE ...]\n"
      ".br\n"
      ".B tavlin \\-\\-help\n"
      ".br\n"
      ".B tavlin \\-\\-version\n"
      ".SH DESCRIPTION\n"
      "\\fBtavlin\\fR is a desktop program for owners of the TI-99/4A home computer.\n"
      "It turns cassette recordings into FIAD files (TI files as host files),\n"
      "writes FIAD files back as recordings that play into\n"
      "the computer's cassette input, lists TI BASIC and Extended BASIC programs,\n"
      "dumps any file, and has a workbench for repairing hard-to-read tapes bit by\n"
      "bit against the waveform.\n"
      ".PP\n"
      "\\fBtavlin-cli\\fR(1) does the same work from scripts.\n"
      ".SH OPTIONS\n";
  for (const GuiOption& option : kGuiOptions) {
    std::string text(option.m_text);
    const size_t version = text.find("VERSION");
    if (version != std::string::npos) text.replace(version, 7, kTavlinVersion);
    page += ".TP\n.B " + Roff(option.m_option) + "\n" + text + "\n";
  }
  page +=
      ".TP\n"
      ".B \\-\\-\n"
      "Ends the options: every argument after it is a FILE.\n"
      ".TP\n"
      ".I FILE\n"
      "A recording, a FIAD file, a disk image or a BASIC program text to open, as\n"
      "File > Open opens it.\n";
  page += kGuide;
  page +=
      ".SH SEE ALSO\n"
      ".BR tavlin-cli (1)\n";
  return page;
}

}  // namespace

}  // namespace tavlin::cli

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() != 3 || (args[0] != "tavlin-cli" && args[0] != "tavlin")) {
    std::fputs("usage: tavlin-manpage tavlin-cli|tavlin DATE OUT\n", stderr);
    return 2;
  }
  const std::string page =
      args[0] == "tavlin" ? tavlin::cli::GuiPage(args[1]) : tavlin::cli::CliPage(args[1]);
  std::ofstream out{std::string(args[2]), std::ios::binary};
  out << page;
  out.close();
  if (!out) {
    std::fprintf(stderr, "tavlin-manpage: cannot write '%s'\n", std::string(args[2]).c_str());
    return 1;
  }
  return 0;
}
