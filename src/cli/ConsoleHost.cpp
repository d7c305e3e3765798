#include "ConsoleHost.h"

#include <unistd.h>

#include <algorithm>

namespace tavlin::cli {

namespace {

constexpr int kBarWidth = 40;

}  // namespace

ConsoleHost::ConsoleHost(const Streams& io, bool printLog)
    : m_io(io),
      m_bar(isatty(fileno(io.m_err)) != 0),
      m_printLog(printLog),
      m_liveLog(isatty(fileno(io.m_out)) != 0) {}

void ConsoleHost::ShowLog(const std::string& log) {
  if (!m_printLog) return;
  if (log.size() < m_printed) m_printed = 0;  // the log was started again
  size_t end = log.size();
  if (end > m_printed && log[end - 1] == '\r') --end;  // its line feed is yet to come
  if (end == m_printed) return;
  ClearBar();
  // Written piece by piece without the CR of each CR LF.
  size_t from = m_printed;
  for (size_t i = m_printed; i < end; ++i) {
    if (log[i] == '\r' && i + 1 < log.size() && log[i + 1] == '\n') {
      std::fwrite(log.data() + from, 1, i - from, m_io.m_out);
      from = i + 1;
    }
  }
  std::fwrite(log.data() + from, 1, end - from, m_io.m_out);
  // On a terminal the log is read as it grows; into a file or a pipe the
  // buffer does the work, and the end of the command flushes and checks it.
  if (m_liveLog) std::fflush(m_io.m_out);
  m_printed = end;
}

// The box as lines on standard error: its first line after the title, every
// other line of it (a file it names, its advice) on a line of its own,
// indented; blank lines are left out.
void ConsoleHost::ShowMessage(const std::string& title, const std::string& text) {
  ClearBar();
  std::string shown = title + ":";
  bool first = true;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos) {
      shown += (first ? " " : "\n  ") + line.substr(first ? start : 0);
      first = false;
    }
    at = end + 1;
  }
  std::fprintf(m_io.m_err, "%s\n", shown.c_str());
}

void ConsoleHost::SetProgress(int percent) {
  DrawBar("Decoding", percent);
}

void ConsoleHost::OpenProgressWindow(const std::string& title, int maximum) {
  m_windowTitle = title;
  m_windowMaximum = maximum > 0 ? maximum : 1;
}

void ConsoleHost::SetProgressWindow(int value) {
  DrawBar(m_windowTitle, value * 100 / m_windowMaximum);
}

void ConsoleHost::ClearBar() {
  if (!m_barShown) return;
  std::fputs("\r\033[K", m_io.m_err);
  std::fflush(m_io.m_err);
  m_barShown = false;
  m_lastPercent = -1;
}

void ConsoleHost::DrawBar(const std::string& label, int percent) {
  if (!m_bar) return;
  percent = std::clamp(percent, 0, 100);
  if (m_barShown && percent == m_lastPercent) return;
  const int filled = percent * kBarWidth / 100;
  std::fprintf(m_io.m_err, "\r%-11s [%s%s] %3d%%", label.c_str(), std::string(filled, '#').c_str(),
               std::string(kBarWidth - filled, '.').c_str(), percent);
  std::fflush(m_io.m_err);
  m_barShown = true;
  m_lastPercent = percent;
}

}  // namespace tavlin::cli
