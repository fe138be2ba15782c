#pragma once
// The settings dialog without widgets: what each control holds, how the
// controls are filled from the configuration and stored back, and how the
// port field looks for each link kind.
#include "terminal/core/config/uAppConfig.h"

#include <array>
#include <string>
#include <vector>

// What the controls of the dialog hold, control by control.
struct TSettingsValues {
  std::string Port;         // ComboBoxPort's text
  std::string Baud;         // ComboBoxBaud's text
  int32_t Transport = 0;    // ComboTransport's index, -1 none
  std::string TncInit, TncDeinit, TncInitTnn, TncDeinitTnn;
  bool AgwNeedLogin = false, AgwAutoReconnect = false;
  std::string AgwUser, AgwPassword;
  std::string MyCall;
  std::string Channels;     // ComboBoxChannels' text
  bool TerminalEcho = false;
  int32_t Theme = -1;       // ColorTheme's index into ThemeNames(), -1 none
  bool RemoteEnabled = false, ClearChannels = false, AutoBinRx = false, SevenPlusRx = false, Sound = false;
  bool ShowPrompt = false;
  std::string PromptText;
  TRemoteOn RemoteOn;
};

// The items of the lists, in their order.
const std::vector<std::string>& BaudRateItems();
const std::vector<std::string>& ChannelCountItems();
const std::vector<std::string>& TransportItems();

// The port field shows this entry when no serial device was found.
extern const char* const kNoSerialPortEntry;
extern const char* const kNoSerialPortWarning;
extern const char* const kAgwpeWarning;

constexpr size_t kPromptMaxLength = 50;

// One remote-command check box: its name after "RCmd" (also its caption)
// and its switch. In the dialog's order: three columns of seven, row by row.
struct TRemoteSwitch {
  const char* Caption;
  bool TRemoteOn::*Switch;
};
const std::array<TRemoteSwitch, 21>& RemoteSwitches();

// Every control from config. A stored link kind outside 0..4 shows "Auto";
// a theme that is not offered shows the first one.
TSettingsValues LoadSettingsValues(const TAppConfig& config);

// Every control into config: a port showing kNoSerialPortEntry keeps the
// stored port; a baud rate or channel count that is no number gives 9600
// or 4; no theme selected keeps the stored one; the own call is stored
// whole, upper case, without blanks around it and without an SSID of 0
// (the window refuses one that is no address before). CR, LF and NUL never reach
// a text (the TNC command lists go to the TNC as they are).
void StoreSettingsValues(const TSettingsValues& values, TAppConfig& config);

// Upper case (ASCII), nothing cut: the own call as it is typed.
std::string NormaliseMyCall(const std::string& text);
// Why "Speichern" refuses the own call typed, in German; empty when it is
// an AX.25 address (a call and an SSID 0..15, blanks around it ignored).
std::string MyCallRefusal(const std::string& typed);

// How the port field, its list and the controls beside it look for a link
// kind (the index of ComboTransport). The field always takes free text:
// a serial TNC may sit on a device no scan pattern finds (/dev/rfcomm0,
// /dev/serial/by-id/..., a pseudo-terminal).
struct TPortField {
  std::vector<std::string> Items;  // proposals
  std::string Text;                // what the field shows
  int Selected = -1;               // the list entry shown, -1 free text
  std::string Placeholder;         // shown while the field is empty
  bool ErrorVisible = false;
  std::string ErrorText;
  bool AgwLoginEnabled = false;
  bool TnnFieldsVisible = false;
  bool BaudEnabled = true;
};

// port is the text the field starts from: TV24.Port, or what the operator
// typed or chose since the dialog was filled; ports the serial scan (used
// only for the serial kinds 0..2); home the folder the TheNetNode socket
// proposal lies under. A port that fits the kind is shown as it is;
// one that does not is replaced: by the first device found for a serial
// kind (CouldBeSerialDevice), by the socket proposal for the socket kind
// (an absolute path outside /dev/ fits), by "127.0.0.1:8000" for AGWPE
// (a text with ":" fits). Auto keeps every port but a blank one.
TPortField PortFieldFor(int32_t transport, const std::string& port, const std::vector<std::string>& ports,
                        const std::string& home);

// home + "/packetradio/thenetnode/tnn-socket".
std::string TnnSocketProposal(const std::string& home);
