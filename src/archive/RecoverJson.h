#pragma once
// The words and shapes the JSON reports give what Recover found: the one home
// of a record's entry, used by `recover --report` and by a bag's report.json.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "recover/RecoverTypes.h"

namespace tavlin {

using Json = nlohmann::ordered_json;  // the keys in the order the reports document

// Puts a name from the file system, which need not be UTF-8, under `key`:
// the string shows each byte that is not as U+FFFD, and such a name's bytes
// are kept beside it in hexadecimal (key + "_hex"), so a script can still
// find the file.
void PutJsonName(Json& object, const std::string& key, const std::string& name);

// A number rounded as `format` prints it ("%.3g", "%.2f").
double JsonRounded(const char* format, double value);

// The reports' word for how a record was read: ok, copy-b, combined,
// repaired or bad.
std::string_view JsonStatus(RecordStatus status);

// A record's entry: {"record":N,"status":...,"repaired_bits":...,
// "p_wrong":...,"seconds":... or null when the recording never reached it}.
Json RecordJson(int number, const RecoveredRecord& record);

// The JSON text as the reports write it: compact, bad bytes replaced, one line.
std::string JsonText(const Json& json);

}  // namespace tavlin
