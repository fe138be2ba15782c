#pragma once
// Connecting and disconnecting a channel: the connect and disconnect
// buttons, a connect from the MHeard window, and the TNC's connect and
// disconnect events (notices, the greeting, sounds, the unread-mail
// notice, bridge completion and teardown, the calls kept in the settings).
// The session has ended what belonged to the connection (TConnectionEnd)
// before the disconnect reaches it here. GUI thread only.
#include "common/Clock.h"
#include "terminal/core/window/ChannelOutput.h"
#include "terminal/core/window/VantrelleState.h"
#include "terminal/core/window/VantrelleView.h"

#include <functional>
#include <string>
#include <vector>

// A status text of a channel that ends a connect attempt there: "LINK
// FAILURE", "BUSY fm", "DISCONNECTED", or the TNC refusing the connect
// command ("INVALID CALLSIGN", "STATION ALREADY CONNECTED", ...), or an
// AGWPE driver's notice of an attempt that ended without a link.
bool IsConnectFailureText(const std::string& text);

// What the connect dialog is asked to show.
struct TConnectDialogRequest {
  std::string Caption, Prompt, CallPreset, ViaPreset;
  bool ShowVia = true;
  bool Agwpe = false;  // which path hint
};

// The modal parts the operator answers; the window implements them.
class IConnectDialogs {
public:
  virtual ~IConnectDialogs() = default;
  // True when closed with OK and a call given; call and via come trimmed.
  virtual bool ShowConnectDialog(const TConnectDialogRequest& request, std::string& call, std::string& via) = 0;
  // A message box with an OK button (only from the operator's own actions).
  virtual void ShowMessage(const std::string& text) = 0;
};

class TConnectControl {
public:
  TConnectControl(TVantrelleState& state, IVantrelleView& view, TChannelOutput& output, IClock& clock,
                  IConnectDialogs& dialogs);

  // Filled by the window; the defaults do nothing.
  // The connect text for the station, its placeholders replaced; empty
  // for no greeting.
  std::function<std::string(const std::string& remoteCall)> ConnectGreeting;
  std::function<int32_t(const std::string& call)> UnreadPersonalCount;  // may throw on a mailbox error
  std::function<void(const std::string& path)> PlaySound;
  std::function<void()> UpdateChannelCaptions;

  void ConnectButtonClick();
  void DisconnectButtonClick();
  // Connects the current channel to call, no path, no dialog.
  void ConnectFromMHeard(const std::string& call);
  // A status text the TNC gave for a channel (driver channel): a refused or
  // failed connect there is no longer pending. A connect made for a bridge
  // that never stood brings no disconnect event: the bridge waiting for it
  // is dropped here too, so its station may ask again, and the channel is free.
  void HandleLinkText(int32_t channel, const std::string& text);

  // Driver events; channel is the driver's (1 = first connection).
  void HandleConnect(int32_t channel, const std::string& remoteCall);
  void HandleDisconnect(int32_t channel);

  // A station on requester (0-based) asked for a connect on target that is
  // to become a bridge: remembered with the requesting station's call, so
  // the bridge forms only while that station is still there.
  void SetBridgePending(int32_t target, int32_t requester);

private:
  bool CheckReady();
  // The connect command on the channel (index), marked pending only when
  // it really goes out and a connect event can answer it.
  void SendConnect(int32_t index, const std::string& command);
  void CompleteBridge(int32_t index);
  // The operator's connect on channel ended without a link (text: the
  // TNC's): the channel is told why, in German.
  void TellFailedConnect(int32_t channel, const std::string& text);
  // linkText: the TNC's text that ended the attempt.
  void DropFailedBridge(int32_t channel, const std::string& linkText);
  // The station on requester (0-based) that asked for a bridge is told
  // line, unless another station holds its channel now.
  void TellBridgeRequester(int32_t requester, const std::string& requesterCall, const std::string& line);
  // Ends the connects still under way for the station on index, which
  // has gone; their records are already cleared.
  void DropBridgesWaitingFor(int32_t index, const std::vector<int32_t>& waiting);
  void Greet(int32_t channel, const std::string& call);
  void TellUnreadMail(int32_t channel, const std::string& call);

  TVantrelleState& State;
  IVantrelleView& View;
  TChannelOutput& Output;
  IClock& Clock;
  IConnectDialogs& Dialogs;
};
