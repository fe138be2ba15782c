#pragma once
// What the main window's logic needs of the TNC driver, named as the driver
// names its operations, so the driver adapts with one forwarding class
// (TerminalDriverAdapter.h). Channel numbers are the driver's: 0 the TNC
// itself, 1..10 connections. A send is dropped by a driver that is not open;
// while an open link is resynchronised it waits in the driver (and what the
// driver has to take off its queue unsent, it reports: TakeNotSent).
//
// The operations beyond sending have harmless defaults, so a test driver
// implements only what its test looks at.
#include "driver/uHostmodeTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The driver's events as the window's handlers take them (GUI thread).
struct TTerminalDriverEvents {
  std::function<void(int32_t channel, const std::string& data)> OnData;
  std::function<void(int32_t channel, const std::string& line)> OnMonitor;
  std::function<void(int32_t channel, const std::string& status)> OnStatus;
  std::function<void(int32_t channel, const std::string& remoteCall)> OnConnect;
  std::function<void(int32_t channel)> OnDisconnect;
  std::function<void(int32_t channel, const TChannelStatus& status)> OnChannelStatus;
  std::function<void(bool success)> OnResync;
  std::function<void(const std::string& msg)> OnDebug;
  // What the driver reports of the TNC itself (kParamOwnCall,
  // kParamTncRestarted), in order with the other events.
  std::function<void(int32_t channel, const std::string& param, const std::string& value)> OnParameter;
  // Events are waiting for ProcessEvents (posted once per batch).
  std::function<void()> OnEventsWaiting;
};

class ITerminalDriver {
public:
  virtual ~ITerminalDriver() = default;
  virtual bool InHostmode() const = 0;
  // Queues a command block; the text goes out as given (no CR added).
  virtual void SendCommand(int32_t channel, const std::string& cmd) = 0;
  // A status query of the window's own: the driver that can match its
  // answer to it reports that as kParamQueryAnswer; others answer it as
  // any command.
  virtual void SendQuery(int32_t channel, const std::string& cmd) { SendCommand(channel, cmd); }
  // Queues an information block. The sends return whether the text was
  // queued whole: false when the driver refused it (the channel's share of
  // the transmit queue is full) or dropped it (not in host mode, closing).
  virtual bool SendInfo(int32_t channel, const std::string& data) = 0;
  // SendInfo in pieces of at most 250 bytes, in order.
  virtual bool SendTextChunked(int32_t channel, const std::string& text) = 0;
  virtual bool SendData(int32_t channel, const std::string& data) { return SendInfo(channel, data); }
  // A line the operator typed: as SendTextChunked; the driver names it as
  // typed when it has to take it off its queue unsent.
  virtual bool SendTyped(int32_t channel, const std::string& text) { return SendTextChunked(channel, text); }
  // File bytes: unchanged, in pieces of at most 128 bytes. True when they
  // were queued whole; false when the driver refused them (full transmit
  // queue) or dropped them (not in host mode, closing): nothing of them
  // goes out then.
  virtual bool SendBinary(int32_t channel, const std::string& data) {
    SendInfo(channel, data);
    return true;
  }
  // Information frames of the channel not yet sent (queued in the driver,
  // and on an AGWPE link still held by the server).
  virtual int32_t FramesNotSent(int32_t /*channel*/) const { return 0; }
  // The channel's link number as the window knows it: every connect and
  // every end advances it. What is sent for the channel belongs to this
  // link; given later, for another one, the driver names it instead of
  // writing it into the link that holds the channel then.
  virtual uint64_t ChannelLink(int32_t /*channel*/) const { return 0; }

  virtual TTransportKind Kind() const { return tkWA8DEDSerial; }
  // Open, and not closed since.
  virtual bool Active() const { return InHostmode(); }
  // Blocking (seconds of probing): called on the opener thread only.
  virtual bool Open() { return false; }
  // After a failed Open: the device or address and why ("/dev/ttyUSB0:
  // Datei oder Verzeichnis nicht gefunden"); empty when not known.
  virtual std::string OpenFailure() const { return {}; }
  // Sends what is queued (bounded), leaves host mode, closes the line.
  // Called while Open runs on another thread, it makes that open give up.
  virtual void Close() {}
  // GUI thread: hands the queued events to the handlers set by SetEvents,
  // one bounded batch per call (the next is posted when more wait).
  virtual void ProcessEvents() {}
  // Events wait for ProcessEvents.
  virtual bool EventsWaiting() const { return false; }
  // Waits (at most about 2 s) until what is queued went out and the TNC
  // answered it, so those answers can be shown before a close.
  virtual void FlushTx() {}
  virtual void RequestResync() {}
  virtual void EnablePolling(uint32_t /*intervalMs*/) {}
  virtual void SetChannelCount(int32_t /*count*/) {}
  virtual void SetPollChannel(int32_t /*channel*/, bool /*enabled*/) {}
  // The call the TNC is set up with: a TNC found with another one (or
  // none) has restarted and is reported so.
  virtual void SetMyCall(const std::string& /*call*/) {}
  virtual TChannelStatus GetChannelStatus(int32_t /*channel*/) const { return {}; }
  // Blocks waiting in the driver's transmit queue (senders that pace
  // themselves keep it short).
  virtual size_t TxQueueCount() const { return 0; }
  // Information blocks the channel may still queue now (kChannelTxLimit).
  virtual size_t TxRoom(int32_t /*channel*/) const { return kChannelTxLimit; }
  // Counts the times blocks of the channel were taken off the driver's
  // queue unsent (a resync keeps the queue; this grows when the channel's
  // link was gone after it, or a write was cut).
  virtual uint64_t TxQueueClears(int32_t /*channel*/) const { return 0; }
  // What the driver took off its queue unsent since the last call, per
  // channel (announced by the parameter kParamNotSent; after Close, what
  // the close could not send).
  virtual std::vector<TTxNotSent> TakeNotSent() { return {}; }
  // The window closes: each channel's backlog the close cannot promise to
  // send, taken off the queue and handed back to be named.
  virtual std::vector<TTxNotSent> TakeBacklogsAtClose() { return {}; }
  // Set once, before Open, from the GUI thread.
  virtual void SetEvents(TTerminalDriverEvents /*events*/) {}
  // GUI thread: no handler set by SetEvents is called any more (a driver
  // closed after its window has gone).
  virtual void DropEvents() {}
};

// Makes the driver for the stored link kind, port and baud rate; throws
// std::exception with "Unbekannter Transport: N" for a kind it does not know.
using TDriverFactory =
    std::function<std::unique_ptr<ITerminalDriver>(int32_t kind, const std::string& port, int32_t baud)>;
