#pragma once
// What the main window's logic needs of the TNC driver, named as the driver
// names its operations, so the driver adapts with one forwarding class.
// Channel numbers are the driver's: 0 the TNC itself, 1..10 connections.
// Every send is dropped by the driver while it is not in host mode; callers
// that must not lose text test InHostmode first.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class ITerminalDriver {
public:
  virtual ~ITerminalDriver() = default;
  virtual bool InHostmode() const = 0;
  // Queues a command block (the driver appends its CR as its kind needs).
  virtual void SendCommand(int32_t channel, const std::string& cmd) = 0;
  // Queues an information block.
  virtual void SendInfo(int32_t channel, const std::string& data) = 0;
  // SendInfo in pieces of at most 250 bytes, in order.
  virtual void SendTextChunked(int32_t channel, const std::string& text) = 0;
};

// Makes the driver for the stored link kind, port and baud rate; throws
// std::exception with "Unbekannter Transport: N" for a kind it does not know.
using TDriverFactory =
    std::function<std::unique_ptr<ITerminalDriver>(int32_t kind, const std::string& port, int32_t baud)>;
