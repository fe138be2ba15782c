#pragma once
// A message in memory: an ordered list of lines, "ID=<number>" first, then
// the header lines "key=value", then the body lines, each "B:" + the line.
// Keys match without regard to case on the text before the first "=";
// setting a key to an empty value removes it, so no empty value is kept.
#include <string>
#include <string_view>
#include <vector>

class TBBSMessage {
public:
  std::vector<std::string> Lines;

  // The text after the first "=" of the first line whose name is key.
  std::string Value(std::string_view key) const;
  // Replaces the key's line in place, appends it when missing, removes it
  // when value is empty. CR and LF in value become blanks: a value typed by
  // a station must not plant header lines or the separator of the file.
  void SetValue(std::string_view key, std::string_view value);

  void Clear() { Lines.clear(); }
};

// Replaces the body lines by the lines of text; an empty text leaves none.
void SetBodyLines(TBBSMessage& msg, std::string_view text);
// The body lines joined as text (each line ended by LF); "" without body.
std::string GetBodyText(const TBBSMessage& msg);
