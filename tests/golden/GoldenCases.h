#pragma once
// Whole runs of the program whose every output is kept as it was once made
// (tests/golden/data): conversions with every detection and recognition
// method and many tunings, damaged tapes, Debug runs, two runs in one session,
// the Monitor open, the corpus recordings, listings and dumps, and WAV
// synthesis. A change that was meant to keep behaviour must give the same
// bytes; `tavlin_golden FOLDER` writes them anew when a change is meant to.

#include <functional>
#include <string>
#include <vector>

namespace tavlin::golden {

struct GoldenCase {
  std::string m_name;  // also the name of its file in the data folder
  bool m_needsCorpus = false;
  // Every output of the case, as the text its file holds.
  std::function<std::string()> m_run;
};

std::vector<GoldenCase> GoldenCases();

}  // namespace tavlin::golden
