/*
 * Builds the two connect-end notices from fixed pieces and reads them back by matching the same
 * pieces, so the writer and the reader share one spelling. A failed notice carries one of the
 * reason words. A given-up notice carries a count of seconds and always reads back as NoAnswer,
 * whatever the count.
 */
#include "driver/AgwpeConnectNotice.h"

#include "driver/AgwpeFrame.h"

namespace {

constexpr const char* kFailedHead = "*** Connect zu ";
constexpr const char* kFailedMid = " fehlgeschlagen (";
constexpr const char* kFailedTail = ") ***";
constexpr const char* kGivenUpHead = "*** Keine Antwort von ";
constexpr const char* kGivenUpMid = " \xE2\x80\x93 Verbindungsversuch nach ";
constexpr const char* kGivenUpTail = " s abgebrochen ***";

// The reason as the notice writes it: the server's own word where it has
// one, so the monitor shows what the server said.
const char* ReasonWord(TAgwpeConnectEnd why) {
  // Each enum value returns its own word here, and the reader compares against exactly these
  // words. The fallback after the switch is reached only by a value outside the named ones.
  switch (why) {
    case TAgwpeConnectEnd::NoAnswer: return "RETRYOUT";
    case TAgwpeConnectEnd::Refused: return "DISCONNECTED";
    case TAgwpeConnectEnd::LinkLost: return "TNC-Verbindung verloren";
    case TAgwpeConnectEnd::Cancelled: return "abgebrochen";
  }
  return "RETRYOUT";
}

bool StartsWith(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The part of text between head and the first mid after it, when text
// starts with head and ends with tail; the rest between mid and tail.
bool Split(const std::string& text, const std::string& head, const std::string& mid, const std::string& tail,
           std::string& first, std::string& rest) {
  // Text too short to hold both head and tail is refused first, so the length of the inner substr
  // cannot underflow.
  if (text.size() < head.size() + tail.size() || !StartsWith(text, head) || !EndsWith(text, tail)) return false;
  const std::string inner = text.substr(head.size(), text.size() - head.size() - tail.size());
  const size_t at = inner.find(mid);
  // find takes the first mid after head, so a call can never contain mid. A mid right after head,
  // giving an empty call, is refused.
  if (at == std::string::npos || at == 0) return false;
  first = inner.substr(0, at);
  rest = inner.substr(at + mid.size());
  // A call with a blank is refused. For example, "*** Connect zu A B fehlgeschlagen (RETRYOUT)
  // ***" gives first "A B" and fails.
  return first.find(' ') == std::string::npos;
}

}  // namespace

std::string AgwpeConnectFailedNotice(const std::string& call, TAgwpeConnectEnd why) {
  return kFailedHead + call + kFailedMid + ReasonWord(why) + kFailedTail;
}

std::string AgwpeConnectGivenUpNotice(const std::string& call, uint64_t seconds) {
  return kGivenUpHead + call + kGivenUpMid + AgwDecimal(static_cast<long long>(seconds)) + kGivenUpTail;
}

std::optional<TAgwpeConnectFailure> ReadAgwpeConnectFailure(const std::string& raw) {
  const std::string text = TrimAGW(raw);
  std::string call, rest;
  if (Split(text, kFailedHead, kFailedMid, kFailedTail, call, rest)) {
    for (const auto why : {TAgwpeConnectEnd::NoAnswer, TAgwpeConnectEnd::Refused, TAgwpeConnectEnd::LinkLost,
                           TAgwpeConnectEnd::Cancelled})
      if (rest == ReasonWord(why)) return TAgwpeConnectFailure{call, why};
    return std::nullopt;
  }
  // The seconds must be at least one digit and nothing else. For example, rest "30" passes, while
  // "3a" or an empty rest fails.
  if (Split(text, kGivenUpHead, kGivenUpMid, kGivenUpTail, call, rest) && !rest.empty() &&
      rest.find_first_not_of("0123456789") == std::string::npos)
    return TAgwpeConnectFailure{call, TAgwpeConnectEnd::NoAnswer};
  return std::nullopt;
}
