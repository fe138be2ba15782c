#include "tools/core/ReverseGeocodeAnswer.h"

#include "common/TextTrim.h"

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;

json Parse(const std::string& body) { return json::parse(body, nullptr, /*allow_exceptions=*/false); }

// The "address" object, or null: a member of another kind carries nothing
// we can read, so it counts as absent.
const json* AddressOf(const json& answer) {
  if (!answer.is_object()) return nullptr;
  auto it = answer.find("address");
  if (it == answer.end() || !it->is_object()) return nullptr;
  return &*it;
}

// The member's text; "" when absent or not a text.
std::string TextMember(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::string();
  return it->get<std::string>();
}

// At most kMaxPlaceBytes, cut before a UTF-8 continuation byte, so a
// character the cut would split goes whole.
std::string Cut(std::string text) {
  if (text.size() <= kMaxPlaceBytes) return text;
  size_t end = kMaxPlaceBytes;
  for (int i = 0; i < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++i) --end;
  text.resize(end);
  return text;
}

}  // namespace

std::string PlaceFromAnswer(const std::string& Body) {
  const json answer = Parse(Body);
  const json* address = AddressOf(answer);
  if (!address) return std::string();
  for (const char* key : {"city", "town", "village", "hamlet", "municipality", "county"})
    if (address->contains(key)) return Cut(TextMember(*address, key));
  return std::string();
}

std::string DisplayNameFromAnswer(const std::string& Body) {
  const json answer = Parse(Body);
  if (!answer.is_object()) return std::string();
  return Cut(TextMember(answer, "display_name"));
}

std::string AddressFromAnswer(const std::string& Body) {
  const json answer = Parse(Body);
  if (!answer.is_object()) return std::string();
  const json* address = AddressOf(answer);
  if (!address) return Cut(TextMember(answer, "display_name"));

  std::string town;
  for (const char* key : {"town", "city", "village"}) {
    town = TextMember(*address, key);
    if (!town.empty()) break;
  }
  std::string result = TrimBlanksAndControls(TextMember(*address, "postcode") + " " + town);
  for (const char* key : {"suburb", "county", "state", "country"}) {
    const std::string part = TextMember(*address, key);
    if (!part.empty()) result += ", " + part;
  }
  return Cut(std::move(result));
}
