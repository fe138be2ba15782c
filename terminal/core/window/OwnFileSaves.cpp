/*
 * Builds the three entries the periodic save takes, each a path and a Take closure. Take compares
 * what the program holds with a shared copy of what it last handed on, and returns a write closure
 * only on a change or when again is set. The mheard and settings writes carry their own copies of
 * the data. The history write shares the snapshot, which Take does not touch while that write
 * runs.
 */
#include "terminal/core/window/OwnFileSaves.h"

#include "common/AtomicFile.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/connect/MHeardList.h"
#include "terminal/core/window/ChannelHistory.h"
#include "terminal/core/window/HistoryStart.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace {

using TWrite = TPeriodicSave::TWrite;

// What mhlist.ini holds of an entry.
bool SameAsWritten(const std::vector<TMHEntry>& a, const std::vector<TMHEntry>& b) {
  // Only Call and LastHeard count, so entries that differ in other fields alone give no write.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].Call != b[i].Call || a[i].LastHeard != b[i].LastHeard) return false;
  }
  return true;
}

TPeriodicSave::TFile MHeardSave(const TMHeardList& mheard) {
  const std::string path = MHeardFilePath();
  // The copy starts as the list at construction, so an unchanged list gives no write at the first
  // tick.
  auto last = std::make_shared<std::vector<TMHEntry>>(mheard.Entries());
  return {path, [&mheard, last, path](bool again) -> TWrite {
            // again, set after a failed write, forces a write even when nothing changed.
            if (!again && SameAsWritten(mheard.Entries(), *last)) return {};
            *last = mheard.Entries();
            // The closure gets its own copy of the entries, so the worker writes a fixed list
            // while the live one goes on changing.
            return [entries = *last, path](std::string* why) { return SaveMHeardEntries(entries, path, why); };
          }};
}

TPeriodicSave::TFile SettingsSave(std::function<TAppConfig()> settingsNow) {
  return {DataDir + "settings.ini", [now = std::move(settingsNow)](bool again) -> TWrite {
            // Without settingsNow the global AppConfig is taken as it stands; when no snapshot
            // comes back there is nothing to write.
            std::optional<TSettingsSnapshot> taken = TakeSettingsSnapshot(now ? now() : AppConfig, again);
            if (!taken) return {};
            return [snapshot = std::move(*taken)](std::string* why) { return SaveSettingsSnapshot(snapshot, why); };
          }};
}

TPeriodicSave::TFile HistorySave(const TChannelHistory& history) {
  const std::string path = HistoryFilePath();
  auto snapshot = std::make_shared<THistorySnapshot>();
  std::error_code ec;
  // The snapshot is filled only when the file exists; otherwise it stays empty, and the first tick
  // sees a change and writes the file.
  if (std::filesystem::exists(path, ec)) history.UpdateSnapshot(*snapshot);
  return {path, [&history, snapshot, path](bool again) -> TWrite {
            if (!history.UpdateSnapshot(*snapshot) && !again) return {};
            // The copy is the saver's until the write is done and told.
            return [snapshot, path](std::string* why) {
              return WriteOwnFileAtomic(path, BuildChannelJson(*snapshot), 0644, why);
            };
          }};
}

}  // namespace

std::vector<TPeriodicSave::TFile> OwnFileSaves(const TChannelHistory& history, const TMHeardList& mheard,
                                               std::function<TAppConfig()> settingsNow) {
  std::vector<TPeriodicSave::TFile> files;
  // This order is the order in which the worker runs the writes of one tick.
  files.push_back(MHeardSave(mheard));
  files.push_back(SettingsSave(std::move(settingsNow)));
  files.push_back(HistorySave(history));
  return files;
}
