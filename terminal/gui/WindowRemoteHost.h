#pragma once
// What the remote command interpreter asks of the main window: the
// mailbox, AutoBin, the bridges, the MHeard list, sounds, timers and the
// settings of the place query.
#include "remote/core/RemoteCommands.h"

class TVantrelleForm;

class TWindowRemoteHost final : public IRemoteCommandHost {
public:
  explicit TWindowRemoteHost(TVantrelleForm& form) : Form(form) {}

  bool MailboxSessionActive() const override;
  int32_t MailboxSessionChannel() const override;
  void MailboxInput(const std::string& text) override;
  void StartMailboxSession(int32_t index, const std::string& call) override;
  bool AutoBinSendActive(int32_t index) const override;
  bool StartAutoBinSendFromDir(int32_t index, const std::string& name) override;
  bool BeingReceived(const std::string& name) const override;
  void SetBridgePending(int32_t target, int32_t requester) override;
  std::vector<TMHEntry> HeardStations() const override;
  void PlaySound(const std::string& path) override;
  void After(uint32_t ms, std::function<void()> fn) override;
  TPlaceLookups::TQuery PlaceQuery(const std::string& locator) override;

private:
  TVantrelleForm& Form;
};
