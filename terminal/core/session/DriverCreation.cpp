#include "terminal/core/session/DriverCreation.h"

#include "terminal/core/config/uAppConfig.h"

#include <exception>

void CreateDriver(TVantrelleState& state, const TDriverFactory& factory, TChannelOutput& output) {
  if (state.Driver || !factory) return;
  try {
    state.Driver = factory(AppConfig.V24.Transport, AppConfig.V24.Port, AppConfig.V24.Baud);
  } catch (const std::exception& e) {
    state.Driver.reset();
    output.AddMonitorLine(std::string("[TNC] ") + e.what(), ThemeColors.ColorMonitorAlert);
  }
}
