#pragma once
// Unproto frames on the TNC's channel 0: the CQ beacon, sent every few
// minutes by a 60 s tick, and the operator's one-off unproto text. Both
// set destination and path with "C" on channel 0, then send the text as
// information there. GUI thread only.
#include "terminal/core/window/ChannelOutput.h"
#include "terminal/core/window/VantrelleState.h"

#include <functional>
#include <string>

struct TBeaconSettings {
  std::string Call, Via, Text;
  int32_t Interval = 0;  // minutes, 0 = off
};

// The interval typed into the beacon dialog: a decimal number; anything
// else, and 0 or below (which would send every minute), is 0 = off.
int32_t ParseBeaconInterval(const std::string& text);

class TBeacon {
public:
  TBeacon(TVantrelleState& state, TChannelOutput& output) : State(state), Output(output) {}

  // Switches the 60 s timer on or off; the window's timer. Called only
  // when it changes, so a running minute is never restarted.
  std::function<void(bool on)> SetBeaconTimer;

  // Window creation: the four settings from the configuration, the minute
  // count 0, the timer on exactly when an interval is set.
  void Start();
  // Every 60 s while the timer runs: counts the minute (also while out of
  // host mode) and sends when due and in host mode.
  void BeaconTimerTick();

  TBeaconSettings Current() const;
  // The beacon dialog closed with "Übernehmen": the fields, the settings
  // file and the timer take the values; the minute count stays.
  void Apply(const TBeaconSettings& settings);

  // Destination command then text on channel 0. Out of host mode nothing
  // goes out and the monitor says so. False when nothing was sent.
  bool SendUnproto(const std::string& call, const std::string& via, const std::string& text);

  bool TimerRunning() const { return Running; }

private:
  void SetTimer(bool on);
  void SendOnChannel0(const std::string& call, const std::string& via, const std::string& text);

  TVantrelleState& State;
  TChannelOutput& Output;
  bool Running = false;
};
