// The settings dialog's rules without widgets: the serial scan, the port
// field per link kind and the way back into the configuration.
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/dialogs/SerialPorts.h"
#include "terminal/core/dialogs/SettingsValues.h"
#include "terminal/core/window/ThemeColors.h"
#include "tests/fakes/TempDir.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <cstring>
#include <set>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

void Touch(const std::string& path) { close(open(path.c_str(), O_CREAT | O_WRONLY, 0600)); }

// The scan is given a directory with its trailing slash and returns full paths, so every
// expectation is built from the same prefix d.
TEST(SerialPortScan, FindsDevicesLinksAndSkipsFoldersAndDanglingLinks) {
  TTempDir dev;
  const std::string d = dev.Path() + "/";
  for (const char* n : {"ttyUSB0", "ttyS1", "ttyS0", "ttyACM3", "ttyAMA0", "ttyprintk", "tty0", "null"}) Touch(d + n);
  // A folder whose name fits the ttyUSB pattern is left out, so the scan judges the file type as
  // well as the name.
  std::filesystem::create_directory(d + "ttyUSBx");  // a folder never counts
  ASSERT_EQ(symlink((d + "ttyAMA0").c_str(), (d + "serial0").c_str()), 0);
  ASSERT_EQ(symlink((d + "gone").c_str(), (d + "serial1").c_str()), 0);  // dangling
  // The expected list is in byte order of the full paths, so the scan must return its results
  // sorted. The link serial0 is listed under its own name beside its target ttyAMA0. tty0,
  // ttyprintk and null exist but are absent, as is the dangling serial1.
  EXPECT_EQ(ScanSerialPorts(d), (std::vector<std::string>{d + "serial0", d + "ttyACM3", d + "ttyAMA0", d + "ttyS0",
                                                          d + "ttyS1", d + "ttyUSB0"}));
  // A USB adapter plugged in later appears at the next scan.
  Touch(d + "ttyUSB1");
  // Each call reads the directory anew, so a device created between two calls appears in the
  // second result.
  const auto again = ScanSerialPorts(d);
  EXPECT_NE(std::find(again.begin(), again.end(), d + "ttyUSB1"), again.end());
  // Nothing there at all.
  TTempDir empty;
  EXPECT_TRUE(ScanSerialPorts(empty.Path() + "/").empty());
  // A directory that does not exist gives an empty list, the same as an empty one.
  EXPECT_TRUE(ScanSerialPorts(empty.Path() + "/missing/").empty());
}

TEST(SerialPortScan, WhatMayNameASerialLine) {
  TTempDir dir;
  const std::string d = dir.Path() + "/";
  Touch(d + "plain");
  std::filesystem::create_directory(d + "folder");
  // /dev/null is a character device, so a link to one counts as a serial line; the link is
  // followed to its target.
  ASSERT_EQ(symlink("/dev/null", (d + "pty-link").c_str()), 0);  // a character device behind a link
  // Binding a Unix-domain socket creates a socket file at sock, which stays in place after close;
  // the case list expects it to be refused.
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock = d + "tnn-socket";
  // Strict less-than leaves room in sun_path for the terminating zero, which the zero-initialised
  // addr already holds.
  ASSERT_LT(sock.size(), sizeof(addr.sun_path));
  std::memcpy(addr.sun_path, sock.data(), sock.size());
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  close(s);
  // Paths in the temporary directory are judged by their file type: a link to a character device
  // passes, while a regular file, a folder and a missing path fail. A bare device name without a
  // path, a host:port address, an empty string and a blank are refused. The socket is refused too.
  const std::vector<std::pair<std::string, bool>> cases{
      {"/dev/ttyUSB0", true},        {"/dev/ttyUSB9", true},  // unplugged now: still a serial device
      {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0", true},
      {d + "pty-link", true},        {"127.0.0.1:8093", false}, {":8000", false},
      {"ttyUSB0", false},            {"", false},               {" ", false},
      {sock, false},                 {d + "plain", false},      {d + "folder", false},
      {d + "missing", false},
  };
  for (const auto& [port, serial] : cases) EXPECT_EQ(CouldBeSerialDevice(port), serial) << port;
}

// One row of expectations for PortFieldFor. Selected -1 means no list entry is chosen, and an
// empty Placeholder means none. The three flags are compared with AgwLoginEnabled,
// TnnFieldsVisible and BaudEnabled, in that order.
struct TPortCase {
  const char* Name;
  int32_t Kind;
  std::string Port;  // what the field starts from
  std::vector<std::string> Ports;
  std::vector<std::string> Items;
  std::string Text;
  int Selected;
  std::string Placeholder;
  std::string Error;  // empty: hidden
  bool AgwLogin, TnnFields, Baud;
};

TEST(SettingsPortField, RulesPerLinkKind) {
  const std::vector<std::string> two{"/dev/ttyS0", "/dev/ttyUSB0"};
  const std::string sock = "/home/op/packetradio/thenetnode/tnn-socket";
  // The same entry stands for an empty scan here and as the port value that StoreSettingsValues
  // ignores further down.
  const std::string noPort = kNoSerialPortEntry;
  const std::vector<std::string> agw{"127.0.0.1:8000", "127.0.0.1:8001"};
  const std::vector<TPortCase> cases{
      {"auto, port in the scan", 0, "/dev/ttyUSB0", two, two, "/dev/ttyUSB0", 1, "", "", false, false, true},
      // The port is never swapped for a list entry: a device the scan
      // patterns miss, a stable name, a socket path under Auto.
      {"wa8ded, bluetooth", 1, "/dev/rfcomm0", two, two, "/dev/rfcomm0", -1, "", "", false, false, true},
      {"wa8ded, by-id", 1, "/dev/serial/by-id/usb-X", two, two, "/dev/serial/by-id/usb-X", -1, "", "", false, false,
       true},
      {"auto, socket path", 0, "/run/tnn.sock", two, two, "/run/tnn.sock", -1, "", "", false, false, true},
      {"serial, blank port", 1, " ", two, two, "/dev/ttyS0", 0, "", "", false, false, true},
      {"tnn serial", 2, "/dev/ttyS0", two, two, "/dev/ttyS0", 0, "", "", false, true, true},
      {"serial without ports", 1, "/dev/ttyUSB0", {}, {}, "/dev/ttyUSB0", -1, noPort, kNoSerialPortWarning, false,
       false, true},
      {"serial without ports, blank", 1, "", {}, {}, "", -1, noPort, kNoSerialPortWarning, false, false, true},
      {"tnn socket, empty port", 3, "  ", two, {sock}, sock, 0, "", "", false, true, false},
      {"tnn socket, own path", 3, "/run/tnn.sock", two, {sock}, "/run/tnn.sock", -1, "", "", false, true, false},
      // A port left from another kind that the new kind cannot use.
      {"wa8ded, agwpe address", 1, "127.0.0.1:8093", two, two, "/dev/ttyS0", 0, "", "", false, false, true},
      {"tnn serial, agwpe address, no ports", 2, "127.0.0.1:8093", {}, {}, "", -1, noPort, kNoSerialPortWarning,
       false, true, true},
      {"auto, agwpe address", 0, "127.0.0.1:8093", two, two, "127.0.0.1:8093", -1, "", "", false, false, true},
      {"tnn socket, agwpe address", 3, "127.0.0.1:8093", two, {sock}, sock, 0, "", "", false, true, false},
      {"tnn socket, serial device", 3, "/dev/ttyUSB0", two, {sock}, sock, 0, "", "", false, true, false},
      {"agwpe, device", 4, "/dev/ttyUSB0", two, agw, "127.0.0.1:8000", 0, "", kAgwpeWarning, true, false, false},
      {"agwpe, endpoint", 4, "10.0.0.2:8010", {}, agw, "10.0.0.2:8010", -1, "", kAgwpeWarning, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // "/home/op" is the home directory from which the kind 3 socket path
    // /home/op/packetradio/thenetnode/tnn-socket is derived.
    const TPortField f = PortFieldFor(c.Kind, c.Port, c.Ports, "/home/op");
    EXPECT_EQ(f.Items, c.Items);
    EXPECT_EQ(f.Text, c.Text);
    EXPECT_EQ(f.Selected, c.Selected);
    EXPECT_EQ(f.Placeholder, c.Placeholder);
    // The error is expected to be visible exactly when the row names a warning text.
    EXPECT_EQ(f.ErrorVisible, !c.Error.empty());
    EXPECT_EQ(f.ErrorText, c.Error);
    EXPECT_EQ(f.AgwLoginEnabled, c.AgwLogin);
    EXPECT_EQ(f.TnnFieldsVisible, c.TnnFields);
    EXPECT_EQ(f.BaudEnabled, c.Baud);
  }
}

class SettingsValuesTest : public testing::Test {
protected:
  // Each test starts from a fresh default configuration.
  TAppConfig C = DefaultAppConfig();
};

TEST_F(SettingsValuesTest, UnknownLinkKindShowsAutoAndIsStoredAsZero) {
  // 7 lies outside the kinds 0 to 4 that the link combo box offers.
  C.V24.Transport = 7;
  TSettingsValues v = LoadSettingsValues(C);
  EXPECT_EQ(v.Transport, 0);
  StoreSettingsValues(v, C);
  EXPECT_EQ(C.V24.Transport, 0);
}

TEST_F(SettingsValuesTest, UnknownThemeShowsAndStoresTheStandardTheme) {
  C.ColorTheme.Theme = "Neon";
  TSettingsValues v = LoadSettingsValues(C);
  // Theme is an index into ThemeNames(), and index 0 is "Standard (VN)".
  EXPECT_EQ(v.Theme, 0);
  StoreSettingsValues(v, C);
  EXPECT_EQ(C.ColorTheme.Theme, "Standard (VN)");
  // No theme selected keeps the stored one.
  C.ColorTheme.Theme = "Nord";
  // -1 is the index a combo box reports when nothing is selected.
  v.Theme = -1;
  StoreSettingsValues(v, C);
  EXPECT_EQ(C.ColorTheme.Theme, "Nord");
  // The theme the window runs with: a name with a blank at an end is its
  // theme, stored again without the blank.
  C.ColorTheme.Theme = "Nord ";
  v = LoadSettingsValues(C);
  EXPECT_EQ(ThemeNames()[static_cast<size_t>(v.Theme)], "Nord");
  StoreSettingsValues(v, C);
  EXPECT_EQ(C.ColorTheme.Theme, "Nord");
}

TEST_F(SettingsValuesTest, EmptyPortListKeepsTheStoredPort) {
  C.V24.Port = "/dev/ttyUSB3";
  TSettingsValues v = LoadSettingsValues(C);
  // The no-port entry is never written over a stored port, so an empty scan cannot erase the
  // configured device.
  v.Port = kNoSerialPortEntry;
  StoreSettingsValues(v, C);
  EXPECT_EQ(C.V24.Port, "/dev/ttyUSB3");
  v.Port = "/dev/ttyS0";
  StoreSettingsValues(v, C);
  EXPECT_EQ(C.V24.Port, "/dev/ttyS0");
}

TEST_F(SettingsValuesTest, NumbersThatAreNoNumbers) {
  // Columns are the baud text, the expected baud, the channel text and the expected channel count.
  // Empty or partly numeric text falls back to 9600 and 4. Surrounding blanks are ignored, so "
  // 4800 " gives 4800, and a number too large for int32 gives 9600. Channel counts "0" and "11"
  // are stored as they are.
  const std::vector<std::tuple<std::string, int32_t, std::string, int32_t>> rows{
      {"38400", 38400, "10", 10}, {"", 9600, "", 4},        {"12x", 9600, "x", 4},
      {" 4800 ", 4800, "0", 0},   {"99999999999", 9600, "11", 11},
  };
  for (const auto& [baud, wantBaud, channels, wantChannels] : rows) {
    TSettingsValues v = LoadSettingsValues(C);
    v.Baud = baud;
    v.Channels = channels;
    StoreSettingsValues(v, C);
    EXPECT_EQ(C.V24.Baud, wantBaud) << baud;
    EXPECT_EQ(C.Terminal.MaxChannels, wantChannels) << channels;
  }
}

TEST_F(SettingsValuesTest, EveryControlRoundTripsAndLineBreaksNeverReachTheTnc) {
  TSettingsValues v = LoadSettingsValues(C);
  // CR and LF are removed, not replaced by a separator, so "M USIC\r\nJHOST0" becomes "M
  // USICJHOST0".
  v.TncInit = "M USIC\r\nJHOST0, E 1";
  // The length argument keeps the embedded NUL in the string, so the check proves NUL bytes are
  // removed too.
  v.TncDeinit = std::string("M N\0X", 5);
  v.TncInitTnn = "M\rU";
  v.TncDeinitTnn = "M\nN";
  v.MyCall = "dl1abc-12";
  v.AgwUser = "op";
  v.AgwPassword = "geheim";
  // Sixty characters are cut to fifty, the same limit as PromptEdit's maxLength in the dialog
  // test.
  v.PromptText = std::string(60, 'p');
  const auto& switches = RemoteSwitches();
  // Even-indexed switches are set on and odd ones off, so two entries pointing at the same member
  // would fail on reading back.
  for (size_t i = 0; i < switches.size(); ++i) v.RemoteOn.*(switches[i].Switch) = i % 2 == 0;
  StoreSettingsValues(v, C);
  EXPECT_EQ(C.TNC.Init, "M USICJHOST0, E 1");
  EXPECT_EQ(C.TNC.Deinit, "M NX");
  EXPECT_EQ(C.TNC.InitTNN, "MU");
  EXPECT_EQ(C.TNC.DeinitTNN, "MN");
  EXPECT_EQ(C.TNC.MyCall, "DL1ABC-12");
  EXPECT_EQ(C.TNC.AGWLoginPass, "geheim");
  EXPECT_EQ(C.Terminal.PromptText, std::string(50, 'p'));
  const TSettingsValues back = LoadSettingsValues(C);
  for (size_t i = 0; i < switches.size(); ++i) {
    EXPECT_EQ(back.RemoteOn.*(switches[i].Switch), i % 2 == 0) << switches[i].Caption;
  }
  EXPECT_EQ(back.AgwUser, "op");
}

// The own call is a whole AX.25 address: a call and its SSID are taken as
// typed (upper case), "Speichern" refuses anything else and names the form.
TEST_F(SettingsValuesTest, TheOwnCallIsAWholeAddressOrRefused) {
  const struct {
    const char* Typed;
    const char* Stored;  // nullptr: refused
  } rows[] = {
      {"N0AAA-1", "N0AAA-1"}, {"k1ab-12", "K1AB-12"}, {"DL1ABC-15", "DL1ABC-15"}, {"DL1ABC", "DL1ABC"},
      {" dl1abc-2 ", "DL1ABC-2"}, {"N0AAA-0", "N0AAA"}, {"MYCALL", "MYCALL"}, {"A", "A"},
      {"N0AAA-", nullptr}, {"K1AB-16", nullptr}, {"K1AB-20", nullptr}, {"DL1ABC-05", nullptr},
      {"DL1ABC-123", nullptr}, {"DL1ABCD", nullptr}, {"DL1ABCD-1", nullptr}, {"-1", nullptr},
      {"DL 1AB", nullptr}, {"DL1ABC-2-3", nullptr}, {"DL/ABC", nullptr}, {"D\xC3\x84" "1AB", nullptr},
      {"", nullptr}, {"   ", nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Typed);
    // What is typed is shown whole, only in upper case.
    std::string upper = r.Typed;
    // Only ASCII letters are raised, so the UTF-8 bytes of the umlaut row pass through unchanged.
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // NormaliseMyCall only raises the case and keeps blanks. Trimming and dropping "-0" happen on
    // storing, as the " dl1abc-2 " and "N0AAA-0" rows show.
    EXPECT_EQ(NormaliseMyCall(r.Typed), upper);
    const std::string refusal = MyCallRefusal(r.Typed);
    if (r.Stored) {
      EXPECT_EQ(refusal, "");
      TSettingsValues v = LoadSettingsValues(C);
      v.MyCall = r.Typed;
      StoreSettingsValues(v, C);
      EXPECT_EQ(C.TNC.MyCall, r.Stored);
      // Loading shows the stored form, not the typed one.
      EXPECT_EQ(LoadSettingsValues(C).MyCall, r.Stored);
    } else {
      // Refused rows are never stored; the test checks only that the refusal names the expected
      // form.
      EXPECT_NE(refusal.find("Rufzeichen mit SSID, z. B. DL1ABC-2"), std::string::npos) << refusal;
    }
  }
  EXPECT_EQ(MyCallRefusal("k1ab-16"),
            "MyCall \"K1AB-16\" ist keine AX.25-Adresse.\n"
            "Erwartet: Rufzeichen mit SSID, z. B. DL1ABC-2 (bis zu 6 Buchstaben und Ziffern, SSID 0 bis 15).");
  // An empty call gets its own first line, while the second line is the same as for any other
  // refusal.
  EXPECT_EQ(MyCallRefusal(""), "MyCall ist leer.\n"
                               "Erwartet: Rufzeichen mit SSID, z. B. DL1ABC-2 (bis zu 6 Buchstaben und Ziffern, "
                               "SSID 0 bis 15).");
}

TEST(SettingsRemoteSwitches, EverySwitchOnceWithItsCaption) {
  // Each switch on in turn: exactly one check box sees it.
  for (const auto& on : RemoteSwitches()) {
    // A default TRemoteOn must have every switch off, or seen would exceed one.
    TRemoteOn r;
    r.*(on.Switch) = true;
    int seen = 0;
    // Each bool counts as 0 or 1, so a member shared by two entries would be counted twice.
    for (const auto& s : RemoteSwitches()) seen += r.*(s.Switch);
    EXPECT_EQ(seen, 1) << on.Caption;
  }
  // The order of the entries is fixed. Captions and members differ in spelling, for example "MH"
  // maps to MHeard.
  EXPECT_STREQ(RemoteSwitches()[18].Caption, "Rbin");
  EXPECT_EQ(RemoteSwitches()[18].Switch, &TRemoteOn::RBin);
  EXPECT_STREQ(RemoteSwitches()[19].Caption, "MH");
  EXPECT_EQ(RemoteSwitches()[19].Switch, &TRemoteOn::MHeard);
}

}  // namespace
