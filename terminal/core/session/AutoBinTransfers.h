#pragma once
// AutoBin in the main window: the send and the reception of every channel
// plugged into the received-data dispatch and the poll tick, talking to
// the station through the window's driver and showing its notices in the
// window's panes. The progress panel and the send menu item are reached
// through IAutoBinPanelView. GUI thread only.
#include "common/Clock.h"
#include "terminal/core/session/DispatchStages.h"
#include "terminal/core/window/ChannelOutput.h"
#include "terminal/core/window/VantrelleState.h"
#include "transfer/core/AutoBinPanelModel.h"
#include "transfer/core/AutoBinReceiver.h"
#include "transfer/core/AutoBinSender.h"

#include <string>
#include <vector>

class IAutoBinPanelView {
public:
  virtual ~IAutoBinPanelView() = default;
  virtual void ShowAutoBinPanel(const TAutoBinPanelModel& model) = 0;
  virtual void SetSendAutoBinFileEnabled(bool enabled) = 0;
  // The menu item "7plus-Datei senden".
  virtual void SetSendSevenPlusFileEnabled(bool /*enabled*/) {}
};

class TAutoBinTransfers final : public IAutoBinStages, private IAutoBinPort {
public:
  // At most this many blocks of a send wait unsent on an AGWPE link.
  static constexpr int32_t kAgwpeBlocksAhead = 4;
  // At most this many blocks of a send wait in the host-mode driver.
  static constexpr int32_t kHostmodeBlocksAhead = 4;

  // folder: where received files go and where a station may fetch from.
  TAutoBinTransfers(TVantrelleState& state, TChannelOutput& output, IClock& clock, IAutoBinPanelView& panel,
                    std::string folder);

  // The dispatch stages and the poll tick.
  void HandleAutoBinAnswer(int32_t channel, const std::string& data) override;
  bool ProcessAutoBinRx(int32_t channel, const std::string& data, size_t& headerAt) override;
  bool IsAutoBinBusy() const override;
  bool AwaitsConfirmation() const override { return Send.AnyAwaitingConfirmation(); }
  std::string RunningSend(int32_t channel) const override;
  void AutoBinSendTick() override;
  void UpdateAutoBinPanel(bool busy) override;
  void ConnectionEnded(int32_t channel) override;
  void LinkResync() override;
  void LinkClosing() override;

  // The menu item "Datei AutoBin senden": only with a driver in host mode.
  bool SendMenuUsable() const;
  // Refused on a channel another file is being sent on (notice naming it).
  void StartAutoBinSend(int32_t index, const std::string& path);
  // A station's request (remote command): a plain name of a file directly
  // in the AutoBin folder, nothing outside it; false when refused.
  bool StartAutoBinSendFromDir(int32_t index, const std::string& name);
  void AbortAutoBinSend(int32_t index);
  void AbortAutoBinReceive(int32_t index);
  void AutoBinStopButtonClick();
  // The panel for the channel on screen (also when a channel becomes current).
  void UpdateAutoBinPanel();
  // The program ends (the window's close, before the link's): every
  // reception still running is cut, its station told while the driver is
  // in host mode, and named in its channel, so the history keeps it.
  void ProgramEnding();
  // The window goes: sends closed without a word; a reception no close
  // ended is cut and named as ProgramEnding does, its station untold.
  void FormDestroy();

  const TAutoBinSender& Sender() const { return Send; }
  const TAutoBinReceiver& Receiver() const { return Receive; }

private:
  void FitChannelCount();
  bool OwnedByOtherSend(int32_t index);
  // Both send menu items for the channel on screen; autoBinFree: the
  // AutoBin panel shows nothing there.
  void UpdateSendMenus(bool autoBinFree);

  // IAutoBinPort
  bool InHostmode() const override;
  bool Connected(int32_t channel) const override;
  void SendInfo(int32_t channel, const std::string& data) override;
  bool SendBinary(int32_t channel, const std::string& data) override;
  bool MaySendBlock(int32_t channel) const override;
  int32_t BlocksNotSent(int32_t channel) const override;
  bool OtherSendOwns(int32_t channel) const override;
  void ChannelNotice(int32_t index, const std::string& text, TAutoBinColor color) override;
  void MonitorNotice(const std::string& text, TAutoBinColor color) override;
  void SendEnded(int32_t index) override;

  TVantrelleState& State;
  TChannelOutput& Output;
  IAutoBinPanelView& Panel;
  std::string Folder;
  TAutoBinSender Send;
  TAutoBinReceiver Receive;
  // The driver's drop count of each channel (driver's) when a send began
  // there (its header): a count grown since means blocks of it were lost.
  std::vector<uint64_t> DropsSeen = std::vector<uint64_t>(11, 0);
  void NoteDrops(int32_t channel);
};
