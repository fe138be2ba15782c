// One record per channel: what a new member gets, and which indexes are
// refused.
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/window/ChannelTable.h"
#include "terminal/core/window/VantrelleState.h"

#include <gtest/gtest.h>

namespace {

// What a later feature does: one member with its value at creation.
struct TLaterRecord : TChannelRecord {
  int32_t AddedLater = 42;
  std::string AlsoAdded = "frei";
};

TEST(ChannelRecord, AMemberAddedToTheRecordReachesEveryChannel) {
  TChannelTable<TLaterRecord> table;
  table.Create(10);
  ASSERT_EQ(table.Count(), 10);
  for (int32_t i = 0; i < 10; ++i) {
    table.At(i).AddedLater = i;  // touched, so a recreation must undo it
    table.At(i).AlsoAdded.clear();
  }
  table.Create(7);
  ASSERT_EQ(table.Count(), 7);
  for (const auto& ch : table.All()) {
    EXPECT_EQ(ch.AddedLater, 42);
    EXPECT_EQ(ch.AlsoAdded, "frei");
    EXPECT_EQ(ch.ChannelPartialLineIndex, -1);  // the existing members keep theirs
    EXPECT_EQ(ch.BridgePartner, -1);
  }
}

TEST(ChannelRecord, OnlyTheChannelsThemselvesCanBeIndexed) {
  InitAppConfig();
  AppConfig = DefaultAppConfig();
  AppConfig.RemoteCalls = {"DL1ABC", "DB0XYZ"};
  TVantrelleState state;
  state.ChannelCount = 4;
  CreateChannelRecords(state);
  EXPECT_EQ(state.AllChannels().size(), 4u);
  EXPECT_EQ(state.Channel(0).ChannelRemoteCalls, "DL1ABC");
  EXPECT_EQ(state.Channel(1).ChannelRemoteCalls, "DB0XYZ");
  EXPECT_EQ(state.Channel(3).ChannelRemoteCalls, "");
  // -1 is the TNC's own channel 0 minus one; 4 is the fifth channel.
  for (const int32_t bad : {-1, 4, 10, INT32_MIN, INT32_MAX}) {
    EXPECT_FALSE(state.ValidChannel(bad)) << bad;
    EXPECT_THROW(state.Channel(bad), std::out_of_range) << bad;
    EXPECT_THROW(std::as_const(state).Channel(bad), std::out_of_range) << bad;
  }
  TVantrelleState none;  // before the records exist
  EXPECT_THROW(none.Channel(0), std::out_of_range);
}

}  // namespace
