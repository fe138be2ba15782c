#include "terminal/core/session/AutoBinTransfers.h"

#include "terminal/core/window/ThemeColors.h"

namespace {

constexpr TColor kAbortGreen = 0x008000;

TColor ColorOf(TAutoBinColor c) {
  switch (c) {
    case TAutoBinColor::ChannelInfo: return ThemeColors.ColorChannelInfo;
    case TAutoBinColor::TxText: return ThemeColors.ColorTxText;
    case TAutoBinColor::ErrorText: return ThemeColors.ColorErrorText;
    case TAutoBinColor::MonitorAlert: return ThemeColors.ColorMonitorAlert;
    case TAutoBinColor::SuccessText: return ThemeColors.ColorSuccessText;
    case TAutoBinColor::TransferText: return ThemeColors.ColorTransferText;
    case TAutoBinColor::ChannelAlert: return ThemeColors.ColorChannelAlert;
    case TAutoBinColor::AbortEcho: return kAbortGreen;
  }
  return ThemeColors.ColorChannelInfo;
}

}  // namespace

TAutoBinTransfers::TAutoBinTransfers(TVantrelleState& state, TChannelOutput& output, IClock& clock,
                                     IAutoBinPanelView& panel, std::string folder)
    : State(state), Output(output), Panel(panel), Folder(folder), Send(*this, clock, state.ChannelCount),
      Receive(*this, clock, state.ChannelCount, std::move(folder)) {}

void TAutoBinTransfers::FitChannelCount() {
  if (Send.ChannelCount() != State.ChannelCount) Send.SetChannelCount(State.ChannelCount);
  if (Receive.ChannelCount() != State.ChannelCount) Receive.SetChannelCount(State.ChannelCount);
}

void TAutoBinTransfers::HandleAutoBinAnswer(int32_t channel, const std::string& data) {
  FitChannelCount();
  // While a file comes in on the channel its bytes are the file's, not
  // answers to a send whose confirmation is still awaited there.
  const int32_t i = channel - 1;
  if (i >= 0 && i < Receive.ChannelCount() && Receive.Receive(i).State == abReceiving && !Send.Send(i).OwnsChannel())
    return;
  Send.HandleAutoBinAnswer(channel, data);
}

bool TAutoBinTransfers::ProcessAutoBinRx(int32_t channel, const std::string& data, size_t& headerAt) {
  FitChannelCount();
  // Every station's file is charged to its day's budget.
  Receive.SetStoreGate(State.StoreBudget.get());
  const TAutoBinRxResult r = Receive.ProcessAutoBinRx(channel, data);
  headerAt = r.HeaderAt;
  return r.Taken;
}

bool TAutoBinTransfers::IsAutoBinBusy() const { return Send.AnyActive() || Receive.AnyReceiving(); }

std::string TAutoBinTransfers::RunningSend(int32_t channel) const {
  const int32_t i = channel - 1;
  if (i < 0 || i >= Send.ChannelCount()) return {};
  // From the header until the link has taken the file's last block: its
  // receiver counts every byte after the header as the file's, and text
  // queued behind the last block follows it.
  // Until the link has taken its last block.
  const TAutobinSend& s = Send.Send(i);
  if (!s.OwnsChannel()) return {};
  return "AutoBin-Versand von " + s.FileName;
}

bool TAutoBinTransfers::OwnedByOtherSend(int32_t index) {
  // A second AutoBin send gets the sender's own notice.
  if (!State.ValidChannel(index) || (index < Send.ChannelCount() && Send.Send(index).Active &&
                                     !Send.Send(index).ChannelFreed))
    return false;
  const std::string owner = State.Outgoing.Owner(index + 1);
  if (owner.empty()) return false;
  Output.AddChannelText(index, "\r<VN>: Senden nicht m\xC3\xB6glich, es l\xC3\xA4uft: " + owner + "\r\r",
                        ThemeColors.ColorChannelInfo);
  return true;
}

void TAutoBinTransfers::UpdateSendMenus(bool autoBinFree) {
  const bool channelFree = State.Outgoing.Owner(State.CurrentChannel + 1).empty();
  Panel.SetSendAutoBinFileEnabled(autoBinFree && channelFree);
  // 7PLUS is refused while any AutoBin transfer runs.
  Panel.SetSendSevenPlusFileEnabled(channelFree && !IsAutoBinBusy());
}

void TAutoBinTransfers::AutoBinSendTick() {
  FitChannelCount();
  LinkResync();  // no block goes after one that was lost
  Send.AutoBinSendTick();
  Receive.Tick();
}

void TAutoBinTransfers::UpdateAutoBinPanel(bool busy) {
  if (busy) {
    UpdateAutoBinPanel();
    return;
  }
  Panel.ShowAutoBinPanel(TAutoBinPanelModel{});
  UpdateSendMenus(true);
}

void TAutoBinTransfers::UpdateAutoBinPanel() {
  FitChannelCount();
  const int32_t i = State.CurrentChannel;
  if (!State.ValidChannel(i)) return;
  const TAutoBinPanelModel m = AutoBinPanelFor(Send.Send(i), Receive.Receive(i));
  Panel.ShowAutoBinPanel(m);
  UpdateSendMenus(m.SendMenuEnabled());
}

void TAutoBinTransfers::ConnectionEnded(int32_t channel) {
  FitChannelCount();
  Send.ConnectionEnded(channel);
  Receive.ConnectionEnded(channel);
}

void TAutoBinTransfers::LinkResync() {
  // A resync keeps the driver's queue: only a send of a channel whose
  // blocks the driver dropped ends.
  if (!State.Driver) return;
  FitChannelCount();
  for (int32_t i = 0; i < Send.ChannelCount() && i + 1 < static_cast<int32_t>(DropsSeen.size()); ++i) {
    if (!Send.Send(i).Active) continue;
    if (State.Driver->TxQueueClears(i + 1) != DropsSeen[i + 1]) Send.AbortForLostBlocks(i);
  }
}

void TAutoBinTransfers::NoteDrops(int32_t channel) {
  if (State.Driver && channel >= 0 && channel < static_cast<int32_t>(DropsSeen.size()))
    DropsSeen[channel] = State.Driver->TxQueueClears(channel);
}

void TAutoBinTransfers::LinkClosing() {
  Send.LinkReset();
  Send.LinkClosed();
  Receive.LinkClosed();
}

bool TAutoBinTransfers::SendMenuUsable() const { return State.Driver && State.Driver->InHostmode(); }

void TAutoBinTransfers::StartAutoBinSend(int32_t index, const std::string& path) {
  FitChannelCount();
  if (OwnedByOtherSend(index)) return;
  Send.StartAutoBinSend(index, path);
}

bool TAutoBinTransfers::StartAutoBinSendFromDir(int32_t index, const std::string& name) {
  FitChannelCount();
  if (OwnedByOtherSend(index)) return false;
  return Send.StartAutoBinSendFromDir(index, Folder, name);
}

void TAutoBinTransfers::AbortAutoBinSend(int32_t index) { Send.AbortAutoBinSend(index); }
void TAutoBinTransfers::AbortAutoBinReceive(int32_t index) { Receive.AbortAutoBinReceive(index); }

void TAutoBinTransfers::AutoBinStopButtonClick() {
  FitChannelCount();
  const int32_t i = State.CurrentChannel;
  if (!State.ValidChannel(i)) return;
  // What the panel shows: a send whose channel was freed only waits for
  // its confirmation and is not shown.
  if (Send.Send(i).Active && !Send.Send(i).ChannelFreed) {
    Send.AbortAutoBinSend(i);
  } else if (Receive.Receive(i).State == abReceiving) {
    Receive.AbortAutoBinReceive(i);
  }
}

void TAutoBinTransfers::ProgramEnding() {
  FitChannelCount();
  // Outside host mode the close sends nothing: the station cannot be told.
  Receive.ProgramEnding(State.Driver && State.Driver->InHostmode(), "keine Verbindung zum TNC");
}

void TAutoBinTransfers::FormDestroy() {
  Send.CloseAll();
  // No close ran: the driver goes with the window and sends nothing more.
  FitChannelCount();
  Receive.ProgramEnding(false);
}

bool TAutoBinTransfers::InHostmode() const {
  if (!State.Driver) return false;
  // A host-mode TNC's driver keeps what it is given while it resyncs: the
  // "#ABORT#" after a cut block goes first once the link is back.
  return State.Driver->InHostmode() || (State.Driver->Active() && State.Driver->Kind() != tkAGWPE);
}

bool TAutoBinTransfers::Connected(int32_t channel) const {
  if (!State.Driver) return false;
  if (State.Driver->GetChannelStatus(channel).Connected) return true;
  // A host-mode TNC tells through its link-status answer: state 4 and up
  // is an established link (information transfer and its busy variants).
  if (!State.ValidChannel(channel - 1)) return false;
  const TChannelStatusData& st = State.Channel(channel - 1).ChannelStatus;
  return st.Valid && st.LinkState >= 4;
}

void TAutoBinTransfers::SendInfo(int32_t channel, const std::string& data) {
  if (!State.Driver) return;
  NoteDrops(channel);
  State.Driver->SendInfo(channel, data);
}

bool TAutoBinTransfers::SendBinary(int32_t channel, const std::string& data) {
  return State.Driver && State.Driver->SendBinary(channel, data);
}

bool TAutoBinTransfers::MaySendBlock(int32_t channel) const {
  if (!State.Driver) return false;
  // An AGWPE server reports no free buffers; what it has not sent yet
  // paces the send instead.
  if (State.Driver->Kind() == tkAGWPE) return State.Driver->FramesNotSent(channel) < kAgwpeBlocksAhead;
  // A TNC that stopped answering keeps its last free count: the blocks
  // that have not left the driver bound what the send hands on, so its
  // progress and its waits count what the TNC took (and a resync has
  // little to cut).
  return State.FreeBuffers > 0 && State.Driver->FramesNotSent(channel) < kHostmodeBlocksAhead;
}

int32_t TAutoBinTransfers::BlocksNotSent(int32_t channel) const {
  return State.Driver ? State.Driver->FramesNotSent(channel) : 0;
}

bool TAutoBinTransfers::OtherSendOwns(int32_t channel) const { return !State.Outgoing.Owner(channel).empty(); }

void TAutoBinTransfers::ChannelNotice(int32_t index, const std::string& text, TAutoBinColor color) {
  Output.AddChannelText(index, text, ColorOf(color));
}

void TAutoBinTransfers::MonitorNotice(const std::string& text, TAutoBinColor color) {
  Output.AddMonitorLine(text, ColorOf(color));
}

void TAutoBinTransfers::SendEnded(int32_t) { Panel.SetSendAutoBinFileEnabled(true); }
