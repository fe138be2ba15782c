#include "terminal/core/session/DriverCreation.h"

#include "common/TextTrim.h"
#include "driver/uHostmodeFactory.h"
#include "driver/uTransport.h"
#include "terminal/core/config/uAppConfig.h"

#include <exception>
#include <string>

namespace {

// Digits alone (a sign and blanks around allowed): a number too big for
// any rate rather than no number.
bool Digits(const std::string& text) {
  const std::string t = TrimBlanksAndControls(text);
  const size_t from = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
  return t.size() > from && t.find_first_not_of("0123456789", from) == std::string::npos;
}

}  // namespace

void CreateDriver(TVantrelleState& state, const TDriverFactory& factory, TChannelOutput& output) {
  if (state.Driver || !factory) return;
  try {
    state.Driver = factory(AppConfig.V24.Transport, AppConfig.V24.Port, AppConfig.V24.Baud);
  } catch (const std::exception& e) {
    state.Driver.reset();
    output.AddMonitorLine(std::string("[TNC] ") + e.what(), ThemeColors.ColorMonitorAlert);
    return;
  }
  if (!state.Driver) return;
  // A serial line takes the rates of its table only; any other opens at
  // the fallback rate, which the operator must know to set the TNC to.
  const auto kind = DetectTransportKind(AppConfig.V24.Port, static_cast<TTransportKind>(AppConfig.V24.Transport));
  const int32_t baud = AppConfig.V24.Baud;
  if (kind != tkWA8DEDSerial && kind != tkTNNSerial) return;
  const std::string opensWith = ", die Leitung öffnet mit " + std::to_string(SerialBaudUsed(baud)) + " Baud";
  // A text that is no number reads as the default: the same word, with
  // what the file says.
  if (const auto text = BaudTextNotANumber()) {
    output.AddMonitorLine("[TNC] Baudrate \"" + *text + "\" in settings.ini ist " +
                              (Digits(*text) ? "nicht einstellbar" : "keine Zahl") + opensWith,
                          ThemeColors.ColorMonitorAlert);
  } else if (SerialBaudUsed(baud) != baud) {
    output.AddMonitorLine("[TNC] Baudrate " + std::to_string(baud) + " ist nicht einstellbar" + opensWith,
                          ThemeColors.ColorMonitorAlert);
  }
}
