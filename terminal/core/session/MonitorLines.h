#pragma once
// Monitored frames: each line goes to the monitor pane, NET/ROM routing
// frames (pid CF) as a readable summary, and the source call of every frame
// header is handed to the MHeard list. GUI thread only.
#include "terminal/core/window/ChannelOutput.h"
#include "terminal/core/session/DispatchStages.h"

#include <string>

// The summary of a NET/ROM frame, or empty when the line is none.
std::string DecodeNetRomFrame(const std::string& line);

// The source call after the first "FM " (any case), up to a blank, a comma
// or the end; empty when there is none.
std::string ExtractMonitorSource(const std::string& line);

// 1 to 10 bytes of 0x21..0x7E, none of = [ ] ; # ( ). The call comes off
// the radio and ends up in mhlist.ini keys and in a connect command.
bool IsPlausibleCall(const std::string& call);

class TMonitorLines {
public:
  TMonitorLines(TChannelOutput& output, IMHeardSink* heard = nullptr) : Output(output), Heard(heard) {}
  void SetMHeardSink(IMHeardSink* heard) { Heard = heard; }

  // The driver's monitor event; the channel is not used.
  void HandleMonitorLine(int32_t channel, const std::string& line);

private:
  TChannelOutput& Output;
  IMHeardSink* Heard;
};
