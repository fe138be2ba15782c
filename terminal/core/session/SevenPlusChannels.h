#pragma once
// 7PLUS on the channels, for the main window: the menu item "7plus-Datei
// senden" with its checks, the piece handler that queues the pieces for
// the channel the send started on, the poll-tick step that hands them to
// the driver as its transmit queue drains, and the receiver stage with its
// three event handlers (the file saved in SevenPlusDir, log lines in the
// monitor, START and ENDE markers in the channel terminal). GUI thread only;
// decoding a complete transfer and writing files run on the store worker
// (given a poster), and their notices come back to the GUI thread.
#include "terminal/core/session/DispatchStages.h"
#include "terminal/core/window/ChannelOutput.h"
#include "terminal/core/window/VantrelleState.h"
#include "transfer/core/SevenPlusStoreWorker.h"
#include "transfer/core/uSevenPlusTransfer.h"

#include <cstdint>
#include <functional>
#include <string>

class TSevenPlusChannels final : public ISevenPlusStage {
public:
  // The most channels any driver uses; the dispatch skips the others.
  static constexpr int32_t kChannels = 10;

  // Without a poster, decoding and writing happen at once on the GUI thread.
  TSevenPlusChannels(TVantrelleState& state, TChannelOutput& output,
                     std::shared_ptr<IGuiPoster> poster = nullptr);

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
  // A resync keeps the driver's queue: the sends go on (pieces the driver
  // dropped end their send at the next tick).
  void LinkResync() override {}
  void LinkClosing() override { CancelSends("TNC geschlossen"); }

  // Refuses a second send on the channel of a running one, naming it.
  void MenuSevenPlusSendClick();
  // The piece handler of a send: queues the piece for the bound channel.
  bool SendSevenPlusChunk(const std::string& piece, std::string& error);
  // The station on channel (driver's, 1 = first) is gone: its reception
  // starts afresh, the parts it sent complete are kept as part files, and
  // what is left of a send to it is dropped.
  void ChannelDisconnected(int32_t channel) override;
  // The program ends: every channel's complete parts are kept as part
  // files, and a part still coming in is named in its channel as lost.
  void ProgramEnding();

  // The two places where reception makes files: a decoded file and the
  // part files of a transfer that is no whole file. Both hand the writing
  // to the store worker.
  void HandleSevenPlusFile(int32_t channel, const std::string& fileName, const std::string& data,
                           int32_t corrupted, int32_t missing);
  void HandleSevenPlusPartFiles(int32_t channel, TSevenPlusPartArray parts);
  void HandleSevenPlusLog(int32_t channel, const std::string& msg, bool isError);
  void HandleSevenPlusMarker(int32_t channel, const std::string& line);

  TSevenPlusReceiver Receiver{kChannels};
  TSevenPlusSendQueue SendQueue;

private:
  // What became of a file or of part files, told on the GUI thread.
  struct TStoredFile {
    std::string FileName;  // the sender's
    std::size_t Size = 0;
    int32_t Corrupted = 0, Missing = 0;
    bool Refused = false;  // the name was unusable: stored under FallbackName
    std::string Path, Error;
  };
  struct TStoredParts {
    std::string Folder;
    std::vector<std::string> Written;
    std::string Error;
  };
  // Worker side: plain file work, no output.
  // ask: the job's share of the station's budget (none: not counted).
  static TStoredFile StoreFile(const std::string& folder, const std::string& fileName, const std::string& data,
                               int32_t corrupted, int32_t missing, TSevenPlusStoreAsk* ask);
  static TStoredParts StoreParts(const std::string& folder, const TSevenPlusPartArray& parts,
                                 TSevenPlusStoreAsk* ask);
  // GUI side of the station's budget. Open: a job that may write up to
  // files files taking about bytes on the disk together gets its
  // allowance, and that much is set aside at once (none without a budget;
  // refused when not even the first file of firstBytes fits: the station
  // and the operator were told, nothing is to be stored). It may write no
  // more files than were set aside. Close, when the job is done: what it
  // stored is charged instead, the rest given back (true: the allowance
  // refused something, which was told).
  struct TJobBudget;
  std::shared_ptr<TJobBudget> OpenBudget(int32_t channel, uint64_t firstBytes, uint64_t bytes, uint32_t files,
                                         const std::string& what, bool& refused);
  bool CloseBudget(int32_t channel, const std::shared_ptr<TJobBudget>& budget, const std::string& what);
  // GUI side: the notices.
  void TellFile(int32_t channel, const TStoredFile& file);
  void TellParts(int32_t channel, const TStoredParts& parts);
  void DecodeAndStore(int32_t channel, TSevenPlusCompleteTransfer transfer);

  void Terminal(int32_t channel, const std::string& text, TColor color);
  // The part the channel is collecting, if any, is lost with the program's
  // end: said in the channel, where the saved history keeps it.
  void TellPartCutByEnd(int32_t channel);
  void CancelSends(const std::string& why);

  TVantrelleState& State;
  TChannelOutput& Output;
  int32_t SendChannel = 0;  // the channel of the send being queued
  std::string SendNames[kChannels + 1];  // the file of each channel's send
  // Last: it goes first, finishing its jobs while everything they tell
  // still exists.
  TSevenPlusStoreWorker Store;
};
