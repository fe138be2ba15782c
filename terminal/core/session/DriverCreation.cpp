#include "terminal/core/session/DriverCreation.h"

#include "driver/uHostmodeFactory.h"
#include "driver/uTransport.h"
#include "terminal/core/config/uAppConfig.h"

#include <exception>
#include <string>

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
  if ((kind == tkWA8DEDSerial || kind == tkTNNSerial) && SerialBaudUsed(baud) != baud) {
    output.AddMonitorLine("[TNC] Baudrate " + std::to_string(baud) + " ist nicht einstellbar, die Leitung öffnet mit " +
                              std::to_string(SerialBaudUsed(baud)) + " Baud",
                          ThemeColors.ColorMonitorAlert);
  }
}
