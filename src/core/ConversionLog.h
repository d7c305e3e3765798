#pragma once
// The conversion log: one text, lines ended by CR LF, in which the run, the
// tape layer and the FIAD list say what they do. Appending does not show it;
// Show hands it to the host's log box at the moments each step says, so the
// box and the text are the same after every show.

#include <cstdint>
#include <string>
#include <string_view>

namespace tavlin {

class Host;

inline constexpr std::string_view kReadyLog = "** READY **\r\n";

// A file's name as the log shows it: a control byte in it (a line feed, an
// ESC) shows as "?", so the name stays on its line and cannot act on a
// terminal that shows the log.
std::string LogName(std::string_view name);

class ConversionLog {
 public:
  ConversionLog() { m_text.reserve(1 << 16); }

  void Append(std::string_view text) { m_text.append(text); }
  // A number in decimal, without leading zeros or blanks.
  void AppendNumber(int64_t number) { m_text.append(std::to_string(number)); }
  void AppendName(std::string_view name) { m_text.append(LogName(name)); }
  void Show(Host& host) const;
  // Open and the Clear button: the log becomes "** READY **" and is shown.
  void Reset(Host& host);
  void Clear() { m_text.clear(); }

  const std::string& Text() const { return m_text; }

 private:
  std::string m_text;
};

}  // namespace tavlin
