#pragma once
// The files the close writes, as the periodic save takes them: the MHeard
// list, settings.ini and the channel history, in the close's order. Each
// keeps a copy of what it last handed on and gives a write only when what
// the program holds differs from it.
#include "terminal/core/window/PeriodicSave.h"

#include <functional>
#include <vector>

class TChannelHistory;
class TMHeardList;
struct TAppConfig;

// settingsNow gives AppConfig with the window's fields put in, as the close
// puts them (none: AppConfig as it is). The history's copy is
// taken now when its file exists (the start loaded what stands in it);
// otherwise the first tick writes the file. history and mheard outlive
// what this returns.
std::vector<TPeriodicSave::TFile> OwnFileSaves(const TChannelHistory& history, const TMHeardList& mheard,
                                               std::function<TAppConfig()> settingsNow);
