#include "terminal/core/session/TerminalDriverAdapter.h"

#include "driver/uDireWolfAGWPE.h"
#include "driver/uHostmodeFactory.h"
#include "terminal/core/config/uAppConfig.h"

TTerminalDriverAdapter::TTerminalDriverAdapter(std::unique_ptr<TTNC3HostmodeBase> driver) : D(std::move(driver)) {}

TTerminalDriverAdapter::~TTerminalDriverAdapter() {
  // The worker stops before the handlers (and what they point into) go.
  D.reset();
}

void TTerminalDriverAdapter::SetEvents(TTerminalDriverEvents events) {
  Events = std::move(events);
  // The driver calls these on the GUI thread only (ProcessEvents and its
  // poster), so they may use Events without a lock.
  D->OnData = [this](TTNC3HostmodeBase*, int ch, const std::string& s) {
    if (Events.OnData) Events.OnData(ch, s);
  };
  D->OnMonitor = [this](TTNC3HostmodeBase*, int ch, const std::string& s) {
    if (Events.OnMonitor) Events.OnMonitor(ch, s);
  };
  D->OnStatus = [this](TTNC3HostmodeBase*, int ch, const std::string& s) {
    if (Events.OnStatus) Events.OnStatus(ch, s);
  };
  D->OnConnect = [this](TTNC3HostmodeBase*, int ch, const std::string& s) {
    if (Events.OnConnect) Events.OnConnect(ch, s);
  };
  D->OnDisconnect = [this](TTNC3HostmodeBase*, int ch) {
    if (Events.OnDisconnect) Events.OnDisconnect(ch);
  };
  D->OnChannelStatus = [this](TTNC3HostmodeBase*, int ch, const TChannelStatus& st) {
    if (Events.OnChannelStatus) Events.OnChannelStatus(ch, st);
  };
  D->OnResync = [this](TTNC3HostmodeBase*, bool ok) {
    if (Events.OnResync) Events.OnResync(ok);
  };
  D->OnDebug = [this](TTNC3HostmodeBase*, const std::string& msg) {
    if (Events.OnDebug) Events.OnDebug(msg);
  };
  D->OnParameter = [this](TTNC3HostmodeBase*, int ch, const std::string& param, const std::string& value) {
    if (Events.OnParameter) Events.OnParameter(ch, param, value);
  };
  D->OnEventsWaiting = [this](TTNC3HostmodeBase*) {
    if (Events.OnEventsWaiting) Events.OnEventsWaiting();
  };
}

TDriverFactory HostmodeDriverFactory(TDriverEnv env) {
  return [env](int32_t kind, const std::string& port, int32_t baud) -> std::unique_ptr<ITerminalDriver> {
    auto d = CreateHostmodeDriver(static_cast<TTransportKind>(kind), port, baud, env);
    // The worker never reads the configuration: an AGWPE driver is handed
    // its login and reconnect setting here, before it is opened.
    if (auto* agw = dynamic_cast<TTNC3HostmodeAGWPE*>(d.get())) {
      agw->SetLogin(AppConfig.TNC.AGWNeedLogin, AppConfig.TNC.AGWLoginUser, AppConfig.TNC.AGWLoginPass);
      agw->SetAutoReconnect(AppConfig.TNC.AGWAutoReconnect);
    }
    return std::make_unique<TTerminalDriverAdapter>(std::move(d));
  };
}
