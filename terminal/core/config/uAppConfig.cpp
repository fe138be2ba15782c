#include "terminal/core/config/uAppConfig.h"

#include "common/AtomicFile.h"
#include "common/IniFile.h"
#include "common/SystemErrorText.h"
#include "terminal/core/window/TerminalText.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

TAppConfig AppConfig;
std::string AppDir;
std::string DataDir;
std::string SaveDir;
std::string AutoBinDir;
std::string WriteDir;
std::string SevenPlusDir;
std::string BBSDir;

namespace {

const char* const kSettingsFile = "settings.ini";
// The firmware takes at most 72 characters after "U 1 ".
const char* const kDeinitDefault = "M N, U 1 \"Terminal zur Zeit offline. Bitte hinterlasse eine Nachricht in der BBS.\"";
// The default of earlier versions, which the firmware refuses as too long:
// found as it was written, it gives way to the one above.
const char* const kDeinitDefaultTooLong =
    "M N, U 1 \"Das Terminal ist zur Zeit leider offline. Du kannst in der BBS eine "
    "Nachricht hinterlassen.";

// Set when settings.ini exists but could not be read at start, with why.
bool SettingsUnreadable = false;
std::string SettingsUnreadableReason;
std::string SettingsProblem;
// The Baud text of the file when it was no number (read as the default).
std::optional<std::string> BaudNotANumber;

// One write of settings.ini at a time; each is stamped on the GUI thread
// when its settings are taken, and none goes over a later one's.
std::mutex SettingsWriteLock;
std::atomic<uint64_t> SettingsTaken{0};
uint64_t SettingsWritten = 0;  // under SettingsWriteLock
// GUI thread: what settings.ini holds, as far as this thread knows.
std::optional<TAppConfig> SettingsGiven;

// A settings file is text: no NUL byte, and UTF-8 everywhere but in the
// values, which may hold bytes an older version wrote in a code page.
bool LooksLikeSettingsText(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    const size_t first = line.find_first_not_of(" \t");
    const bool keyLine = first != std::string_view::npos && line[first] != '[' && line[first] != ';' &&
                         line[first] != '#' && line.find('=') != std::string_view::npos;
    if (!IsValidUtf8(keyLine ? line.substr(0, line.find('=')) : line)) return false;
  }
  return true;
}

std::string UpperAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return s;
}

std::string ProgramFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "./";
  std::string dir = exe.parent_path().string();
  if (dir.empty() || dir.back() != '/') dir.push_back('/');
  return dir;
}

// One walk over every setting, in file order, with its default. Loading and
// saving both use it, so the two can never disagree on a key or its place.
template <typename V>
void VisitSettings(TAppConfig& c, V& v) {
  const char* s = "Fenster_Position";
  v.Int(s, "Left", c.FensterPos.Left, 100);
  v.Int(s, "Top", c.FensterPos.Top, 70);
  v.Int(s, "Width", c.FensterPos.Width, 1310);
  v.Int(s, "Height", c.FensterPos.Height, 790);

  s = "Terminal_Colors";
  v.Text(s, "Theme", c.ColorTheme.Theme, "Standard (VN)");
  v.Text(s, "LastAppliedTheme", c.ColorTheme.LastAppliedTheme, "");

  s = "V24";
  v.Text(s, "Port", c.V24.Port, "/dev/ttyUSB0");
  v.Int(s, "Baud", c.V24.Baud, 19200);
  v.Int(s, "Transport", c.V24.Transport, 0);

  s = "TNC";
  v.Text(s, "MyCall", c.TNC.MyCall, "MYCALL");
  v.Text(s, "Init", c.TNC.Init, "M USIC, E 1, U 0, T 30, R 1");
  v.Text(s, "InitTNN", c.TNC.InitTNN, "M USIC, E 1");
  v.Text(s, "Deinit", c.TNC.Deinit, kDeinitDefault);
  v.Text(s, "DeinitTNN", c.TNC.DeinitTNN, "M N");
  v.Text(s, "AGWLoginUser", c.TNC.AGWLoginUser, "");
  v.Text(s, "AGWLoginPass", c.TNC.AGWLoginPass, "");
  v.Bool(s, "AGWNeedLogin", c.TNC.AGWNeedLogin, false);
  v.Bool(s, "AGWAutoReconnect", c.TNC.AGWAutoReconnect, true);

  s = "Terminal";
  TTerminal& t = c.Terminal;
  v.Int(s, "SplitterHeight", t.SplitterHeight, 450);
  v.Int(s, "LastChannel", t.LastChannel, 0);
  v.Int(s, "MaxChannels", t.MaxChannels, 4);
  v.Bool(s, "Echo", t.Echo, true);
  v.Bool(s, "RemoteEnabled", t.RemoteEnabled, true);
  v.Bool(s, "SoundEnabled", t.SoundEnabled, false);
  v.Bool(s, "ClearChannels", t.ClearChannels, false);
  v.Bool(s, "AutoBinRxEnabled", t.AutoBinRxEnabled, true);
  v.Bool(s, "SevenPlusRxEnabled", t.SevenPlusRxEnabled, true);
  v.Call(s, "LastConnectCall", t.LastConnectCall, "NOCALL");
  v.Text(s, "LastConnectVia", t.LastConnectVia, "");
  v.Bool(s, "ShowPrompt", t.ShowPrompt, true);
  v.Text(s, "PromptText", t.PromptText, "%REMOTECALL% de %MYCALL%>>");
  v.Bool(s, "ShowClock", t.ShowClock, false);

  s = "RemoteCommand";
  TRemoteOn& r = c.RemoteOn;
  v.Bool(s, "Klingel", r.Klingel, true);
  v.Bool(s, "BBS", r.BBS, true);
  v.Bool(s, "Connect", r.Connect, true);
  v.Bool(s, "Unlink", r.Unlink, true);
  v.Bool(s, "RTT", r.RTT, true);
  v.Bool(s, "Help", r.Help, true);
  v.Bool(s, "Mycall", r.Mycall, true);
  v.Bool(s, "Dir", r.Dir, true);
  v.Bool(s, "RBin", r.RBin, true);
  v.Bool(s, "Write", r.Write, true);
  v.Bool(s, "Echo", r.Echo, true);
  v.Bool(s, "MHeard", r.MHeard, true);
  v.Bool(s, "Version", r.Version, true);
  v.Bool(s, "Status", r.Status, true);
  v.Bool(s, "Locator", r.Locator, true);
  v.Bool(s, "Locoord", r.Locoord, true);
  v.Bool(s, "Lodist", r.Lodist, true);
  v.Bool(s, "QTH", r.QTH, true);
  v.Bool(s, "Info", r.Info, true);
  v.Bool(s, "Time", r.Time, true);
  v.Bool(s, "Disc", r.Disc, true);

  s = "Beacon";
  v.Text(s, "Call", t.BeaconCall, "CQ");
  v.Text(s, "Text", t.BeaconText, "*** CQ CQ - PACKET RADIO STATION QRV ***");
  v.Int(s, "Interval", t.BeaconInterval, 0);
  v.Text(s, "Via", t.BeaconVia, "");

  s = "RemoteCalls";
  for (int i = 0; i < 10; ++i) {
    v.Text(s, ("Channel" + std::to_string(i + 1)).c_str(), c.RemoteCalls[i], "");
  }

  s = "Web";
  v.Text(s, "GeocodeUrl", c.Web.GeocodeUrl, "https://nominatim.openstreetmap.org");
  v.Text(s, "MapUrl", c.Web.MapUrl, "https://www.openstreetmap.org/");
}

struct TLoader {
  const TIniFile& Ini;
  void Int(const char* s, const char* k, int32_t& f, int32_t d) { f = Ini.ReadInteger(s, k, d); }
  void Bool(const char* s, const char* k, bool& f, bool d) { f = Ini.ReadBool(s, k, d); }
  void Text(const char* s, const char* k, std::string& f, const char* d) {
    f = Ini.ReadString(s, k, d);
  }
  void Call(const char* s, const char* k, std::string& f, const char* d) { Text(s, k, f, d); }
};

struct TSaver {
  TIniFile& Ini;
  void Int(const char* s, const char* k, int32_t& f, int32_t) { Ini.WriteInteger(s, k, f); }
  void Bool(const char* s, const char* k, bool& f, bool) { Ini.WriteBool(s, k, f); }
  void Text(const char* s, const char* k, std::string& f, const char*) { Ini.WriteString(s, k, f); }
  void Call(const char* s, const char* k, std::string& f, const char*) {
    Ini.WriteString(s, k, UpperAscii(f));
  }
};

struct TDefaulter {
  void Int(const char*, const char*, int32_t& f, int32_t d) { f = d; }
  void Bool(const char*, const char*, bool& f, bool d) { f = d; }
  void Text(const char*, const char*, std::string& f, const char* d) { f = d; }
  void Call(const char*, const char*, std::string& f, const char* d) { f = d; }
};

std::string SettingsPath() { return DataDir + kSettingsFile; }

// The name of the user with the id, or the number when none has it.
std::string UserName(uid_t uid) {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  if (size <= 0) size = 16384;
  std::vector<char> buf(static_cast<size_t>(size));
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name) return found->pw_name;
  return std::to_string(uid);
}

// Why the file cannot be read, in German: the system's reason, and for a
// file of another user (one a start with sudo left behind) whose it is.
std::string ReadFailureReason(const std::string& path) {
  std::string ignored;
  errno = 0;
  if (ReadWholeFile(path, ignored)) return {};
  const int err = errno;
  if (err == 0) return {};
  // ReadWholeFile's word for a device, a pipe or a socket in the place.
  std::string why = err == EINVAL ? std::string("keine gew\xC3\xB6hnliche Datei") : GermanSystemErrorText(err);
  struct stat st{};
  if (err == EACCES && ::stat(path.c_str(), &st) == 0 && st.st_uid != ::geteuid())
    why += " (sie geh\xC3\xB6rt " + UserName(st.st_uid) + ")";
  return why;
}

}  // namespace

TAppConfig DefaultAppConfig() {
  TAppConfig c;
  TDefaulter d;
  VisitSettings(c, d);
  return c;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  // A service, a cron job or "env -i" starts without HOME: the user
  // database still knows the folder, where "" would put everything below /.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  if (size <= 0) size = 16384;
  std::vector<char> buf(static_cast<size_t>(size));
  struct passwd pw {};
  struct passwd* found = nullptr;
  int rc;
  while ((rc = ::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found)) == ERANGE && buf.size() < (1u << 20))
    buf.resize(buf.size() * 2);
  return rc == 0 && found && found->pw_dir ? std::string(found->pw_dir) : std::string();
}

std::string DataFolderOf(const std::string& home) { return home + "/" + "Vantrelle" + "/"; }

std::string DataFolder() { return DataDir.empty() ? DataFolderOf(HomeFolder()) : DataDir; }

void CreateDataFolders() {
  AppDir = ProgramFolder();
  DataDir = DataFolderOf(HomeFolder());
  SaveDir = DataDir + "Save" + "/";
  AutoBinDir = DataDir + "AutoBin" + "/";
  WriteDir = DataDir + "Write" + "/";
  SevenPlusDir = DataDir + "SevenPlus" + "/";
  BBSDir = DataDir + "BBS" + "/";
  for (const std::string* dir : {&DataDir, &AutoBinDir, &SaveDir, &WriteDir, &SevenPlusDir, &BBSDir}) {
    std::error_code ec;
    std::filesystem::create_directories(*dir, ec);
  }
}

void LoadSettings() {
  TIniFile ini(SettingsPath());
  SettingsUnreadable = false;
  SettingsUnreadableReason.clear();
  SettingsProblem.clear();
  std::string what;
  if (ini.LoadState() == TIniFile::TLoadState::Unreadable) {
    const std::string why = ReadFailureReason(SettingsPath());
    what = "kann nicht gelesen werden";
    SettingsUnreadableReason = "sie war beim Start nicht lesbar";
    if (!why.empty()) {
      what += ": " + why;
      SettingsUnreadableReason += " (" + why + ")";
    }
  } else if (std::string raw; ini.LoadState() == TIniFile::TLoadState::Loaded &&
                              ReadWholeFile(SettingsPath(), raw) && !LooksLikeSettingsText(raw)) {
    what = "ist keine Textdatei";
    SettingsUnreadableReason = "sie war beim Start keine Textdatei";
    ini.SetText("");  // nothing of it is taken for a setting
  }
  if (!what.empty()) {
    SettingsUnreadable = true;
    SettingsProblem = "*** " + SettingsPath() + " " + what +
                      " - es gelten die Voreinstellungen, die Datei wird nicht überschrieben ***";
  }
  TLoader loader{ini};
  VisitSettings(AppConfig, loader);
  // Read with two defaults: a value that gives each its own is no number.
  BaudNotANumber.reset();
  if (ini.ValueExists("V24", "Baud") && ini.ReadInteger("V24", "Baud", 0) != ini.ReadInteger("V24", "Baud", 1))
    BaudNotANumber = ini.ReadString("V24", "Baud", "");
  // A file reset by hand, a first start, a Save folder copied alone: none
  // says which theme the history was kept in. Taking the empty default for
  // that theme would count as a change and empty every channel; only a
  // theme really changed may do that.
  if (!ini.ValueExists("Terminal_Colors", "LastAppliedTheme")) {
    AppConfig.ColorTheme.LastAppliedTheme = AppConfig.ColorTheme.Theme;
  }
  if (AppConfig.TNC.Deinit == kDeinitDefaultTooLong) AppConfig.TNC.Deinit = kDeinitDefault;
  SettingsGiven.reset();
  if (ini.LoadState() == TIniFile::TLoadState::Loaded) SettingsGiven = AppConfig;
}

bool SettingsReadAtStart() { return !SettingsUnreadable; }

namespace {

bool Fail(std::string* why, std::string reason) {
  if (why) *why = std::move(reason);
  return false;
}

// config's keys into the file at path, keeping what else it holds; taken:
// the stamp of when config was taken.
bool WriteSettingsFile(const std::string& path, TAppConfig& config, uint64_t taken, std::string* why) {
  std::lock_guard<std::mutex> lock(SettingsWriteLock);
  if (taken < SettingsWritten) return true;
  TIniFile ini(path);
  if (ini.LoadState() == TIniFile::TLoadState::Unreadable) return Fail(why, "sie ist nicht mehr lesbar");
  TSaver saver{ini};
  VisitSettings(config, saver);
  std::string error;
  if (!ini.UpdateOwnFile(0600, &error)) return Fail(why, error);
  SettingsWritten = taken;
  return true;
}

}  // namespace

bool SaveSettings(std::string* why) {
  if (SettingsUnreadable) return Fail(why, SettingsUnreadableReason + " und bleibt deshalb, wie sie ist");
  if (!WriteSettingsFile(SettingsPath(), AppConfig, ++SettingsTaken, why)) return false;
  SettingsGiven = AppConfig;
  BaudNotANumber.reset();  // the file holds the number now
  return true;
}

std::optional<std::string> BaudTextNotANumber() {
  // Only while the rate in force is the one the text was read as.
  if (AppConfig.V24.Baud != DefaultAppConfig().V24.Baud) return std::nullopt;
  return BaudNotANumber;
}

std::optional<TSettingsSnapshot> TakeSettingsSnapshot(const TAppConfig& config, bool again) {
  if (SettingsUnreadable) return std::nullopt;
  if (!again && SettingsGiven && *SettingsGiven == config) return std::nullopt;
  SettingsGiven = config;
  BaudNotANumber.reset();  // the copy's file will hold the number
  return TSettingsSnapshot{config, SettingsPath(), ++SettingsTaken};
}

bool SaveSettingsSnapshot(const TSettingsSnapshot& snapshot, std::string* why) {
  TAppConfig config = snapshot.Config;
  return WriteSettingsFile(snapshot.Path, config, snapshot.Taken, why);
}

std::string TakeSettingsProblem() {
  std::string p;
  p.swap(SettingsProblem);
  return p;
}

void InitAppConfig() {
  AppConfig = TAppConfig{};
  CreateDataFolders();
  LoadSettings();
}
