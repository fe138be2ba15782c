#include "terminal/core/window/ChannelHistory.h"

#include "common/AtomicFile.h"
#include "terminal/core/window/ChannelOutput.h"
#include "terminal/core/window/TerminalText.h"

#include <charconv>
#include <cstdio>
#include <deque>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <vector>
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

namespace {

ordered_json LineObject(const std::string& text, TColor bg, TColor fg) {
  ordered_json line = ordered_json::object();
  line["text"] = ToJsonSafeUtf8(text);
  line["bg"] = bg == kNoColor ? std::string("c0c0c0") : ColorToHex(bg);
  line["fg"] = fg == kNoColor ? std::string("ffffff") : ColorToHex(fg);
  return line;
}

// root: the shown channels; the unshown ones follow as they were read.
std::string FileText(ordered_json& root, const std::vector<std::vector<std::string>>& unshown) {
  for (const auto& lines : unshown) {
    ordered_json channel = ordered_json::array();
    for (const auto& line : lines) channel.push_back(ordered_json::parse(line));
    root.push_back(std::move(channel));
  }
  return root.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

// to := from unless they are equal already (a string keeps its storage);
// whether it changed.
template <class T>
bool Assign(T& to, const T& from) {
  if (to == from) return false;
  to = from;
  return true;
}

}  // namespace

std::string TChannelHistory::BuildChannelJson() const {
  ordered_json root = ordered_json::array();
  for (int32_t c = 0; c < State.ChannelCount; ++c) {
    const auto& buf = State.Channel(c).ChannelBuffers;
    const auto& hl = State.Channel(c).ChannelHighlighters;
    ordered_json channel = ordered_json::array();
    for (size_t i = 0; i < buf.size(); ++i) {
      const auto at = static_cast<int32_t>(i);
      channel.push_back(LineObject(buf[i], hl.GetLineBackground(at), hl.GetLineForeground(at)));
    }
    root.push_back(std::move(channel));
  }
  return FileText(root, Unshown);
}

std::string BuildChannelJson(const THistorySnapshot& snapshot) {
  ordered_json root = ordered_json::array();
  for (const auto& ch : snapshot.Channels) {
    ordered_json channel = ordered_json::array();
    for (size_t i = 0; i < ch.Lines.size(); ++i) channel.push_back(LineObject(ch.Lines[i], ch.Back[i], ch.Fore[i]));
    root.push_back(std::move(channel));
  }
  return FileText(root, snapshot.Unshown);
}

bool TChannelHistory::UpdateSnapshot(THistorySnapshot& snapshot) const {
  const auto count = static_cast<size_t>(State.ChannelCount);
  bool changed = snapshot.Channels.size() != count;
  snapshot.Channels.resize(count);
  for (size_t c = 0; c < count; ++c) {
    const TChannelRecord& record = State.Channel(static_cast<int32_t>(c));
    const auto& buf = record.ChannelBuffers;
    const auto& hl = record.ChannelHighlighters;
    THistorySnapshot::TChannel& to = snapshot.Channels[c];
    if (to.Lines.size() != buf.size()) {
      changed = true;
      to.Lines.resize(buf.size());
      to.Back.resize(buf.size());
      to.Fore.resize(buf.size());
    }
    for (size_t i = 0; i < buf.size(); ++i) {
      const auto at = static_cast<int32_t>(i);
      changed |= Assign(to.Lines[i], buf[i]);
      changed |= Assign(to.Back[i], hl.GetLineBackground(at));
      changed |= Assign(to.Fore[i], hl.GetLineForeground(at));
    }
  }
  changed |= Assign(snapshot.Unshown, Unshown);
  return changed;
}

bool TChannelHistory::SaveChannelContents(const std::string& fileName, std::string* error) const {
  return WriteOwnFileAtomic(fileName, BuildChannelJson(), 0644, error);
}

namespace {

std::string ElementText(const ordered_json& v) {
  if (v.is_string()) return v.get<std::string>();
  return v.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// The file holds three levels (channels, lines, line object). Deeper
// nesting is damage: turning such an element back into text recurses once
// per level, and a few ten thousand levels overflow the stack at start.
constexpr int kMaxNesting = 64;

// What a number adds to a line's text: its digits, or the most a floating
// value is written with.
template <typename Int>
size_t DigitsOf(Int v) {
  size_t n = v < 0 ? 2 : 1;
  while (v / 10 != 0) {
    v /= 10;
    ++n;
  }
  return n;
}
constexpr size_t kFloatTextBytes = 24;

// How far the file's reading may go before the parser has handed the
// reader its next value: the end of the line element begun at the mark.
struct TInputBound {
  uint64_t Read = 0;
  uint64_t Limit = UINT64_MAX;
  size_t Channel = 0;
};

[[noreturn]] void LineTooLong(size_t channel) {
  throw std::runtime_error("Kanal " + std::to_string(channel + 1) + " enth\xC3\xA4lt eine zu lange Zeile");
}

struct TLoadedLine {
  std::string Text;
  TColor Back = 0, Fore = 0;
};

TLoadedLine LineOf(ordered_json&& item) {
  TLoadedLine line{{}, ThemeColors.ColorChannelBack, 0xFFFFFF};
  if (item.is_object()) {
    if (auto it = item.find("text"); it != item.end() && it->is_string()) line.Text = std::move(it->get_ref<std::string&>());
    if (auto it = item.find("bg"); it != item.end()) {
      line.Back = HexToColor(it->is_string() ? it->get<std::string>() : std::string("000000"));
    }
    if (auto it = item.find("fg"); it != item.end()) {
      line.Fore = HexToColor(it->is_string() ? it->get<std::string>() : std::string("ffffff"));
    }
  } else {
    line.Text = ElementText(item);
  }
  return line;
}

// Walks the file as it is read: the root array, one array per channel, and
// each line element built on its own and measured while it is, so only the
// lines a channel keeps are ever held. A channel is put into its buffer
// (or, beyond ChannelCount, kept aside) when its array ends.
class THistoryReader : public nlohmann::json_sax<ordered_json> {
public:
  THistoryReader(TVantrelleState& state, std::vector<std::vector<std::string>>& unshown, TInputBound* bound)
      : State(state), Unshown(unshown), Bound(bound) {}

  bool null() override { return Grow(4) && Value(nullptr); }
  bool boolean(bool v) override { return Grow(v ? 4 : 5) && Value(v); }
  bool number_integer(number_integer_t v) override { return Grow(DigitsOf(v)) && Value(v); }
  bool number_unsigned(number_unsigned_t v) override { return Grow(DigitsOf(v)) && Value(v); }
  bool number_float(number_float_t v, const string_t&) override { return Grow(kFloatTextBytes) && Value(v); }
  bool string(string_t& v) override {
    if (Depth >= 2 && v.size() > TChannelHistory::kMaxLineBytes) LineTooLong(Channel);
    return Grow(v.size() + 2) && Value(std::move(v));
  }
  bool binary(binary_t&) override { return Value(nullptr); }
  bool key(string_t& k) override {
    if (Depth >= 2 && k.size() > TChannelHistory::kMaxLineBytes) LineTooLong(Channel);
    Grow(k.size() + 3);
    if (InLine()) Key = std::move(k);
    return true;
  }
  bool start_object(std::size_t) override { return Grow(2) && Open(ordered_json::object()); }
  bool start_array(std::size_t) override { return Grow(2) && Open(ordered_json::array()); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    throw std::runtime_error("Die Datei ist kein gültiges JSON");
  }
  void Finish() const {
    if (!RootSeen) throw std::runtime_error("Die Datei enthält keine Kanalliste");
  }

private:
  // Levels: 0 outside, 1 in the root, 2 in a channel, 3+ in a line element.
  bool InLine() const { return Depth >= 3; }
  bool Shown() const { return Channel < static_cast<size_t>(State.ChannelCount); }
  // Elements beyond the most channels a window has are no history of ours:
  // read (and bounded) like the others, then dropped.
  bool Kept() const { return Channel < static_cast<size_t>(kMostChannels); }

  [[noreturn]] void Damage(const std::string& what) const {
    throw std::runtime_error("Kanal " + std::to_string(Channel + 1) + what);
  }

  // n more bytes of the line element being read.
  bool Grow(size_t n) {
    if (Depth < 2) return true;
    LineBytes += n + 1;  // and what separates it from the next
    if (LineBytes > TChannelHistory::kMaxLineElementBytes) LineTooLong(Channel);
    return true;
  }

  // The next line element of the channel begins after this.
  void MarkLine() {
    LineBytes = 0;
    if (!Bound) return;
    Bound->Channel = Channel;
    Bound->Limit = Bound->Read + TChannelHistory::kMaxLineInputBytes;
  }
  void Unmark() {
    if (Bound) Bound->Limit = UINT64_MAX;
  }

  bool Open(ordered_json&& empty) {
    if (Depth + 1 >= kMaxNesting) throw std::runtime_error("Die Datei ist zu tief verschachtelt");
    if (Depth == 0) {
      if (!empty.is_array()) throw std::runtime_error("Die Datei enthält keine Kanalliste");
      RootSeen = true;
    } else if (Depth == 1) {
      if (!empty.is_array()) Damage(" ist keine Zeilenliste");
      Lines.clear();
      KeptLines.clear();
    } else {
      Put(std::move(empty), true);
    }
    ++Depth;
    if (Depth <= 2) MarkLine();
    return true;
  }

  bool Close() {
    --Depth;
    if (Depth == 1) {
      Commit();
      ++Channel;
      MarkLine();  // up to the next channel's start
    } else if (Depth == 0) {
      Unmark();
    } else if (Depth >= 2) {
      Built.pop_back();
      if (Depth == 2) TakeLine();
    }
    return true;
  }

  bool Value(ordered_json&& v) {
    if (Depth == 0) throw std::runtime_error("Die Datei enthält keine Kanalliste");
    if (Depth == 1) Damage(" ist keine Zeilenliste");
    if (Depth == 2) {
      Element = std::move(v);
      TakeLine();
      return true;
    }
    Put(std::move(v), false);
    return true;
  }

  // v into the element being built; containers are entered.
  void Put(ordered_json&& v, bool container) {
    if (Built.empty()) {
      Element = std::move(v);
      Built.push_back(&Element);
      return;
    }
    ordered_json& parent = *Built.back();
    ordered_json* placed = nullptr;
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      placed = &parent.back();
    } else {
      placed = &(parent[Key] = std::move(v));
    }
    if (container) Built.push_back(placed);
  }

  void TakeLine() {
    if (Shown()) {
      Lines.push_back(LineOf(std::move(Element)));
      if (Lines.size() > TChannelOutput::kChannelLineLimit) Lines.pop_front();
    } else if (Kept()) {
      KeptLines.push_back(Element.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
      if (KeptLines.size() > TChannelOutput::kChannelLineLimit) KeptLines.pop_front();
    }
    Element = nullptr;
    MarkLine();
  }

  void Commit() {
    if (!Shown()) {
      if (Kept()) Unshown.emplace_back(std::make_move_iterator(KeptLines.begin()), std::make_move_iterator(KeptLines.end()));
      KeptLines.clear();
      return;
    }
    TChannelRecord& record = State.Channel(static_cast<int32_t>(Channel));
    auto& buf = record.ChannelBuffers;
    buf.clear();
    for (auto& line : Lines) {
      record.ChannelHighlighters.SetLineColors(static_cast<int32_t>(buf.size()), line.Back, line.Fore);
      buf.push_back(std::move(line.Text));
    }
    Lines.clear();
  }

  TVantrelleState& State;
  std::vector<std::vector<std::string>>& Unshown;
  TInputBound* Bound;
  int Depth = 0;
  bool RootSeen = false;
  size_t Channel = 0;
  size_t LineBytes = 0;
  std::deque<TLoadedLine> Lines;
  std::deque<std::string> KeptLines;
  ordered_json Element;
  std::vector<ordered_json*> Built;
  std::string Key;
};

}  // namespace

namespace {

// input: the text, or the first and last iterator over it.
template <typename... Input>
void ParseHistory(TVantrelleState& state, std::vector<std::vector<std::string>>& unshown, TInputBound* bound,
                  Input&&... input) {
  unshown.clear();
  THistoryReader reader(state, unshown, bound);
  ordered_json::sax_parse(std::forward<Input>(input)..., &reader);
  reader.Finish();
}

}  // namespace

void TChannelHistory::ParseChannelJson(const std::string& text) { ParseHistory(State, Unshown, nullptr, text); }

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

namespace {

struct TFileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The file's bytes in pieces of kPieceBytes, as an input iterator for the
// parser: only one piece is held, and no lock is taken per byte.
class TFilePieces {
public:
  static constexpr size_t kPieceBytes = size_t{1} << 16;
  TFilePieces(std::FILE* f, TInputBound& bound) : File(f), Piece(kPieceBytes), Bound(bound) { Fill(); }
  bool AtEnd() const { return Pos == Size; }
  const char& Current() const { return Piece[Pos]; }
  void Advance() {
    if (++Bound.Read > Bound.Limit) LineTooLong(Bound.Channel);
    if (++Pos == Size) Fill();
  }

private:
  void Fill() {
    Pos = 0;
    Size = std::fread(Piece.data(), 1, Piece.size(), File);
    if (Size == 0 && std::ferror(File)) throw std::runtime_error("Die Datei kann nicht gelesen werden");
  }
  std::FILE* File;
  std::vector<char> Piece;
  TInputBound& Bound;
  size_t Pos = 0, Size = 0;
};

struct TPieceIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;
  TFilePieces* Pieces = nullptr;  // none: the end
  reference operator*() const { return Pieces->Current(); }
  TPieceIterator& operator++() {
    Pieces->Advance();
    if (Pieces->AtEnd()) Pieces = nullptr;
    return *this;
  }
  bool operator==(const TPieceIterator& o) const { return Pieces == o.Pieces; }
  bool operator!=(const TPieceIterator& o) const { return Pieces != o.Pieces; }
};

// Opens the history and hands it to parse, read in pieces as parsing goes.
template <typename Parse>
void ReadHistoryFile(const std::string& fileName, Parse&& parse) {
  std::unique_ptr<std::FILE, TFileCloser> f(std::fopen(fileName.c_str(), "rbe"));
  if (!f) throw std::runtime_error("Die Datei kann nicht gelesen werden");
  struct stat st{};
  if (::fstat(::fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode)) {
    throw std::runtime_error("Die Datei kann nicht gelesen werden");
  }
  if (static_cast<uint64_t>(st.st_size) > TChannelHistory::kMaxFileBytes) {
    throw std::runtime_error("Die Datei ist zu gro\xC3\x9F (" + std::to_string(st.st_size >> 20) +
                             " MiB) f\xC3\xBCr einen Kanalverlauf");
  }
  // Up to the root's start the reader has marked nothing yet.
  TInputBound bound;
  bound.Limit = TChannelHistory::kMaxLineInputBytes;
  TFilePieces pieces(f.get(), bound);
  parse(&bound, TPieceIterator{pieces.AtEnd() ? nullptr : &pieces}, TPieceIterator{});
}

}  // namespace

TChannelHistory::TLoadResult TChannelHistory::LoadChannelContents(const std::string& fileName,
                                                                  std::string* error) {
  std::error_code ec;
  if (!std::filesystem::exists(fileName, ec)) return TLoadResult::Missing;
  TLoadResult result = TLoadResult::Loaded;
  try {
    ReadHistoryFile(fileName, [this](TInputBound* bound, TPieceIterator first, TPieceIterator last) {
      ParseHistory(State, Unshown, bound, first, last);
    });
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
