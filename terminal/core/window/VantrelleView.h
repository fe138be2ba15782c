#pragma once
// What the main window's logic asks of its widgets. TVantrelleForm
// implements it on Qt; tests use a recording view.
#include "terminal/core/window/ThemeColors.h"

#include <string>

class IVantrelleView {
public:
  virtual ~IVantrelleView() = default;

  // The channel pane shows the whole buffer of the current channel.
  virtual void ShowChannelPane() = 0;
  // The channel pane applies State.ChannelPaneSync and scrolls to the end.
  virtual void UpdateChannelPane() = 0;
  // The monitor pane applies State.MonitorSync and scrolls to the end.
  virtual void UpdateMonitorPane() = 0;

  virtual void SetStatusPanel(int index, const std::string& text) = 0;
  virtual void CreateChannelButtons(int count) = 0;
  virtual void SetChannelButtonDown(int index) = 0;
  virtual void FocusInput() = 0;

  // Height of the channel pane in pixels (1 when collapsed).
  virtual int ChannelPaneHeight() const = 0;
  virtual void SetChannelPaneHeight(int px) = 0;

  // The input line's text (UTF-8, lines separated by LF).
  virtual std::string InputText() const = 0;
  // Replaces the input line's text and puts the caret at code point caret.
  virtual void SetInputText(const std::string& text, int caret) = 0;

  virtual void SetPaneColors(TColor channelBack, TColor monitorBack, TColor inputBack,
                             TColor inputText) = 0;

  // A notice the operator should read; never blocks the caller.
  virtual void ShowNotice(const std::string& text) = 0;

  // Caption and text colour of a channel button (0-based).
  virtual void SetChannelCaption(int index, const std::string& text, TColor color) = 0;
  // The busy pointer over the whole screen while a link is being opened.
  virtual void SetBusyCursor(bool busy) = 0;
  // A warning with Yes and No; true for Yes.
  virtual bool AskYesNo(const std::string& text) = 0;
  // The 200 ms poll timer and the one-shot link query timer.
  virtual void SetPollTimer(bool on) = 0;
  virtual void SetLinkQueryTimer(bool on, int intervalMs) = 0;
};
