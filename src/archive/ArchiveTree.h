#pragma once
// A box of tapes: every recording under a folder archived as a bag under
// another, the folders mirrored (IN/box1/side-a.wav -> OUT/box1/side-a/), by
// several workers at once. The work can be stopped at any moment and run
// again: a bag in place that checks is skipped, a half-written one (its
// temporary name, see Archive.h) is redone. At the end a table says, for
// every recording, what became of it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "core/Outcome.h"

namespace tavlin {

struct TreeEntry {
  std::string m_recording;
  std::string m_bag;
  int64_t m_bytes = 0;  // the recording's size, the weight of its work
};

// Every file under `in` the formats registry takes for a recording, in name
// order, with its bag's place under `out`. Hidden files and folders, and
// `out` itself when it lies inside `in`, are passed over.
Outcome FindRecordings(const std::string& in, const std::string& out,
                       std::vector<TreeEntry>& entries);

enum class TreeStatus {
  Archived,  // a bag was written
  Skipped,   // a bag that checks was in place
  Failed,    // no bag: m_message says why
};

struct TreeRow {
  TreeEntry m_entry;
  TreeStatus m_status = TreeStatus::Failed;
  std::string m_message;      // why it failed, or the recording's damage
  bool m_unreadable = false;  // the recording cannot be read or used
  int m_files = 0;
  int m_verified = 0;
  int m_badRecords = 0;
};

// How far the work is: recordings done of all, and the fraction of the
// whole work (by the recordings' sizes).
struct TreeProgress {
  size_t m_done = 0;
  size_t m_total = 0;
  double m_fraction = 0;
};
using TreeProgressCallback = std::function<void(const TreeProgress&)>;

// Archives every entry with `jobs` workers; the rows in the entries' order.
// `progress` is called from the workers, one call at a time.
std::vector<TreeRow> ArchiveTree(const std::vector<TreeEntry>& entries,
                                 const ArchiveSettings& settings, int jobs,
                                 const TreeProgressCallback& progress = {});

// The summary: a CSV with a header line, and the same as an aligned table.
std::string TreeSummaryCsv(const std::vector<TreeRow>& rows);
std::string TreeSummaryText(const std::vector<TreeRow>& rows);

// What a bag in place says of its files (from its report.json): false when
// it has no readable report.
bool ReadBagSummary(const std::string& bag, TreeRow& row);

}  // namespace tavlin
