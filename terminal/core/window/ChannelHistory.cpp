#include "terminal/core/window/ChannelHistory.h"

#include "common/AtomicFile.h"
#include "terminal/core/window/TerminalText.h"

#include <charconv>
#include <cerrno>
#include <filesystem>
#include <unistd.h>
#include <nlohmann/json.hpp>
#include <stdexcept>

using ordered_json = nlohmann::ordered_json;

std::string ColorToHex(TColor color) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s(6, '0');
  uint32_t v = color & 0xFFFFFFu;
  for (int i = 5; i >= 0; --i) {
    s[static_cast<size_t>(i)] = kDigits[v & 0xF];
    v >>= 4;
  }
  return s;
}

TColor HexToColor(const std::string& text) {
  if (text.size() != 6) return kNoColor;
  uint32_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
  if (ec != std::errc() || end != text.data() + text.size()) return kNoColor;
  return v;
}

std::string TChannelHistory::BuildChannelJson() const {
  ordered_json root = ordered_json::array();
  for (int32_t c = 0; c < State.ChannelCount; ++c) {
    const auto& buf = State.Channel(c).ChannelBuffers;
    const auto& hl = State.Channel(c).ChannelHighlighters;
    ordered_json channel = ordered_json::array();
    for (size_t i = 0; i < buf.size(); ++i) {
      const TColor bg = hl.GetLineBackground(static_cast<int32_t>(i));
      const TColor fg = hl.GetLineForeground(static_cast<int32_t>(i));
      ordered_json line = ordered_json::object();
      line["text"] = ToJsonSafeUtf8(buf[i]);
      line["bg"] = bg == kNoColor ? std::string("c0c0c0") : ColorToHex(bg);
      line["fg"] = fg == kNoColor ? std::string("ffffff") : ColorToHex(fg);
      channel.push_back(std::move(line));
    }
    root.push_back(std::move(channel));
  }
  return root.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

bool TChannelHistory::SaveChannelContents(const std::string& fileName, std::string* error) const {
  return WriteOwnFileAtomic(fileName, BuildChannelJson(), 0644, error);
}

namespace {

std::string ElementText(const ordered_json& v) {
  if (v.is_string()) return v.get<std::string>();
  return v.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace

namespace {

// The file holds three levels (channels, lines, line object). Deeper
// nesting is damage: turning such an element back into text recurses once
// per level, and a few ten thousand levels overflow the stack at start.
constexpr int kMaxNesting = 64;

struct TTooDeep {};

}  // namespace

void TChannelHistory::ParseChannelJson(const std::string& text) {
  ordered_json root;
  const ordered_json::parser_callback_t limitDepth = [](int depth, ordered_json::parse_event_t event,
                                                        ordered_json&) {
    if (depth >= kMaxNesting &&
        (event == ordered_json::parse_event_t::array_start || event == ordered_json::parse_event_t::object_start)) {
      throw TTooDeep{};
    }
    return true;
  };
  try {
    root = ordered_json::parse(text, limitDepth);
  } catch (const TTooDeep&) {
    throw std::runtime_error("Die Datei ist zu tief verschachtelt");
  } catch (const std::exception&) {
    throw std::runtime_error("Die Datei ist kein gültiges JSON");
  }
  if (!root.is_array()) throw std::runtime_error("Die Datei enthält keine Kanalliste");
  for (size_t i = 0; i < root.size() && i < static_cast<size_t>(State.ChannelCount); ++i) {
    const ordered_json& channel = root[i];
    if (!channel.is_array()) {
      throw std::runtime_error("Kanal " + std::to_string(i + 1) + " ist keine Zeilenliste");
    }
    TChannelRecord& record = State.Channel(static_cast<int32_t>(i));
    auto& buf = record.ChannelBuffers;
    auto& hl = record.ChannelHighlighters;
    buf.clear();
    for (const auto& item : channel) {
      std::string lineText;
      TColor bg = ThemeColors.ColorChannelBack;
      TColor fg = 0xFFFFFF;
      if (item.is_object()) {
        if (auto it = item.find("text"); it != item.end() && it->is_string()) lineText = it->get<std::string>();
        if (auto it = item.find("bg"); it != item.end()) {
          bg = HexToColor(it->is_string() ? it->get<std::string>() : std::string("000000"));
        }
        if (auto it = item.find("fg"); it != item.end()) {
          fg = HexToColor(it->is_string() ? it->get<std::string>() : std::string("ffffff"));
        }
      } else {
        lineText = ElementText(item);
      }
      hl.SetLineColors(static_cast<int32_t>(buf.size()), bg, fg);
      buf.push_back(std::move(lineText));
    }
  }
}

std::string KeepAsBad(const std::string& fileName) {
  // A history kept elsewhere through a link is kept beside the file it is;
  // the link stays, and the next save writes through it again.
  std::string file;
  if (!ResolveOwnFileLink(fileName, file)) return {};
  // link() never replaces a file: an earlier broken history stays beside
  // this one under the next free number.
  for (int n = 1; n <= 1000; ++n) {
    const std::string bad = file + ".bad" + (n == 1 ? std::string() : "." + std::to_string(n));
    if (::link(file.c_str(), bad.c_str()) == 0) {
      ::unlink(file.c_str());
      return bad;
    }
    if (errno != EEXIST) break;
  }
  return {};
}

TChannelHistory::TLoadResult TChannelHistory::LoadChannelContents(const std::string& fileName,
                                                                  std::string* error) {
  std::error_code ec;
  if (!std::filesystem::exists(fileName, ec)) return TLoadResult::Missing;
  std::string text;
  TLoadResult result = TLoadResult::Loaded;
  try {
    if (!ReadWholeFile(fileName, text)) throw std::runtime_error("Die Datei kann nicht gelesen werden");
    ParseChannelJson(text);
  } catch (const std::exception& e) {
    result = TLoadResult::Failed;
    std::string why = e.what();
    const std::string kept = KeepAsBad(fileName);
    if (!kept.empty()) why += "; sie bleibt als " + std::filesystem::path(kept).filename().string() + " erhalten";
    if (error) *error = why;
  }
  if (State.ValidChannel(State.CurrentChannel)) State.ChannelPaneSync.Reset();
  return result;
}
