#include "driver/TxFlush.h"

#include <algorithm>

void TTxFlush::Begin(TKind kind, uint64_t now) {
  GaveUpFlag.store(false);
  // A frame sent before the wait gets the whole patience from then, not
  // what is left of it.
  StartedAt.store(now);
  Kind.store(kind);
}

uint64_t TTxFlush::FrameSent(uint64_t now) {
  SentAt = now;
  Owed.store(true);
  return ++Serial;
}

uint64_t TTxFlush::PatienceEnd() const {
  // A frame an earlier wait gave up on (the deinit answers the window
  // waited for just before the close) is not waited for again.
  if (Serial == GaveUpOn) return SentAt + kAnswerPatienceMs;
  return std::max(SentAt, StartedAt.load()) + kAnswerPatienceMs;
}

bool TTxFlush::Overdue(uint64_t now) {
  if (!Running() || !Owed.load() || now < PatienceEnd()) return false;
  GaveUpOn = Serial;
  GaveUpFlag.store(true);
  return true;
}
