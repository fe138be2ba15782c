#pragma once
// Window state with a recording view and the logic objects, for tests that
// need no widgets. The standard theme's colours are in force.
#include "RecordingView.h"
#include "terminal/core/window/ChannelControl.h"
#include "terminal/core/window/ChannelHistory.h"
#include "terminal/core/window/ChannelOutput.h"
#include "terminal/core/config/uAppConfig.h"

#include <gtest/gtest.h>

class TWindowLogicTest : public testing::Test {
protected:
  void SetUp() override { Build(4); }

  void Build(int32_t channels) {
    AppConfig = DefaultAppConfig();
    ThemeColors = ThemeColorsFor("Standard (VN)");
    State = std::make_unique<TVantrelleState>();
    State->ChannelCount = channels;
    View = std::make_unique<TRecordingView>(*State);
    Output = std::make_unique<TChannelOutput>(*State, *View);
    Control = std::make_unique<TChannelControl>(*State, *View, *Output);
    History = std::make_unique<TChannelHistory>(*State);
    Control->CreateChannels();
  }

  const TTextLines& Buffer(int c) const { return State->ChannelBuffers[static_cast<size_t>(c)]; }
  const TTerminalHighlighter& Colors(int c) const { return State->ChannelHighlighters[static_cast<size_t>(c)]; }
  // The channel pane shows exactly the current buffer in its colours.
  void ExpectPaneShowsBuffer() const {
    const auto c = State->CurrentChannel;
    EXPECT_EQ(View->ChannelPane, ShownFrom(Buffer(c), Colors(c)));
  }

  std::unique_ptr<TVantrelleState> State;
  std::unique_ptr<TRecordingView> View;
  std::unique_ptr<TChannelOutput> Output;
  std::unique_ptr<TChannelControl> Control;
  std::unique_ptr<TChannelHistory> History;
};
