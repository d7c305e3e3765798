#include "archive/ArchiveTree.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "archive/Bag.h"
#include "archive/RecoverJson.h"
#include "formats/Format.h"
#include "formats/Formats.h"

namespace tavlin {

namespace fs = std::filesystem;

namespace {

bool IsRecording(const std::string& path) {
  FileProbe probe;
  if (!probe.Open(path)) return false;
  const Recognition recognition = Recognise(probe);
  const Verdict* best = recognition.Best();
  return best != nullptr && best->m_format->m_content == FormatContent::Recording;
}

std::string StatusWord(TreeStatus status) {
  switch (status) {
    case TreeStatus::Archived:
      return "archived";
    case TreeStatus::Skipped:
      return "skipped";
    case TreeStatus::Failed:
      return "failed";
  }
  return "failed";
}

// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

TreeRow ArchiveOne(const TreeEntry& entry, const ArchiveSettings& settings,
                   const RecoverProgress& progress) {
  TreeRow row;
  row.m_entry = entry;
  std::error_code error;
  if (fs::exists(fs::symlink_status(entry.m_bag, error)) && !settings.m_replace) {
    const BagCheck check = CheckBag(entry.m_bag);
    if (check.Valid() && ReadBagSummary(entry.m_bag, row)) {
      row.m_status = TreeStatus::Skipped;
      return row;
    }
    row.m_message = "'" + entry.m_bag + "' is there already and does not check; " +
                    (check.m_readable ? std::to_string(check.m_changes.size()) + " changes"
                                      : check.m_readable.Message());
    return row;
  }
  fs::create_directories(fs::path(entry.m_bag).parent_path(), error);
  const ArchiveResult result = ArchiveRecording(entry.m_recording, entry.m_bag, settings, progress);
  if (!result.m_outcome) {
    row.m_message = result.m_outcome.Message();
    row.m_unreadable = result.m_unreadable;
    return row;
  }
  row.m_status = TreeStatus::Archived;
  row.m_message = result.m_damage;
  row.m_files = static_cast<int>(result.m_files.size());
  row.m_verified = result.VerifiedFiles();
  row.m_badRecords = result.BadRecords();
  return row;
}

}  // namespace

Outcome FindRecordings(const std::string& in, const std::string& out,
                       std::vector<TreeEntry>& entries) {
  std::error_code error;
  if (!fs::is_directory(in, error)) return Outcome::Fail("'" + in + "' is not a folder");
  const fs::path outside = fs::weakly_canonical(out, error);
  std::vector<fs::path> found;
  for (auto it = fs::recursive_directory_iterator(in, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code same;
    if (name.starts_with(".") ||
        (it->is_directory(same) && fs::weakly_canonical(it->path(), same) == outside)) {
      if (it->is_directory(same)) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(same) && IsRecording(it->path().string())) found.push_back(it->path());
  }
  if (error) return Outcome::Fail("'" + in + "' cannot be read through: " + error.message());
  std::sort(found.begin(), found.end());
  for (const fs::path& path : found) {
    const fs::path relative = fs::relative(path, in, error);
    const fs::path bag = fs::path(out) / relative.parent_path() / BagName(path.string());
    entries.push_back(
        {path.string(), bag.string(), static_cast<int64_t>(fs::file_size(path, error))});
  }
  // Two recordings of one name in one folder (side-a.wav, side-a.flac) would share a bag.
  for (size_t i = 1; i < entries.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (entries[i].m_bag == entries[j].m_bag) {
        return Outcome::Fail("'" + entries[j].m_recording + "' and '" + entries[i].m_recording +
                             "' would both be archived as '" + entries[i].m_bag + "'; rename one");
      }
    }
  }
  return Outcome::Ok();
}

std::vector<TreeRow> ArchiveTree(const std::vector<TreeEntry>& entries,
                                 const ArchiveSettings& settings, int jobs,
                                 const TreeProgressCallback& progress) {
  std::vector<TreeRow> rows(entries.size());
  std::atomic<size_t> next{0};
  std::mutex lock;
  double totalWeight = 0;
  for (const TreeEntry& entry : entries) totalWeight += static_cast<double>(entry.m_bytes) + 1;
  double doneWeight = 0;
  size_t done = 0;
  std::vector<double> running(static_cast<size_t>(std::max(jobs, 1)), 0.0);
  const auto report = [&] {
    if (!progress) return;
    double fraction = doneWeight;
    for (const double part : running) fraction += part;
    progress({done, entries.size(), totalWeight > 0 ? fraction / totalWeight : 1.0});
  };
  const auto work = [&](size_t worker) {
    for (size_t i; (i = next.fetch_add(1)) < entries.size();) {
      const double weight = static_cast<double>(entries[i].m_bytes) + 1;
      rows[i] = ArchiveOne(entries[i], settings, [&](double fraction) {
        const std::lock_guard<std::mutex> held(lock);
        running[worker] = weight * std::clamp(fraction, 0.0, 1.0);
        report();
        return true;
      });
      const std::lock_guard<std::mutex> held(lock);
      running[worker] = 0;
      doneWeight += weight;
      ++done;
      report();
    }
  };
  std::vector<std::thread> workers;
  for (size_t w = 1; w < running.size(); ++w) workers.emplace_back(work, w);
  work(0);
  for (std::thread& worker : workers) worker.join();
  return rows;
}

bool ReadBagSummary(const std::string& bag, TreeRow& row) {
  std::ifstream in(fs::path(bag) / kBagPayload / kReportFile, std::ios::binary);
  if (!in) return false;
  const Json report = Json::parse(in, nullptr, false);
  if (report.is_discarded() || !report.contains("files") || !report["files"].is_array()) {
    return false;
  }
  row.m_files = static_cast<int>(report["files"].size());
  row.m_verified = 0;
  row.m_badRecords = 0;
  for (const Json& file : report["files"]) {
    row.m_verified += file.value("verdict", "") == "verified";
    if (file.contains("bad_records") && file["bad_records"].is_array()) {
      row.m_badRecords += static_cast<int>(file["bad_records"].size());
    }
  }
  if (report.contains("damage") && report["damage"].is_string()) {
    row.m_message = report["damage"].get<std::string>();
  }
  return true;
}

std::string TreeSummaryCsv(const std::vector<TreeRow>& rows) {
  std::string csv = "recording,bag,status,files,verified,bad,records_bad,note\n";
  for (const TreeRow& row : rows) {
    csv += CsvField(row.m_entry.m_recording) + "," + CsvField(row.m_entry.m_bag) + "," +
           StatusWord(row.m_status) + "," + std::to_string(row.m_files) + "," +
           std::to_string(row.m_verified) + "," + std::to_string(row.m_files - row.m_verified) +
           "," + std::to_string(row.m_badRecords) + "," + CsvField(row.m_message) + "\n";
  }
  return csv;
}

std::string TreeSummaryText(const std::vector<TreeRow>& rows) {
  std::vector<std::array<std::string, 7>> table = {
      {"recording", "status", "files", "verified", "bad", "records bad", "note"}};
  int verified = 0;
  int files = 0;
  int badRecords = 0;
  int failed = 0;
  for (const TreeRow& row : rows) {
    table.push_back({row.m_entry.m_recording, StatusWord(row.m_status), std::to_string(row.m_files),
                     std::to_string(row.m_verified), std::to_string(row.m_files - row.m_verified),
                     std::to_string(row.m_badRecords), row.m_message});
    verified += row.m_verified;
    files += row.m_files;
    badRecords += row.m_badRecords;
    failed += row.m_status == TreeStatus::Failed;
  }
  std::array<size_t, 7> widths{};
  for (const auto& line : table) {
    for (size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], line[c].size());
  }
  std::string text;
  for (const auto& line : table) {
    std::string out;
    for (size_t c = 0; c < line.size(); ++c) {
      std::string cell = line[c];
      // Numbers to the right, words to the left; the last column as it is.
      const bool number = c >= 2 && c <= 5;
      if (c + 1 < line.size()) {
        const std::string pad(widths[c] - cell.size(), ' ');
        cell = number ? pad + cell : cell + pad;
      }
      out += (c == 0 ? "" : "  ") + cell;
    }
    out.erase(out.find_last_not_of(' ') + 1);
    text += out + "\n";
  }
  text += std::to_string(rows.size()) + " recordings, " + std::to_string(failed) + " failed; " +
          std::to_string(files) + " files, " + std::to_string(verified) + " verified, " +
          std::to_string(files - verified) + " bad, " + std::to_string(badRecords) +
          " records bad\n";
  return text;
}

}  // namespace tavlin
