/*
 * A move-only owner of one descriptor. Moving leaves the source at -1, so only one object closes
 * it. Reset closes the old descriptor before taking the new one, and Release hands the descriptor
 * out without closing it.
 */
#pragma once
// Owns one file descriptor and closes it exactly once.
#include <unistd.h>
#include <utility>

class TUniqueFd {
public:
  TUniqueFd() = default;
  explicit TUniqueFd(int fd) : Fd(fd) {}
  ~TUniqueFd() { Reset(); }
  TUniqueFd(const TUniqueFd&) = delete;
  TUniqueFd& operator=(const TUniqueFd&) = delete;
  TUniqueFd(TUniqueFd&& o) noexcept : Fd(std::exchange(o.Fd, -1)) {}
  TUniqueFd& operator=(TUniqueFd&& o) noexcept {
    if (this != &o) Reset(std::exchange(o.Fd, -1));
    return *this;
  }
  int Get() const { return Fd; }
  bool Valid() const { return Fd >= 0; }
  explicit operator bool() const { return Valid(); }
  int Release() { return std::exchange(Fd, -1); }
  void Reset(int fd = -1) {
    if (Fd >= 0) ::close(Fd);
    Fd = fd;
  }

private:
  int Fd = -1;
};
