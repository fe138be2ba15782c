#pragma once
// From the settings' link kind and port text to a driver object.
#include "driver/uHostmodeTypes.h"

#include <memory>
#include <string>

// tkAuto: a port beginning with "/dev/" is a serial TNC, any other absolute
// path a TheNetNode socket (a path is never AGWPE, even with colons in it,
// as in /dev/serial/by-path/...:1.0); otherwise a colon selects AGWPE; an
// empty port or anything else is a serial TNC. Other kinds pass unchanged.
TTransportKind DetectTransportKind(const std::string& port, TTransportKind kind);

// A new driver, not opened, no handlers set. Throws std::runtime_error
// "Unbekannter Transport: N" for a kind outside the table.
std::unique_ptr<TTNC3HostmodeBase> CreateHostmodeDriver(TTransportKind kind, const std::string& port, int baud,
                                                        TDriverEnv env = {});
