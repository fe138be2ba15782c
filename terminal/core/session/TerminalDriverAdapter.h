/*
 * Wraps an owned host-mode driver so the window can use it as an ITerminalDriver. Almost every
 * override forwards straight to the driver. SetEvents installs driver callbacks that pass each
 * report on to the window's handlers in Events. HostmodeDriverFactory builds the driver, sets
 * login and reconnect on an AGWPE one from the configuration, and wraps it.
 */
#pragma once
// A host-mode driver (TTNC3HostmodeBase and descendants) seen as the
// window's ITerminalDriver, and the factory the running program uses.
#include "terminal/core/session/TerminalDriver.h"

#include <memory>

class TTerminalDriverAdapter final : public ITerminalDriver {
public:
  explicit TTerminalDriverAdapter(std::unique_ptr<TTNC3HostmodeBase> driver);
  ~TTerminalDriverAdapter() override;

  bool InHostmode() const override { return D->InHostmode(); }
  void SendCommand(int32_t channel, const std::string& cmd) override { D->SendCommand(channel, cmd); }
  void SendQuery(int32_t channel, const std::string& cmd) override { D->SendQuery(channel, cmd); }
  bool SendInfo(int32_t channel, const std::string& data) override { return D->SendInfo(channel, data); }
  bool SendTextChunked(int32_t channel, const std::string& text) override { return D->SendTextChunked(channel, text); }
  bool SendData(int32_t channel, const std::string& data) override { return D->SendData(channel, data); }
  // The interface's SendBinary is the driver's SendBinaryString; only the names differ.
  bool SendBinary(int32_t channel, const std::string& data) override { return D->SendBinaryString(channel, data); }
  int32_t FramesNotSent(int32_t channel) const override { return D->FramesNotSent(channel); }
  TTransportKind Kind() const override { return D->Kind(); }
  bool Active() const override { return D->Active(); }
  bool Open() override { return D->Open(); }
  std::string OpenFailure() const override { return D->OpenFailure(); }
  void Close() override { D->Close(); }
  void ProcessEvents() override { D->ProcessEvents(); }
  bool EventsWaiting() const override { return D->EventsWaiting(); }
  void FlushTx() override { D->FlushTx(); }
  void RequestResync() override { D->RequestResync(); }
  void EnablePolling(uint32_t intervalMs) override { D->EnablePolling(intervalMs); }
  void SetChannelCount(int32_t count) override { D->SetChannelCount(count); }
  void SetPollChannel(int32_t channel, bool enabled) override { D->SetPollChannel(channel, enabled); }
  void SetMyCall(const std::string& call) override { D->SetMyCall(call); }
  TChannelStatus GetChannelStatus(int32_t channel) const override { return D->GetChannelStatus(channel); }
  size_t TxQueueCount() const override { return D->TxQueueCount(); }
  size_t TxRoom(int32_t channel) const override { return D->TxRoom(channel); }
  uint64_t TxQueueClears(int32_t channel) const override { return D->TxQueueClears(channel); }
  bool SendTyped(int32_t channel, const std::string& text) override { return D->SendTyped(channel, text); }
  uint64_t ChannelLink(int32_t channel) const override { return D->ChannelLink(channel); }
  std::vector<TTxNotSent> TakeNotSent() override { return D->TakeNotSent(); }
  std::vector<TTxNotSent> TakeBacklogsAtClose() override { return D->TakeBacklogsAtClose(); }
  void SetEvents(TTerminalDriverEvents events) override;
  // The handlers read Events on the GUI thread only, so clearing it there
  // needs no lock.
  void DropEvents() override { Events = TTerminalDriverEvents{}; }

  // Gives direct access to the wrapped driver, for what the interface does not offer; the
  // reference is only good while this adapter lives.
  TTNC3HostmodeBase& Driver() { return *D; }

private:
  // Members are destroyed in reverse order, so Events would go before D; the driver's callbacks
  // capture this adapter, which is why the destructor resets D explicitly first.
  std::unique_ptr<TTNC3HostmodeBase> D;
  // Each installed callback checks its member here before calling it, so an empty set, as
  // DropEvents leaves, turns every driver report into a no-op.
  TTerminalDriverEvents Events;
};

// CreateHostmodeDriver with env, wrapped. The driver is created on the
// calling thread, which becomes its owner (GUI) thread.
TDriverFactory HostmodeDriverFactory(TDriverEnv env);
