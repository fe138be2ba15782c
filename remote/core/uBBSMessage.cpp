/*
 * Keeps a message as one ordered list of text lines and reads and changes it in place. Value and
 * SetValue both find their line through FindKey, so the first line with a matching name wins. The
 * body lines are told apart from the header lines only by their "B:" prefix, so SetBodyLines and
 * GetBodyText touch only those lines and leave the header lines where they are.
 */
#include "remote/core/uBBSMessage.h"

#include <algorithm>

#include "common/IniFile.h"
#include "remote/core/BBSText.h"

namespace {

bool IsBodyLine(std::string_view line) { return line.substr(0, 2) == "B:"; }

// Index of the first line named key, or -1.
long FindKey(const std::vector<std::string>& lines, std::string_view key) {
  // A line without "=" is never a key line. Names are compared, ignoring ASCII case, with the text
  // before the first "=", so "betreff=Hallo" matches the key "Betreff".
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto eq = lines[i].find('=');
    if (eq == std::string::npos) continue;
    if (SameTextAscii(std::string_view(lines[i]).substr(0, eq), key)) return static_cast<long>(i);
  }
  return -1;
}

}  // namespace

std::string TBBSMessage::Value(std::string_view key) const {
  const long i = FindKey(Lines, key);
  if (i < 0) return {};
  const std::string& line = Lines[static_cast<size_t>(i)];
  // Only the first "=" separates name from value, so "Betreff=a=b" yields "a=b".
  return line.substr(line.find('=') + 1);
}

void TBBSMessage::SetValue(std::string_view key, std::string_view value) {
  std::string clean(value);
  // CR and LF become blanks before the emptiness test, so a value of "\r\n" turns into two blanks
  // and is stored rather than removing the key.
  std::replace_if(clean.begin(), clean.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  const long i = FindKey(Lines, key);
  if (clean.empty()) {
    if (i >= 0) Lines.erase(Lines.begin() + i);
    return;
  }
  std::string line = std::string(key) + "=" + clean;
  if (i >= 0)
    Lines[static_cast<size_t>(i)] = std::move(line);
  else
    Lines.push_back(std::move(line));
}

void SetBodyLines(TBBSMessage& msg, std::string_view text) {
  // Old body lines go first; otherwise a second call would append a second body after the first.
  std::erase_if(msg.Lines, [](const std::string& l) { return IsBodyLine(l); });
  for (auto& line : BBSSplitLines(text)) msg.Lines.push_back("B:" + line);
}

std::string GetBodyText(const TBBSMessage& msg) {
  std::string r;
  for (const auto& l : msg.Lines) {
    if (!IsBodyLine(l)) continue;
    // Appending from index 2 drops the "B:" prefix, so "B:Hallo" contributes "Hallo\n".
    r.append(l, 2);
    r += '\n';
  }
  return r;
}
