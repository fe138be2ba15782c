#pragma once
// What goes out next on a channel. While a file is being sent on a channel
// (AutoBin or 7PLUS), the file owns it: everything else for that channel
// (typed lines, remote answers, greetings, mailbox output, relayed text)
// waits here in the order it came and follows the file when it is through,
// so nothing lands inside a code line or between the blocks of a file. The
// file's own traffic, and the protocol replies of a reception, go to the
// driver directly. Channel 0 (the TNC itself, beacons) is never held.
// Channels are the driver's (1 = first connection). GUI thread only.
#include "terminal/core/session/TerminalDriver.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

class TChannelSendQueue {
public:
  explicit TChannelSendQueue(std::unique_ptr<ITerminalDriver>& driver) : Driver(driver) {}
  TChannelSendQueue(const TChannelSendQueue&) = delete;
  TChannelSendQueue& operator=(const TChannelSendQueue&) = delete;

  // The send that owns a channel, named for the operator ("7plus-Versand
  // von bericht.txt"); empty when none. Set by the TNC session; unset,
  // nothing is ever held.
  std::function<std::string(int32_t channel)> RunningSend;

  // The driver's calls of the same names, unless a send owns the channel
  // or text for it is already waiting: then the text waits behind it.
  void SendTextChunked(int32_t channel, const std::string& text);
  void SendInfo(int32_t channel, const std::string& data);
  void SendData(int32_t channel, const std::string& data);
  // A command that belongs after the text queued before it (the
  // disconnect after a farewell); other commands go to the driver at once.
  void SendCommandAfterText(int32_t channel, const std::string& cmd);

  // Poll tick: the waiting text of every channel no send owns any more
  // goes to the driver, in order, once it is in host mode.
  void Release();
  // The station on the channel is gone: what waited for it goes too.
  // True when anything waited.
  bool Drop(int32_t channel);
  void DropAll() { Held.clear(); }

  std::string Owner(int32_t channel) const;
  bool Holding(int32_t channel) const;
  bool HoldingAny() const { return !Held.empty(); }

private:
  enum class TKind { Text, Info, Data, Command };
  struct TItem {
    TKind Kind;
    std::string Bytes;
  };
  void Send(int32_t channel, TKind kind, const std::string& bytes);
  void Hand(int32_t channel, const TItem& item);

  std::unique_ptr<ITerminalDriver>& Driver;
  std::map<int32_t, std::deque<TItem>> Held;
};
