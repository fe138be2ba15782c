#pragma once
// 7PLUS on the channels, for the main window: the menu item "7plus-Datei
// senden" with its checks, the piece handler that queues the pieces for
// the channel the send started on, the poll-tick step that hands them to
// the driver as its transmit queue drains, and the receiver stage with its
// three event handlers (the file saved in SevenPlusDir, log lines in the
// monitor, START and ENDE markers in the channel terminal). GUI thread only.
#include "terminal/core/session/DispatchStages.h"
#include "terminal/core/window/ChannelOutput.h"
#include "terminal/core/window/VantrelleState.h"
#include "transfer/core/uSevenPlusTransfer.h"

#include <cstdint>
#include <functional>
#include <string>

class TSevenPlusChannels final : public ISevenPlusStage {
public:
  // The most channels any driver uses; the dispatch skips the others.
  static constexpr int32_t kChannels = 10;

  TSevenPlusChannels(TVantrelleState& state, TChannelOutput& output);

  // The window's dialogs: the file to send ("" when cancelled; folder,
  // title, filter) and a message box.
  std::function<std::string(const std::string&, const std::string&, const std::string&)> ChooseFile;
  std::function<void(const std::string&)> ShowMessage;
  // Any AutoBin transfer running.
  std::function<bool()> AutoBinBusy;
  // The rest of the received-data handling, for text the receiver hands on
  // before a marker (TReceivedData::HandleStationText).
  std::function<void(int32_t channel, const std::string& text)> HandOnEarly;

  // ISevenPlusStage
  void ProcessText(int32_t channel, const std::string& text, std::string& passThrough) override;
  // A send owns its channel until the driver has written its last piece.
  std::string RunningSend(int32_t channel) const override;
  bool IsSendBusy() const override { return !SendQueue.Empty(); }
  // Poll timer: hands queued pieces to the driver while its queue has room.
  void SendTick() override;
  // The rest of every send is dropped, with a notice.
  void LinkResync() override { CancelSends("Resync"); }
  void LinkClosing() override { CancelSends("TNC geschlossen"); }

  // Refuses a second send on the channel of a running one, naming it.
  void MenuSevenPlusSendClick();
  // The piece handler of a send: queues the piece for the bound channel.
  bool SendSevenPlusChunk(const std::string& piece, std::string& error);
  // The station on channel (driver's, 1 = first) is gone: its reception
  // starts afresh and what is left of a send to it is dropped.
  void ChannelDisconnected(int32_t channel) override;

  void HandleSevenPlusFile(int32_t channel, const std::string& fileName, const std::string& data,
                           int32_t corrupted, int32_t missing);
  void HandleSevenPlusLog(int32_t channel, const std::string& msg, bool isError);
  void HandleSevenPlusMarker(int32_t channel, const std::string& line);
  void HandleSevenPlusPartFiles(int32_t channel, const TSevenPlusPartArray& parts);

  TSevenPlusReceiver Receiver{kChannels};
  TSevenPlusSendQueue SendQueue;

private:
  void Terminal(int32_t channel, const std::string& text, TColor color);
  void CancelSends(const std::string& why);

  TVantrelleState& State;
  TChannelOutput& Output;
  int32_t SendChannel = 0;  // the channel of the send being queued
  std::string SendNames[kChannels + 1];  // the file of each channel's send
};
