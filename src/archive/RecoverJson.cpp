#include "archive/RecoverJson.h"

#include <cstdio>
#include <cstdlib>

namespace tavlin {

void PutJsonName(Json& object, const std::string& key, const std::string& name) {
  object[key] = name;
  // Dropping bad bytes and replacing them give the same text only when there are none.
  const Json text(name);
  if (text.dump(-1, ' ', false, Json::error_handler_t::ignore) !=
      text.dump(-1, ' ', false, Json::error_handler_t::replace)) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : name) {
      hex += kDigits[static_cast<unsigned char>(c) >> 4];
      hex += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    object[key + "_hex"] = hex;
  }
}

double JsonRounded(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return std::strtod(text, nullptr);
}

std::string_view JsonStatus(RecordStatus status) {
  switch (status) {
    case RecordStatus::CopyA:
      return "ok";
    case RecordStatus::CopyB:
      return "copy-b";
    case RecordStatus::Combined:
      return "combined";
    case RecordStatus::Repaired:
      return "repaired";
    case RecordStatus::Bad:
      return "bad";
  }
  return "bad";
}

Json RecordJson(int number, const RecoveredRecord& record) {
  Json line = Json::object();
  line["record"] = number;
  line["status"] = JsonStatus(record.m_status);
  line["repaired_bits"] = record.m_repairedBits;
  line["p_wrong"] = JsonRounded("%.3g", record.m_pWrong);
  // A record never found on the tape has no place on it.
  line["seconds"] =
      record.m_seconds >= 0 ? Json(JsonRounded("%.2f", record.m_seconds)) : Json(nullptr);
  return line;
}

std::string JsonText(const Json& json) {
  return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace tavlin
