/*
 * Converts between files, line lists and edit-field text. Files are read whole and split, or
 * written atomically with an LF after each line. LinesOf and JoinLines convert in both directions
 * at LF only. EditorTextOf also makes each line valid UTF-8 before joining.
 */
#include "terminal/core/dialogs/TextFileLines.h"

#include "common/AtomicFile.h"
#include "terminal/core/window/TerminalText.h"

#include <cerrno>
#include <cstring>

bool ReadTextLines(const std::string& path, std::vector<std::string>& lines, std::string* error) {
  std::string contents;
  // errno is cleared first so a failed read that sets no errno reports "nicht lesbar" rather than
  // an old error.
  errno = 0;
  if (!ReadWholeFile(path, contents)) {
    if (error) *error = errno ? std::strerror(errno) : "nicht lesbar";
    return false;
  }
  lines = SplitLines(contents);
  return true;
}

bool WriteTextLines(const std::string& path, const std::vector<std::string>& lines, std::string* error) {
  std::string contents;
  // Every line, the last included, gets an LF; no CR is ever written.
  for (const auto& l : lines) contents += l + "\n";
  return WriteOwnFileAtomic(path, contents, 0644, error);
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  // Without this an empty text would yield one empty line instead of none.
  if (text.empty()) return lines;
  size_t start = 0;
  for (;;) {
    const size_t lf = text.find('\n', start);
    if (lf == std::string::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    // For "a\nb\n" this gives "a" and "b"; the next search finds no LF and adds "" as a third
    // line.
    lines.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += '\n';
    text += lines[i];
  }
  return text;
}

std::string EditorTextOf(const std::vector<std::string>& lines) {
  std::vector<std::string> shown;
  shown.reserve(lines.size());
  // Each line is converted on its own, so the LFs JoinLines adds are never part of the conversion.
  for (const auto& l : lines) shown.push_back(EnsureUtf8(l));
  return JoinLines(shown);
}
