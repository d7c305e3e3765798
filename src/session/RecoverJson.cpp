#include "session/RecoverJson.h"

#include "archive/RecoverJson.h"
#include "audio/AudioFile.h"
#include "session/RecoverCaptures.h"

namespace tavlin {

namespace {

std::string_view FitWord(CaptureFit fit) {
  switch (fit) {
    case CaptureFit::Fused:
      return "fused";
    case CaptureFit::Different:
      return "different";
    case CaptureFit::Empty:
      return "empty";
  }
  return "empty";
}

// Each capture: its recording, the channel read when both were, whether it
// is Start's reading, what was found on it and whether it was fused.
Json CapturesJson(const std::vector<RecoverCapture>& captures) {
  Json list = Json::array();
  for (const RecoverCapture& capture : captures) {
    Json one = Json::object();
    PutJsonName(one, "path", capture.m_path);
    one["channel"] = capture.m_channel == kChosenChannel ? Json(nullptr)
                                                         : Json(ChannelName(capture.m_channel, 2));
    one["decoder"] = capture.m_start ? "start" : "recover";
    one["files"] = capture.m_files;
    one["records"] = capture.m_records;
    one["read"] = capture.m_okRecords;
    one["fit"] = FitWord(capture.m_verdict.m_fit);
    if (capture.m_verdict.m_fit == CaptureFit::Different && capture.m_verdict.m_conflictFile >= 0) {
      one["conflict"] = {{"file", capture.m_verdict.m_conflictFile + 1},
                         {"record", capture.m_verdict.m_conflictRecord + 1}};
    }
    list.push_back(std::move(one));
  }
  return list;
}

// What each capture gave a record: its number (1-based, as in "captures"),
// the copies the tape reached, its share of the evidence; and whether the
// record is that capture's own reading.
Json FromJson(const FusedRecord& how) {
  Json list = Json::array();
  for (const Contribution& from : how.m_from) {
    Json one = Json::object();
    one["capture"] = from.m_capture + 1;
    one["copies"] = std::string(from.m_copyA ? "A" : "") + (from.m_copyB ? "B" : "");
    one["weight"] = JsonRounded("%.3g", from.m_weight);
    one["taken"] = how.m_takenFrom == from.m_capture;
    list.push_back(std::move(one));
  }
  return list;
}

}  // namespace

std::string RecoverReportJson(std::span<const RecoverReportEntry> inputs) {
  Json list = Json::array();
  for (const RecoverReportEntry& input : inputs) {
    Json entry = Json::object();
    PutJsonName(entry, "path", input.m_path);
    if (!input.m_error.empty()) {
      PutJsonName(entry, "error", input.m_error);
      list.push_back(std::move(entry));
      continue;
    }
    const RecoverResult& result = input.m_result;
    if (result.m_paths.size() > 1) {
      Json paths = Json::array();
      for (const std::string& path : result.m_paths) {
        Json one = Json::object();
        PutJsonName(one, "path", path);
        paths.push_back(std::move(one));
      }
      entry["merged"] = std::move(paths);
    }
    if (!result.m_captures.empty()) entry["captures"] = CapturesJson(result.m_captures);
    Json files = Json::array();
    const std::vector<RecoveredFile>& found = input.m_result.m_tape.m_files;
    const int cut = CutShortFileOf(input.m_result).m_file;
    for (size_t f = 0; f < found.size(); ++f) {
      Json file = Json::object();
      PutJsonName(file, "name", input.m_result.m_names[f]);
      PutJsonName(file, "fiad", input.m_fiads[f]);
      // False for the file the recording ends inside.
      file["complete"] = static_cast<int>(f) != cut;
      Json records = Json::array();
      for (size_t r = 0; r < found[f].m_records.size(); ++r) {
        Json line = RecordJson(static_cast<int>(r + 1), found[f].m_records[r]);
        if (f < result.m_how.size() && r < result.m_how[f].size()) {
          line["from"] = FromJson(result.m_how[f][r]);
        }
        records.push_back(std::move(line));
      }
      file["records"] = std::move(records);
      files.push_back(std::move(file));
    }
    entry["files"] = std::move(files);
    // What the audio layer found wrong with the recording, or null.
    const std::string& damage = input.m_result.m_damage;
    entry["damage"] = damage.empty() ? Json(nullptr) : Json(damage);
    list.push_back(std::move(entry));
  }
  Json report = Json::object();
  report["inputs"] = std::move(list);
  return JsonText(report);
}

}  // namespace tavlin
