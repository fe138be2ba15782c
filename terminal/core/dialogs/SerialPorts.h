#pragma once
// The serial devices the settings dialog offers.
#include <string>
#include <vector>

// Every entry of deviceDir (ending in "/", normally "/dev/") named ttyUSB*,
// ttyACM*, ttyAMA* or ttyS* that is not a folder, then serial0 and serial1
// when they exist (a link counts when its target exists); each once, as
// deviceDir + name, sorted without regard to case.
std::vector<std::string> ScanSerialPorts(const std::string& deviceDir = "/dev/");

// Whether port may name a serial line: any path under /dev/ (an adapter
// may be unplugged just now), or an absolute path elsewhere that leads to
// a character device (a link to a pseudo-terminal). Not a TCP address, a
// relative name, a blank text, nor a path to a socket, a folder, a plain
// file or to nothing.
bool CouldBeSerialDevice(const std::string& port);
