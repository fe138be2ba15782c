#pragma once
// An AutoBin port that records what the engines send and show, with a
// connection flag, a pacing gate and a full transmit queue the test sets.
#include "transfer/core/AutoBinPort.h"

#include <string>
#include <vector>

struct TRecordingPort : IAutoBinPort {
  struct TSent {
    int32_t Channel;
    std::string Data;
    bool Binary;
  };
  struct TNotice {
    int32_t Index;  // -1: monitor
    std::string Text;
    TAutoBinColor Color;
  };

  bool Hostmode = true;
  bool IsConnected = true;
  bool Gate = true;
  // The next this many blocks are refused whole, as the driver refuses
  // them while its transmit queue is full or the link is going down.
  int Refuse = 0;
  int Refused = 0;
  // Blocks of the channel the link has not taken yet.
  int32_t NotSent = 0;
  // A 7PLUS send holds the channel.
  bool OtherOwner = false;
  std::vector<TSent> Sent;
  std::vector<TNotice> Notices;
  std::vector<int32_t> Ended;

  bool InHostmode() const override { return Hostmode; }
  bool Connected(int32_t) const override { return IsConnected; }
  void SendInfo(int32_t channel, const std::string& data) override { Sent.push_back({channel, data, false}); }
  bool SendBinary(int32_t channel, const std::string& data) override {
    if (Refuse > 0) {
      --Refuse;
      ++Refused;
      return false;
    }
    Sent.push_back({channel, data, true});
    return true;
  }
  bool MaySendBlock(int32_t) const override { return Gate; }
  int32_t BlocksNotSent(int32_t) const override { return NotSent; }
  bool OtherSendOwns(int32_t) const override { return OtherOwner; }
  void ChannelNotice(int32_t index, const std::string& text, TAutoBinColor color) override {
    Notices.push_back({index, text, color});
  }
  void MonitorNotice(const std::string& text, TAutoBinColor color) override { Notices.push_back({-1, text, color}); }
  void SendEnded(int32_t index) override { Ended.push_back(index); }

  // Protocol lines (not file bytes), in order.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const auto& s : Sent)
      if (!s.Binary) out.push_back(s.Data);
    return out;
  }
  std::string Binary() const {
    std::string out;
    for (const auto& s : Sent)
      if (s.Binary) out += s.Data;
    return out;
  }
  std::vector<std::string> Texts(int32_t index) const {
    std::vector<std::string> out;
    for (const auto& n : Notices)
      if (n.Index == index) out.push_back(n.Text);
    return out;
  }
  bool Shown(const std::string& part, int32_t index) const {
    for (const auto& n : Notices)
      if (n.Index == index && n.Text.find(part) != std::string::npos) return true;
    return false;
  }
  void Clear() {
    Sent.clear();
    Notices.clear();
    Ended.clear();
  }
};
