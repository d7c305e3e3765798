#pragma once
// The one way the core reports a failure to its callers: success, or a message
// that says what happened (the GUI shows it in a box, the CLI prints it).

#include <string>
#include <utility>

namespace tavlin {

class Outcome {
 public:
  static Outcome Ok() { return Outcome(); }
  static Outcome Fail(std::string message) {
    Outcome o;
    o.m_ok = false;
    o.m_message = std::move(message);
    return o;
  }

  bool IsOk() const { return m_ok; }
  explicit operator bool() const { return m_ok; }
  const std::string& Message() const { return m_message; }

 private:
  bool m_ok = true;
  std::string m_message;
};

}  // namespace tavlin
