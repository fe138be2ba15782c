#pragma once
// The one configuration record of the program and the names of its folders.
// settings.ini is read once at start (InitAppConfig) and written by
// SaveSettings at the end of a run and whenever a dialog or a connection
// changes something. Used from the GUI thread only; the driver's worker is
// handed the values it needs when the driver is created.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

struct TFensterPos {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TFensterPos&) const = default;
};

struct TV24 {
  std::string Port;
  int32_t Baud = 0;
  // The link kind's number as stored (0 auto, 1 WA8DED serial, 2 TheNetNode
  // serial, 3 TheNetNode socket, 4 AGWPE). Kept as the raw number so a file
  // with an unknown kind still starts; the link opener checks the range.
  int32_t Transport = 0;
  bool operator==(const TV24&) const = default;
};

struct TTNC {
  std::string MyCall, Init, InitTNN, Deinit, DeinitTNN, AGWLoginUser, AGWLoginPass;
  bool AGWNeedLogin = false, AGWAutoReconnect = false;
  bool operator==(const TTNC&) const = default;
};

struct TTerminal {
  int32_t SplitterHeight = 0, LastChannel = 0, MaxChannels = 0, BeaconInterval = 0;
  bool Echo = false, RemoteEnabled = false, SoundEnabled = false, ClearChannels = false,
       AutoBinRxEnabled = false, SevenPlusRxEnabled = false, ShowPrompt = false,
       ShowClock = false;
  std::string LastConnectCall, LastConnectVia, BeaconCall, BeaconText, PromptText, BeaconVia;
  bool operator==(const TTerminal&) const = default;
};

struct TRemoteOn {
  bool Klingel = false, BBS = false, Connect = false, Unlink = false, RTT = false,
       Help = false, Mycall = false, Dir = false, RBin = false, Write = false, Echo = false,
       MHeard = false, Version = false, Status = false, Time = false, Locator = false,
       Locoord = false, Lodist = false, QTH = false, Info = false, Disc = false;
  bool operator==(const TRemoteOn&) const = default;
};

struct TColorTheme {
  std::string Theme, LastAppliedTheme;
  bool operator==(const TColorTheme&) const = default;
};

// Addresses of the web services the station tools use.
struct TWebServices {
  std::string GeocodeUrl;  // base address of the reverse-geocoding service
  std::string MapUrl;      // web map page; "#map=13/lat/lon" is appended
  bool operator==(const TWebServices&) const = default;
};

struct TAppConfig {
  TFensterPos FensterPos;
  TV24 V24;
  TTNC TNC;
  TTerminal Terminal;
  TRemoteOn RemoteOn;
  std::array<std::string, 10> RemoteCalls;
  TColorTheme ColorTheme;
  TWebServices Web;
  bool operator==(const TAppConfig&) const = default;
};

extern TAppConfig AppConfig;

// Folder names, each ending in "/".
extern std::string AppDir;
extern std::string DataDir;
extern std::string SaveDir;
extern std::string AutoBinDir;
extern std::string WriteDir;
extern std::string SevenPlusDir;
extern std::string BBSDir;

// The user's home folder: HOME, or when that is unset or empty the one the
// user database names; "" when neither knows one.
std::string HomeFolder();
// home + "/Vantrelle/".
std::string DataFolderOf(const std::string& home);
// DataDir once computed, else what CreateDataFolders will make it.
std::string DataFolder();

// Computes the folder names from the home folder (HomeFolder) and creates
// them (parents too); a folder that cannot be created is passed over.
void CreateDataFolders();

// Reads settings.ini from DataDir; missing keys get their defaults, but a
// missing LastAppliedTheme is taken as the theme read (nothing says another
// one was in force). A file
// that cannot be read, or is not text (a NUL byte, invalid UTF-8 outside
// the values), gives the defaults and is never written over.
void LoadSettings();

// False when settings.ini existed at start but could not be taken (see
// LoadSettings): what the settings say now was not the operator's choice.
bool SettingsReadAtStart();

// Writes every key into settings.ini (mode 0600, atomically), keeping any
// foreign section and key. Returns false, and writes nothing, when the file
// exists but could not be read at start: the operator's file is kept rather
// than replaced by defaults. why, when given, gets the reason of a false.
bool SaveSettings(std::string* why = nullptr);

// The Baud value of settings.ini as the file held it, when it was no number
// ("abc", empty): it reads as the default 19200. Nothing when it was a
// number or missing, once SaveSettings has written the number read, and
// while AppConfig holds another rate.
std::optional<std::string> BaudTextNotANumber();

// settings.ini written away from the GUI thread (the periodic save): a copy
// of AppConfig taken on the GUI thread, written on any. Writes of the file
// go one at a time, each stamped when its settings were taken, and one
// taken before the file's last write is not written over it: a copy that
// waited does not undo a change SaveSettings wrote meanwhile.
struct TSettingsSnapshot {
  TAppConfig Config;
  std::string Path;
  uint64_t Taken = 0;
};
// GUI thread: a copy of config (AppConfig with what the window keeps put
// in) when it differs from what settings.ini was last given on this thread
// (read at start, written by SaveSettings, or an earlier copy), or always
// with again; none otherwise, and none when settings.ini is kept as it is
// (SettingsReadAtStart is false).
std::optional<TSettingsSnapshot> TakeSettingsSnapshot(const TAppConfig& config, bool again = false);
// Any thread: writes the copy as SaveSettings writes AppConfig; true also
// when a later write stands in the file already.
bool SaveSettingsSnapshot(const TSettingsSnapshot& snapshot, std::string* why = nullptr);

// Empty when settings.ini was read or missing; otherwise a German text for
// the monitor pane saying why the file is left alone. Cleared by the first
// call of TakeSettingsProblem, so it is reported once.
std::string TakeSettingsProblem();

// AppConfig := empty; CreateDataFolders; LoadSettings. Runs once at start,
// before any window exists. homeOverride (tests) replaces HOME.
void InitAppConfig();

// The defaults a missing key gets.
TAppConfig DefaultAppConfig();
