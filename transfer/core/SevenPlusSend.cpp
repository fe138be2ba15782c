#include "transfer/core/SevenPlusSend.h"

#include "common/UniqueFd.h"
#include "transfer/core/SevenPlusFrame.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file to send, opened once; every later step works on this descriptor.
struct TSourceFile {
  TUniqueFd Fd;
  int64_t Size = 0;
  time_t ModTime = 0;
};

bool OpenSource(const std::string& path, int64_t limit, TSourceFile& f, std::string& error) {
  // O_NONBLOCK keeps a FIFO from hanging the open; it is refused below.
  f.Fd.Reset(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!f.Fd) {
    const int e = errno;
    if (e == ENOENT) error = "Datei nicht gefunden: " + path;
    else if (e == ELOOP) error = "Datei ist ein Link, nicht gesendet: " + path;
    else error = "Datei kann nicht gelesen werden: " + path + " (" + std::strerror(e) + ")";
    return false;
  }
  struct stat st{};
  if (::fstat(f.Fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "Keine normale Datei: " + path;
    return false;
  }
  if (st.st_size > limit) {
    error = "Datei zu gro\xC3\x9F f\xC3\xBCr 7plus: " + std::to_string(st.st_size) +
            " Bytes (h\xC3\xB6" "chstens " + std::to_string(limit) + " Bytes)";
    return false;
  }
  f.Size = st.st_size;
  f.ModTime = st.st_mtime;
  return true;
}

TSevenPlusEncodeOptions SendOptions(const std::string& path, const TSourceFile& f,
                                    int32_t maxPartBytes, int32_t partCount) {
  TSevenPlusEncodeOptions o = DefaultEncodeOptions();
  o.FileName = StripPath(path);
  o.ExtendedName = true;
  // The footer carries the file's modification time, as the classic
  // program writes it: the same file always gives the same parts.
  o.Timestamp = SevenPlusFileTimestamp(f.ModTime);
  if (maxPartBytes > 0) o.MaxPartBytes = maxPartBytes;
  if (partCount > 0) o.PartCount = partCount;
  return o;
}

// Reads the file part by part through the one descriptor.
void EncodeSource(const std::string& path, const TSourceFile& f, const TSevenPlusEncodeOptions& o,
                  const TSevenPlusPartSink& sink) {
  SevenPlusEncodeStream(
      f.Size,
      [&](int64_t off, char* buf, std::size_t len) {
        std::size_t got = 0;
        while (got < len) {
          const ssize_t n = ::pread(f.Fd.Get(), buf + got, len - got, static_cast<off_t>(off + got));
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) throw ESevenPlusError("Lesefehler: " + path + " (" + std::strerror(errno) + ")");
          if (n == 0) throw ESevenPlusError("Datei wurde beim Lesen k\xC3\xBCrzer: " + path);
          got += static_cast<std::size_t>(n);
        }
      },
      o, sink);
}

template <typename F>
bool EncodeFile(const std::string& path, int32_t maxPartBytes, int32_t partCount, std::string& error,
                F&& onPart) {
  TSourceFile f;
  if (!OpenSource(path, SevenPlusSendLimit(maxPartBytes, partCount), f, error)) return false;
  try {
    EncodeSource(path, f, SendOptions(path, f, maxPartBytes, partCount), onPart);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  return true;
}

}  // namespace

int64_t SevenPlusSendLimit(int32_t maxPartBytes, int32_t partCount) {
  if (partCount > 0) return int64_t{SevenPlusMaxParts} * SevenPlusMaxPartBytes;
  const int64_t wanted = maxPartBytes > 0 ? maxPartBytes : SevenPlusDefaultPartBytes;
  // Above 50000 the value asks for a number of parts: any size up to the largest parts.
  if (wanted > 50000) return int64_t{SevenPlusMaxParts} * SevenPlusMaxPartBytes;
  const int64_t lines = (std::min<int64_t>(wanted, SevenPlusMaxPartBytes) + 61) / 62;
  return int64_t{SevenPlusMaxParts} * lines * 62;
}

bool SendFileAsSevenPlus(const std::string& fileName, const TSevenPlusSendChunk& onChunk,
                         int32_t maxPartBytes, int32_t partCount, int32_t& parts, int32_t& bytes,
                         std::string& error) {
  parts = 0;
  bytes = 0;
  error.clear();
  if (!onChunk) {
    error = "Kein Chunk-Callback \xC3\xBC" "bergeben";
    return false;
  }
  bool handed = true;
  const bool ok = EncodeFile(fileName, maxPartBytes, partCount, error, [&](const TSevenPlusPart& p) {
    ++parts;
    ForEachSevenPlusPiece(p.Data, [&](const std::string& piece) {
      if (!handed) return;
      if (!onChunk(piece, error)) {
        handed = false;
        throw ESevenPlusError(error);
      }
      bytes += static_cast<int32_t>(piece.size());
    });
  });
  if (ok && parts == 0) {
    error = "Encoder lieferte keine Teile";
    return false;
  }
  return ok && handed;
}

bool EncodeFileToSevenPlus(const std::string& fileName, int32_t maxPartBytes, int32_t partCount,
                           TSevenPlusPartArray& parts, std::string& error) {
  parts.clear();
  error.clear();
  const bool ok = EncodeFile(fileName, maxPartBytes, partCount, error,
                             [&](const TSevenPlusPart& p) { parts.push_back(p); });
  if (!ok) {
    parts.clear();
    return false;
  }
  if (parts.empty()) {
    error = "Encoder lieferte keine Teile";
    return false;
  }
  return true;
}

void TSevenPlusSendQueue::Add(int32_t channel, std::string piece) {
  auto it = std::find_if(Sends.begin(), Sends.end(), [&](const TSend& s) { return s.Channel == channel; });
  if (it == Sends.end()) {
    Sends.push_back({channel, {}, 0, 0});
    it = Sends.end() - 1;
  }
  it->Total += static_cast<int64_t>(piece.size());
  it->Pieces.push_back(std::move(piece));
}

std::vector<TSevenPlusSendQueue::TTickResult> TSevenPlusSendQueue::Tick(ISevenPlusSendLink& link) {
  std::vector<TTickResult> done;
  if (Sends.empty()) return done;
  // Out of host mode (a resync runs) the driver keeps what it has: the
  // sends wait for it.
  if (!link.InHostmode()) return done;
  for (auto it = Sends.begin(); it != Sends.end();) {
    TSend& s = *it;
    const uint64_t clears = link.QueueClears(s.Channel);
    if (s.InDriver && s.Clears != clears) {
      // Emptied before the driver wrote them: the station has a hole.
      done.push_back({s.Channel, false, true, true, s.Sent, s.Total});
      it = Sends.erase(it);
      continue;
    }
    if (s.InDriver && link.QueuedBlocks(s.Channel) == 0) s.InDriver = false;
    // A few pieces at a time, whatever the driver has room for: its
    // queue stays short, so a resync loses little and the channel's
    // other text follows soon.
    std::size_t handed = 0;
    while (!s.Pieces.empty() && handed < Window && link.QueuedBlocks(s.Channel) < Window) {
      if (!link.SendInfo(s.Channel, s.Pieces.front())) break;
      ++handed;
      s.Sent += static_cast<int64_t>(s.Pieces.front().size());
      s.Pieces.pop_front();
      s.InDriver = true;
      s.Clears = clears;
    }
    if (s.Pieces.empty() && !s.InDriver) {
      done.push_back({s.Channel, true, false, false, s.Sent, s.Total});
      it = Sends.erase(it);
    } else {
      ++it;
    }
  }
  return done;
}

bool TSevenPlusSendQueue::Cancel(int32_t channel) {
  const auto before = Sends.size();
  std::erase_if(Sends, [&](const TSend& s) { return s.Channel == channel; });
  return Sends.size() != before;
}

bool TSevenPlusSendQueue::Busy(int32_t channel) const {
  return std::any_of(Sends.begin(), Sends.end(), [&](const TSend& s) { return s.Channel == channel; });
}
