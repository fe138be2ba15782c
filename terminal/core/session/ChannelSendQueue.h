#pragma once
// What goes out next on a channel. While a file is being sent on a channel
// (AutoBin or 7PLUS), the file owns it: everything else for that channel
// (typed lines, remote answers, greetings, mailbox output, relayed text)
// waits here in the order it came and follows the file when it is through,
// so nothing lands inside a code line or between the blocks of a file. The
// file's own traffic, and the protocol replies of a reception, go to the
// driver directly. Channel 0 (the TNC itself, beacons) is never held.
//
// Text also waits here when the driver's share for its channel is full
// (kChannelTxLimit), and goes on at the pace the driver takes it: the
// driver never refuses what it was offered, and what it did refuse stays.
// What a station makes us send is held up to kHeldBytesLimit per channel;
// beyond that it is refused until half of that is free again, the station
// is told once (its notice waits in line like any answer) and the
// operator gets a monitor line. Text the operator typed is never refused.
// Everything waiting here belongs to the link it was given for (the
// driver's ChannelLink): once that link is over it is never handed on, but
// taken off and named (OnLinkEnded). A line the operator typed goes to the
// driver whole, as one unit, once the room for all of it is there.
// Channels are the driver's (1 = first connection). GUI thread only.
#include "terminal/core/session/TerminalDriver.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TChannelSendQueue {
public:
  // Twice the largest mailbox message (1 MiB) a station can read: one read
  // always fits, with the next one waiting; a station that keeps asking
  // for more gets "no" instead of growing the program (ten channels hold
  // at most 20 MiB).
  static constexpr size_t kHeldBytesLimit = 2 * 1024 * 1024;
  // What a station gets when its output is refused.
  static constexpr const char* kRefusedNotice =
      "\r*** Zu viele Daten warten auf Sendung - Ausgabe verworfen. Bitte sp\xC3\xA4ter erneut. ***\r";

  explicit TChannelSendQueue(std::unique_ptr<ITerminalDriver>& driver) : Driver(driver) {}
  TChannelSendQueue(const TChannelSendQueue&) = delete;
  TChannelSendQueue& operator=(const TChannelSendQueue&) = delete;

  // The send that owns a channel, named for the operator ("7plus-Versand
  // von bericht.txt"); empty when none. Set by the TNC session; unset,
  // nothing is ever held for an owner.
  std::function<std::string(int32_t channel)> RunningSend;
  // A station's output was refused (the first time since its channel had
  // room again): the operator is told.
  std::function<void(int32_t channel, size_t bytes)> OnRefused;

  // The driver's calls of the same names for what a station caused
  // (answers, mailbox output, greetings, relayed text), unless a send owns
  // the channel or text for it is already waiting: then the text waits
  // behind it.
  void SendTextChunked(int32_t channel, const std::string& text);
  void SendInfo(int32_t channel, const std::string& data);
  void SendData(int32_t channel, const std::string& data);
  // A line the operator typed: as SendTextChunked, never refused.
  void SendTyped(int32_t channel, const std::string& text);
  // A command that belongs after the text queued before it (the
  // disconnect after a farewell); other commands go to the driver at once.
  void SendCommandAfterText(int32_t channel, const std::string& cmd);

  // Poll tick: the waiting text of every channel no send owns any more
  // goes to the driver, in order, as far as the driver takes it, once it
  // is in host mode.
  void Release();
  // What a close could not hand to the driver.
  struct TUnsent {
    int32_t Channel = 0;
    size_t StationBytes = 0;           // a station's output, dropped
    std::vector<std::string> Typed;    // the operator's lines, not sent
  };
  // What waited for a link that ended before it could be handed on (the
  // channel's end was not run yet, or another station holds it already).
  std::function<void(const TUnsent& unsent)> OnLinkEnded;
  // The link closes: what waits goes to the driver as Release would hand
  // it, except that the operator's lines keep room ahead of a station's
  // output that does not fit any more. Everything is gone from here
  // afterwards; what did not go is reported.
  std::vector<TUnsent> ReleaseAtClose();
  // The station on the channel is gone: what waited for it goes too, and
  // comes back to be named (the channel's commands aside): the operator's
  // lines and the bytes of a station's output not yet with the driver.
  TUnsent TakeForEndedLink(int32_t channel);
  void DropAll() { Held.clear(); }

  std::string Owner(int32_t channel) const;
  bool Holding(int32_t channel) const;
  bool HoldingAny() const { return !Held.empty(); }
  // A station's output for the channel is refused now (until half the cap
  // is free again).
  bool Refusing(int32_t channel) const;
  // A station's output of bytes for the channel would be taken now, not
  // refused (what the cap lets through; whether a link is there is the
  // caller's to know).
  bool Takes(int32_t channel, size_t bytes) const;
  // Bytes waiting for the channel.
  size_t HeldBytes(int32_t channel) const;

private:
  enum class TKind { Text, Info, Data, Command };
  struct TItem {
    TKind Kind;
    std::string Bytes;
    bool Typed = false;
    uint64_t Link = 0;    // the driver's link it was given for
    size_t Sent = 0;      // bytes of it already with the driver
    int Utf8 = -1;        // the whole is valid UTF-8 (-1: not looked yet)
  };
  struct TChannelHeld {
    std::deque<TItem> Items;
    size_t Bytes = 0;
    bool Refusing = false;  // the station was told; not again until room
  };
  void Send(int32_t channel, TKind kind, const std::string& bytes, bool typed);
  // Hands what the driver takes of the channel's items; true when all went.
  bool ReleaseChannel(int32_t channel, TChannelHeld& held);
  // Hands the item, or as many of its pieces as room allows; true when
  // it went whole. room: blocks the channel may still queue.
  bool HandItem(int32_t channel, TItem& item, size_t& room);
  bool HandPiece(int32_t channel, TKind kind, const std::string& bytes, bool typed = false);
  // Driver blocks the rest of the item takes.
  static size_t BlocksLeft(TItem& item);
  // Takes off the front items given for a link of the channel that is
  // over, and names them (OnLinkEnded).
  void DropForEndedLink(int32_t channel, TChannelHeld& held);

  std::unique_ptr<ITerminalDriver>& Driver;
  std::map<int32_t, TChannelHeld> Held;
};
