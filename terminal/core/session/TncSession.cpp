#include "terminal/core/session/TncSession.h"

#include "common/TextTrim.h"
#include "driver/uHostmodeFactory.h"
#include "terminal/core/connect/ConnectControl.h"
#include "terminal/core/session/DriverCreation.h"
#include "terminal/core/config/uAppConfig.h"

#include <algorithm>
#include <exception>

namespace {
constexpr TColor kRed = 255;
constexpr TColor kGrey = 0x808080;
constexpr TColor kMagenta = 0xFF00FF;
// Deliveries the close makes before the deinit answers are shown: enough
// for a full event queue, a bound for a peer that keeps it full.
constexpr size_t kCloseEventBatches =
    std::max(kEventQueueLimit / kEventBatchLimit, kEventQueueByteLimit / kEventBatchByteLimit) + 2;

// What a close could not send: the operator's own lines are shown in their
// channel (they stay in its history), a station's output in the monitor.
void TellUnsent(const std::vector<TChannelSendQueue::TUnsent>& unsent, const std::string& why, TVantrelleState& state,
                TChannelOutput& output) {
  for (const auto& u : unsent) {
    const std::string kanal = "Kanal " + std::to_string(u.Channel);
    if (u.StationBytes > 0)
      output.AddMonitorLine("*** " + kanal + ": " + std::to_string(u.StationBytes) +
                                " Bytes Ausgabe an die Station nicht gesendet (" + why + ") ***",
                            ThemeColors.ColorMonitorAlert);
    for (std::string line : u.Typed) {
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
      if (state.ValidChannel(u.Channel - 1))
        output.AddChannelText(u.Channel - 1, "\r*** Nicht gesendet (" + why + "): " + line + " ***\r",
                              ThemeColors.ColorErrorText);
      output.AddMonitorLine("*** " + kanal + ": eine getippte Zeile nicht gesendet (" + why + ") ***",
                            ThemeColors.ColorMonitorAlert);
    }
  }
}
// The driver's reports in the form the session names its own drops in.
std::vector<TChannelSendQueue::TUnsent> AsUnsent(std::vector<TTxNotSent> reports) {
  std::vector<TChannelSendQueue::TUnsent> unsent;
  for (auto& r : reports) {
    if (r.Typed.empty() && r.OtherBytes == 0) continue;
    TChannelSendQueue::TUnsent u;
    u.Channel = r.Channel;
    u.StationBytes = r.OtherBytes;
    u.Typed = std::move(r.Typed);
    unsent.push_back(std::move(u));
  }
  return unsent;
}
}  // namespace

std::vector<std::string> SplitCommandList(const std::string& text) {
  std::vector<std::string> list;
  std::string item;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
        item.push_back('"');
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == ',' && !quoted) {
      list.push_back(TrimBlanksAndControls(item));
      item.clear();
    } else {
      item.push_back(c);
    }
  }
  list.push_back(TrimBlanksAndControls(item));
  return list;
}

TTncSession::TTncSession(TVantrelleState& state, IVantrelleView& view, TChannelOutput& output, IClock& clock,
                         TDriverFactory factory, std::shared_ptr<IGuiPoster> poster)
    : Status(state, view, output, clock), WriteCapture(state, output),
      Received(state, output, WriteCapture, clock, Stages), Monitor(output, Stages), State(state), View(view), Output(output), Clock(clock),
      Factory(std::move(factory)), Poster(std::move(poster)) {
  // A capture and a round-trip measurement belong to the station that
  // started them, not to the channel.
  ConnectionEnd.Add("Schreibmodus", [this](int32_t index) { WriteCapture.EndOnDisconnect(index + 1); });
  // So does a file transfer: nothing of it may reach the next station.
  ConnectionEnd.Add("AutoBin", [this](int32_t index) { Stages.AutoBin->ConnectionEnded(index + 1); });
  ConnectionEnd.Add("7plus", [this](int32_t index) { Stages.SevenPlus->ChannelDisconnected(index + 1); });
  // Text that waited behind a file was meant for this station: it goes,
  // and is named.
  ConnectionEnd.Add("Sendewarteschlange", [this](int32_t index) {
    auto u = State.Outgoing.TakeForEndedLink(index + 1);
    if (u.StationBytes > 0 || !u.Typed.empty()) TellUnsent({std::move(u)}, "Verbindung beendet", State, Output);
  });
  ConnectionEnd.Add("RTT", [this](int32_t index) {
    if (!State.ValidChannel(index)) return;
    auto& ch = State.Channel(index);
    ch.RttTokens.clear();
    ch.RttSentTokens.clear();
    ch.RttStartTicks = 0;
    ch.RttReflected.clear();
  });
  // Text the window still held for a link that is over: its end names it
  // as the driver names what it held.
  State.Outgoing.OnLinkEnded = [this](const TChannelSendQueue::TUnsent& u) {
    TellUnsent({u}, "Verbindung beendet", State, Output);
  };
  State.Outgoing.OnRefused = [this](int32_t channel, size_t bytes) {
    Output.AddMonitorLine("*** Kanal " + std::to_string(channel) + ": " + std::to_string(bytes) +
                              " Bytes Ausgabe verworfen \xE2\x80\x93 zu viel wartet auf Sendung ***",
                          ThemeColors.ColorMonitorAlert);
  };
  // A file being sent owns its channel: the queue asks the transfers.
  State.Outgoing.RunningSend = [this](int32_t channel) {
    std::string owner = Stages.AutoBin->RunningSend(channel);
    return owner.empty() ? Stages.SevenPlus->RunningSend(channel) : owner;
  };
}

TTncSession::~TTncSession() {
  State.Outgoing.RunningSend = nullptr;
  State.Outgoing.OnRefused = nullptr;
  State.Outgoing.OnLinkEnded = nullptr;
  // The opener thread uses the driver; it ends before anything goes.
  if (OpenThread) CancelOpen();
}

bool TTncSession::AnySendRunning() const {
  return Stages.AutoBin->IsAutoBinBusy() || Stages.SevenPlus->IsSendBusy();
}

void TTncSession::ReportError(const std::string& what) {
  Output.AddMonitorLine("*** Fehler: " + what + " ***", ThemeColors.ColorMonitorAlert);
}

template <class F>
void TTncSession::Guarded(F&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    ReportError(e.what());
  } catch (...) {
    ReportError("unbekannte Ausnahme");
  }
}

void TTncSession::CreateDriver() {
  if (State.Driver) return;
  ::CreateDriver(State, Factory, Output);
  if (!State.Driver) return;
  State.Driver->SetChannelCount(State.ChannelCount);
  State.Driver->SetPollChannel(0, true);
  TTerminalDriverEvents ev;
  ev.OnData = [this](int32_t ch, const std::string& d) { Guarded([&] { Received.HandleChannelData(ch, d); }); };
  ev.OnMonitor = [this](int32_t ch, const std::string& l) { Guarded([&] { Monitor.HandleMonitorLine(ch, l); }); };
  ev.OnStatus = [this](int32_t ch, const std::string& s) {
    Guarded([&] {
      Status.HandleStatus(ch, s);
      if (OnStatus) OnStatus(ch, s);
      if (IsConnectFailureText(s)) AskLinkState(ch);
    });
  };
  ev.OnChannelStatus = [this](int32_t ch, const TChannelStatus& st) {
    Guarded([&] { Status.HandleChannelStatus(ch, st); });
  };
  ev.OnResync = [this](bool ok) {
    Guarded([&] {
      Status.HandleResync(ok);
      // The driver kept its queue: the sends go on, unless blocks of
      // theirs were dropped.
      Stages.AutoBin->LinkResync();
      Stages.SevenPlus->LinkResync();
    });
  };
  ev.OnDebug = [this](const std::string& msg) { Guarded([&] { Status.HandleDebug(msg); }); };
  ev.OnConnect = [this](int32_t ch, const std::string& call) {
    Guarded([&] {
      if (OnConnect) OnConnect(ch, call);
      AskLinkState(ch);
    });
  };
  ev.OnDisconnect = [this](int32_t ch) {
    Guarded([&] {
      HandleDisconnect(ch);
      AskLinkState(ch);
    });
  };
  ev.OnParameter = [this](int32_t ch, const std::string& param, const std::string& value) {
    Guarded([&] {
      if (param == kParamQueryAnswer)
        Status.HandleQueryAnswer(ch, value);
      else
        HandleTncParameter(param, value);
    });
  };
  // Received data reaches its handlers when it arrives, not at the next
  // tick. While an open runs the init list has not gone out: the events
  // wait for the tick that follows it.
  ev.OnEventsWaiting = [this] {
    if (!State.Driver || OpenThread) return;
    Guarded([&] { State.Driver->ProcessEvents(); });
  };
  State.Driver->SetEvents(std::move(ev));
}

void TTncSession::AskLinkState(int32_t channel) {
  // The status bar shows the channel on screen: after a link event there
  // it shows what the TNC says now, not what it said before the event.
  // An AGWPE driver answers "L" itself, from its connection table.
  if (channel < 1 || channel != State.CurrentChannel + 1 || !State.Driver || !State.Driver->InHostmode()) return;
  State.Driver->SendQuery(channel, "L");
  State.LastLinkQueryTick = Clock.NowMs();
}

void TTncSession::HandleDisconnect(int32_t channel) {
  // What belonged to the station ends first, so nothing of it reaches
  // the next station on the channel.
  if (State.ValidChannel(channel - 1)) {
    for (const auto& error : ConnectionEnd.EndConnection(channel - 1)) ReportError(error);
  }
  if (OnDisconnect) OnDisconnect(channel);
}

void TTncSession::HandleTncParameter(const std::string& param, const std::string& value) {
  if (param == kParamNotSent) {
    if (!State.Driver) return;
    std::vector<TTxNotSent> linkFault, connectionEnded, setupFailed, cut;
    for (auto& r : State.Driver->TakeNotSent())
      (r.SetupFailed ? setupFailed : r.ConnectionEnded ? connectionEnded : r.WriteCut ? cut : linkFault)
          .push_back(std::move(r));
    TellUnsent(AsUnsent(std::move(cut)),
               "Schreiben zum TNC abgebrochen, der Anfang kann die Station erreicht haben", State, Output);
    TellUnsent(AsUnsent(std::move(linkFault)), "Verbindung zum TNC gest\xC3\xB6rt", State, Output);
    TellUnsent(AsUnsent(std::move(connectionEnded)), "Verbindung beendet", State, Output);
    // The connect's failure itself was told just before, with its reason.
    TellUnsent(AsUnsent(std::move(setupFailed)), "Verbindung nicht zustande gekommen", State, Output);
    Stages.AutoBin->LinkResync();
    return;
  }
  if (param == kParamOwnCall) {
    Status.ShowOwnCall(value);
    return;
  }
  const bool lineBack = param == kParamLineBack;
  if ((param != kParamTncRestarted && !lineBack) || !State.Driver || !State.Driver->InHostmode()) return;
  // Everything the init set is gone with the restart: without its own call
  // the TNC refuses connects and ignores calls to the station. Behind a
  // line that was gone it may have been changed meanwhile: set up anew.
  Output.AddMonitorLine(lineBack ? "*** Verbindung zum TNC wieder da \xE2\x80\x93 sende Init erneut ***"
                                 : "*** TNC neu gestartet \xE2\x80\x93 sende Init erneut ***",
                        ThemeColors.ColorTncNotice);
  SendTncInit();
  if (!State.Driver || IsAgwpeDriver()) return;
  State.Driver->SendQuery(0, "M");
  // What the TNC now holds goes to the status bar.
  State.Driver->SendQuery(0, "I");
}

void TTncSession::MenuTNCOpenClick() {
  // A running open is settled first: the driver turns active when Open
  // returns, before the posted end handler has started the session, and
  // its notices must come before ours.
  if (OpenThread) WaitForOpen();
  if (State.Driver && State.Driver->Active()) {
    Output.AddMonitorLine("[TNC] Port ist bereits offen.", ThemeColors.ColorLogText);
    return;
  }
  CreateDriver();
  if (!State.Driver) return;  // CreateDriver has said why
  const std::string& port = AppConfig.V24.Port;
  Output.AddMonitorLine("[TNC] \xC3\x96" "ffne Port " + port + " ...", ThemeColors.ColorTncNotice);
  View.SetStatusPanel(7, "\xC3\x96" "ffne Port " + port + " ...");
  View.SetBusyCursor(true);
  OpenThread = TTNCOpenThread::Start(*State.Driver, Poster, [this](TTNCOpenThread& t) { OpenThreadTerminated(t); });
}

void TTncSession::WaitForOpen() {
  auto t = OpenThread;  // keeps it alive while its end handler runs
  if (t) t->Wait();
  OpenThread.reset();
}

void TTncSession::CancelOpen() {
  auto t = OpenThread;
  OpenThread.reset();
  if (!t) return;
  t->Abandon();
  // Close makes a probing Open give up at once instead of after seconds.
  if (State.Driver) State.Driver->Close();
  t->Wait();
  View.SetBusyCursor(false);
}

void TTncSession::OpenThreadTerminated(TTNCOpenThread& sender) {
  View.SetBusyCursor(false);
  OpenThread.reset();
  if (sender.Success() && State.Driver && State.Driver->InHostmode()) {
    Output.AddMonitorLine("[TNC] Port erfolgreich ge\xC3\xB6" "ffnet.", ThemeColors.ColorMonitorInfo);
    StartHostmodeSession();
    return;
  }
  Output.AddMonitorLine("[TNC] \xC3\x96" "ffnen fehlgeschlagen \xE2\x80\x93 TNC aus? Kabel? Port von anderem Programm belegt?",
                        ThemeColors.ColorMonitorAlert);
  // The own call still the placeholder: a first start, or one whose
  // settings were never made. A newcomer learns where both are set.
  const std::string ownCall = TrimBlanksAndControls(AppConfig.TNC.MyCall);
  if (ownCall.empty() || ownCall == DefaultAppConfig().TNC.MyCall) {
    Output.AddMonitorLine("[TNC] Anschluss des TNC und eigenes Rufzeichen werden unter \"Programm\" \xE2\x86\x92 "
                          "\"Einstellungen\" eingestellt.",
                          ThemeColors.ColorMonitorInfo);
  }
  // The driver's line before this one named the device and the reason;
  // the status bar keeps them in view, in place of the bare "not
  // reachable" (the panel has no room for both).
  const std::string why = State.Driver ? State.Driver->OpenFailure() : std::string();
  View.SetStatusPanel(7, why.empty() ? std::string("TNC nicht erreichbar") : why);
}

void TTncSession::StartHostmodeSession() {
  View.SetStatusPanel(7, "Hostmode aktiv, verbinde...");
  SendTncInit();
  if (!State.Driver) return;
  State.Driver->SendQuery(0, "M");
  if (!IsAgwpeDriver()) State.Driver->EnablePolling(kDriverPollMs);
  View.SetPollTimer(true);
  const uint64_t now = Clock.NowMs();
  State.LastLinkQueryTick = now - 6000;
  State.LastCaptionTick = now - 4000;
  View.SetStatusPanel(7, "Hostmode aktiv, Polling l\xC3\xA4uft");
  Status.UpdateChannelCaptions();
  View.SetLinkQueryTimer(true, 200);
  Output.AddMonitorLine("*** TNC verbunden \xE2\x80\x93 Hostmode aktiv ***", ThemeColors.ColorTncNotice);
}

bool TTncSession::IsTheNetNodeTransport() const {
  // The driver in use knows what it talks to; the settings only say what
  // the next driver will be.
  const TTransportKind kind =
      State.Driver ? State.Driver->Kind()
                   : DetectTransportKind(AppConfig.V24.Port, static_cast<TTransportKind>(AppConfig.V24.Transport));
  return kind == tkTNNSerial || kind == tkTNNSocket;
}

bool TTncSession::IsAgwpeDriver() const { return State.Driver && State.Driver->Kind() == tkAGWPE; }

void TTncSession::SendTncInit() {
  if (!State.Driver) return;
  ITerminalDriver& d = *State.Driver;
  const auto& tnc = AppConfig.TNC;
  d.SetMyCall(tnc.MyCall);
  if (IsAgwpeDriver()) {
    d.SendCommand(0, "I " + tnc.MyCall);
    return;
  }
  const std::string& list = IsTheNetNodeTransport() ? tnc.InitTNN : tnc.Init;
  if (!list.empty()) {
    for (const auto& item : SplitCommandList(list)) {
      if (!item.empty()) d.SendCommand(0, item);
    }
  }
  // No pauses between them: the driver sends each command only once the
  // TNC has answered the one before, and the GUI thread never sleeps.
  d.SendCommand(0, "I " + tnc.MyCall);
  d.SendCommand(0, "Y " + std::to_string(State.ChannelCount));
}

void TTncSession::SendTncDeinit() {
  if (!State.Driver || IsAgwpeDriver()) return;
  const std::string& list = IsTheNetNodeTransport() ? AppConfig.TNC.DeinitTNN : AppConfig.TNC.Deinit;
  if (list.empty()) return;
  for (const auto& item : SplitCommandList(list)) {
    if (!item.empty()) State.Driver->SendCommand(0, item);
  }
}

void TTncSession::ShowDeinitAnswers() {
  // The TNC's answers to the deinit (an error too) reach the monitor pane
  // before the link closes, as those of the init do.
  if (!State.Driver || !State.Driver->InHostmode()) return;
  State.Driver->FlushTx();
  // Batch by batch, as far as a full event queue goes: what a flooding
  // peer adds meanwhile cannot hold the close.
  for (size_t i = 0; i < kCloseEventBatches && State.Driver && State.Driver->EventsWaiting(); ++i)
    Guarded([&] { State.Driver->ProcessEvents(); });
}

void TTncSession::PollTimerTick() {
  // A handler that runs a nested event loop must not start a second tick.
  // While an open runs, the init list has not gone out yet: no queries
  // may overtake it.
  if (InPollTick || !State.Driver || OpenThread) return;
  InPollTick = true;
  struct TLeave {
    bool& Flag;
    ~TLeave() { Flag = false; }
  } leave{InPollTick};
  const uint64_t now = Clock.NowMs();
  Guarded([&] { State.Driver->ProcessEvents(); });
  if (!State.Driver || !TickWorkDue(now)) return;
  Guarded([&] {
    IAutoBinStages& autoBin = *Stages.AutoBin;
    autoBin.AutoBinSendTick();
    if (!State.Driver) return;  // a handler closed the link
    Stages.SevenPlus->SendTick();
    // After the sends' steps: text whose file went through this tick
    // follows its last piece.
    State.Outgoing.Release();
    ITerminalDriver& d = *State.Driver;
    // The link state also on AGWPE, where the driver answers it from its
    // own table: the panels follow the channel on screen, a new one too.
    if (now - State.LastLinkQueryTick >= kLinkQueryMs && d.InHostmode()) {
      d.SendQuery(State.CurrentChannel + 1, "L");
      State.LastLinkQueryTick = now;
    }
    if (!IsAgwpeDriver()) {
      if (now - State.LastModeQueryTick >= kModeQueryMs && d.InHostmode()) {
        d.SendQuery(0, "M");
        State.LastModeQueryTick = now;
      }
      if (now - State.LastBufferQueryTick >= kBufferQueryMs && d.InHostmode()) {
        d.SendQuery(0, "@B");
        State.BufferQueryPending = true;
        State.LastBufferQueryTick = now;
      }
    }
    if (now - State.LastCaptionTick >= kCaptionMs) {
      Status.UpdateChannelCaptions();
      State.LastCaptionTick = now;
    }
    const bool busy = autoBin.IsAutoBinBusy();
    autoBin.UpdateAutoBinPanel(busy);
    AutoBinPanelIdle = !busy;
  });
}

bool TTncSession::TickWorkDue(uint64_t now) const {
  // Most ticks of an idle link have nothing to do: no transfer runs, its
  // panel already shows idle, and no query or caption is due.
  if (!AutoBinPanelIdle || AnySendRunning() || State.Outgoing.HoldingAny() || Stages.AutoBin->AwaitsConfirmation())
    return true;
  if (now - State.LastCaptionTick >= kCaptionMs) return true;
  if (!State.Driver->InHostmode()) return false;
  if (now - State.LastLinkQueryTick >= kLinkQueryMs) return true;
  return !IsAgwpeDriver() &&
         (now - State.LastModeQueryTick >= kModeQueryMs || now - State.LastBufferQueryTick >= kBufferQueryMs);
}

void TTncSession::LinkQueryTimerTick() {
  if (!State.Driver) return;
  View.SetLinkQueryTimer(false, 0);
  // Queued at once; the driver's lock-step spaces them on the line.
  for (int32_t ch = 1; ch <= State.ChannelCount; ++ch) State.Driver->SendQuery(ch, "L");
}

bool TTncSession::SendsMayEnd(const char* autoBinQuestion, const char* sevenPlusQuestion) {
  bool asked = false, yes = true;
  if (Stages.AutoBin->IsAutoBinBusy()) {
    asked = true;
    yes = View.AskYesNo(autoBinQuestion);
  } else if (Stages.SevenPlus->IsSendBusy()) {
    asked = true;
    yes = View.AskYesNo(sevenPlusQuestion);
  }
  // The question turns the event loop: a close meanwhile took the driver.
  return yes && (!asked || State.Driver);
}

void TTncSession::MenuResyncClick() {
  if (!State.Driver) return;
  if (State.Driver->Active()) {
    // The driver keeps its queue across the resync: a running send goes
    // on afterwards, and is not asked about.
    Output.AddMonitorLine("*** Manueller Resync angefordert ***", ThemeColors.ColorTncNotice);
    View.SetStatusPanel(7, "Resync l\xC3\xA4uft...");
    State.Driver->RequestResync();
    return;
  }
  Output.AddMonitorLine("[Resync] TNC nicht verbunden.", kRed);
  View.SetStatusPanel(7, "TNC nicht verbunden");
}

void TTncSession::MenuTNCCloseClick() {
  if (!State.Driver) {
    Output.AddMonitorLine("[TNC] Kein Port offen.", ThemeColors.ColorLogText);
    return;
  }
  if (!SendsMayEnd("AutoBin-\xC3\x9C" "bertragung l\xC3\xA4uft. TNC jetzt schlie\xC3\x9F" "en?",
                   "7plus-Versand l\xC3\xA4uft. TNC jetzt schlie\xC3\x9F" "en?"))
    return;
  View.SetPollTimer(false);
  View.SetLinkQueryTimer(false, 0);
  if (OpenThread) CancelOpen();
  Stages.AutoBin->LinkClosing();
  Stages.SevenPlus->LinkClosing();
  WriteCapture.EndAllOnLinkClose();
  // What waited behind those sends goes out before the link closes.
  TellUnsent(State.Outgoing.ReleaseAtClose(), "TNC geschlossen", State, Output);
  if (State.Driver->InHostmode()) SendTncDeinit();
  ShowDeinitAnswers();
  Stages.Mailbox->EndSessionOnLinkClose();
  Output.AddMonitorLine("[TNC] Schlie\xC3\x9F" "e Port ...", ThemeColors.ColorTncNotice);
  View.SetStatusPanel(7, "Port geschlossen");
  // Close lets the deinit commands and goodbye texts go out first; what it
  // could not send is named.
  State.Driver->Close();
  TellUnsent(AsUnsent(State.Driver->TakeNotSent()), "TNC geschlossen", State, Output);
  State.Driver.reset();
  State.Outgoing.DropAll();
  for (int32_t i = 0; i < State.ChannelCount; ++i) {
    View.SetChannelCaption(i, std::to_string(i + 1) + ":...........", kGrey);
  }
  View.SetStatusPanel(1, "M.Mode: -");
  View.SetStatusPanel(2, "Puffer: -");
  View.SetStatusPanel(3, "Not Disp LS: - / RP: -");
  View.SetStatusPanel(4, "Not Sent PA: -");
  View.SetStatusPanel(5, "Tries: -");
  View.SetStatusPanel(6, "Unack: -");
  View.SetStatusPanel(7, "TNC getrennt");
  Output.AddMonitorLine("*** TNC getrennt ***", kMagenta);
}

void TTncSession::MenuTNCReopenClick() {
  if (State.Driver && State.Driver->Active()) MenuTNCCloseClick();
  MenuTNCOpenClick();
}

void TTncSession::FormClose() {
  View.SetPollTimer(false);
  View.SetLinkQueryTimer(false, 0);
  if (OpenThread) CancelOpen();
  if (!State.Driver) return;
  WriteCapture.EndAllOnProgramEnd();
  // The operator's lines that waited go out as at "TNC schließen"; those
  // behind a send still running are named in their channel's history.
  TellUnsent(State.Outgoing.ReleaseAtClose(), "Programm beendet", State, Output);
  // A backlog the driver still holds for a channel cannot be promised to
  // go out in the close: it is taken back and named the same way. Outside
  // host mode the close sends nothing, and the driver gives back all.
  TellUnsent(AsUnsent(State.Driver->TakeBacklogsAtClose()),
             State.Driver->InHostmode() ? "Programm beendet" : "Programm beendet, keine Verbindung zum TNC", State,
             Output);
  if (State.Driver->InHostmode()) SendTncDeinit();
  Stages.Mailbox->EndSessionOnLinkClose();
  // The window goes at once: what the close owes the TNC (the queue with
  // the deinit, leaving host mode) is sent off the GUI thread, for as long
  // as the TNC answers, and nobody is left to show the answers.
  Closer.CloseInBackground(std::move(State.Driver));
  State.Outgoing.DropAll();
}

void TTncSession::TellWhatTheClosesCouldNotSend() {
  TellUnsent(AsUnsent(Closer.TakeNotSentOfEnded()), "Programm beendet, keine Verbindung zum TNC", State, Output);
}
