/*
 * Builds the connect, disconnect and reconnect menu captions from the transport and the port.
 */
#include "terminal/core/window/TncMenuCaptions.h"

TTncMenuCaptions TncMenuCaptions(int32_t transport, const std::string& port) {
  // Transport 4 names the port only in the connect caption, in parentheses; every other transport
  // quotes it in all three.
  if (transport == 4) {
    return {"Direwolf/AGWPE verbinden (" + port + ")", "Direwolf/AGWPE trennen", "Direwolf/AGWPE neu verbinden"};
  }
  const std::string quoted = "\"" + port + "\"";
  return {"TNC Verbindung " + quoted + " \xC3\xB6" "ffnen", "TNC Verbindung " + quoted + " trennen",
          "TNC auf " + quoted + " neu verbinden"};
}
