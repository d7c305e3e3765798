// The leader search on edge times: what counts as a leader's run of edges.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "recover/Leader.h"

namespace tavlin::test {
namespace {

constexpr double kCell = 32;  // samples per cell

// Edges whose intervals repeat `pattern` (in cells) for `intervals` intervals.
std::vector<double> Edges(const std::vector<double>& pattern, int intervals) {
  std::vector<double> edges = {1000};
  for (int k = 0; k < intervals; ++k) {
    edges.push_back(edges.back() + pattern[static_cast<size_t>(k) % pattern.size()] * kCell);
  }
  return edges;
}

std::optional<LeaderRun> Search(const std::vector<double>& edges) {
  LeaderRunFinder finder(kCell);
  std::optional<LeaderRun> run;
  for (const double edge : edges) {
    if (!run) run = finder.Push(edge);
  }
  if (!run) run = finder.Finish();
  return run;
}

TEST(LeaderRunFinder, AnOffsetBelowTheBandKeepsALeaderWhileDataAndIrregularEdgesAreNone) {
  struct Case {
    const char* m_what;
    std::vector<double> m_pattern;
    bool m_leader;
  };
  const Case cases[] = {
      {"a clean leader", {1.0}, true},
      {"a leader 10 % slow", {1.1}, true},
      // Hum moves rising crossings one way and falling ones the other: the
      // intervals turn long and short in turn, two in a row keep the period.
      {"a leader under an offset: 1.4 and 0.6 cells in turn", {1.4, 0.6}, true},
      {"the same at 10 % slow", {1.43, 0.77}, true},
      // Data: ones turn over in mid-cell.
      {"ones", {0.5}, false},
      {"ones and zeros in turn", {1.0, 0.5, 0.5}, false},
      // Long and short intervals that do not pair up into periods.
      {"1.4 and 1.4 and 0.6 cells", {1.4, 1.4, 0.6}, false},
      {"1.4 cells each", {1.4}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_what);
    const std::optional<LeaderRun> run = Search(Edges(c.m_pattern, 3 * kLeaderMinIntervals));
    EXPECT_EQ(run.has_value(), c.m_leader);
    if (run && c.m_leader) {
      EXPECT_GE(run->m_intervals, 3 * kLeaderMinIntervals - 1);
    }
  }
}

}  // namespace
}  // namespace tavlin::test
