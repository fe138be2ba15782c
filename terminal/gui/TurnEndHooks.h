#pragma once
// Work that waits for the end of a turn of the GUI thread's posted driver
// events. A busy monitor posts a frame every ten milliseconds, and each
// refresh of a pane on a timer of its own woke the GUI once more; a pane a
// turn's events changed refreshes at that turn's end instead, in the same
// wake. A poster that holds its posts says when its hold will end, so that
// a refresh due before then waits for that turn rather than waking the GUI
// on its own. GUI thread only.
#include <cstdint>
#include <functional>

class TTurnEndHook {
public:
  // fn runs at the end of every turn of posted events while the hook lives;
  // it must not throw.
  explicit TTurnEndHook(std::function<void()> fn);
  ~TTurnEndHook();
  TTurnEndHook(const TTurnEndHook&) = delete;
  TTurnEndHook& operator=(const TTurnEndHook&) = delete;

  // Runs every live hook, oldest first. A hook that ends another during the
  // run keeps it from running.
  static void RunAll();

  // A turn (and RunAll) is sure to come when a hold ends, inMs from now.
  static void ExpectTurnEndIn(int inMs);
  // That turn came.
  static void TurnEndCame();
  // Milliseconds until the expected turn end, -1 when none is expected.
  static int64_t MsToExpectedTurnEnd();

private:
  std::function<void()> Fn;
};
