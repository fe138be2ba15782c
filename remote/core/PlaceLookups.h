#pragma once
// The place queries of //QTH, off the GUI thread: one runs at a time on one
// worker thread and at most kMaxWaiting more wait their turn, each owner
// (a channel) with at most one query running or waiting, so a station that
// sends hundreds of them costs one thread and one place in the queue and
// never keeps another channel's query out. Stop
// abandons them: the running query is told to end (its stop test turns
// true) and the waiting ones are dropped unrun.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class TPlaceLookups {
public:
  // One running and nine waiting: a query for every channel of a ten-channel TNC.
  static constexpr size_t kMaxWaiting = 9;
  static constexpr int32_t kNoOwner = -1;
  // Runs on the worker; polls stop and gives up ("" will do) once it is true.
  using TQuery = std::function<std::string(const std::function<bool()>& stop)>;
  // Runs on the worker with the query's result, unless stopped meanwhile.
  using TDone = std::function<void(const std::string& place)>;

  TPlaceLookups() = default;
  ~TPlaceLookups() { Stop(); }
  TPlaceLookups(const TPlaceLookups&) = delete;
  TPlaceLookups& operator=(const TPlaceLookups&) = delete;

  // False, with nothing queued, when one query runs and kMaxWaiting wait,
  // when owner (unless kNoOwner) has a query running or waiting, or after
  // Stop.
  bool Submit(TQuery query, TDone done, int32_t owner = kNoOwner);
  // Tells the running query to end and drops the waiting ones, without
  // waiting: a done callback not yet begun will not run, one already
  // running may still finish (Stop waits for that). Later Submits fail.
  void RequestStop();
  // RequestStop, then joins the worker, which takes as long as the running
  // query needs to notice its stop test (the place query asks it at least
  // every 50 ms); immediate when a RequestStop came well before. Safe to
  // call more than once; never from a query or its done callback (the
  // worker itself).
  void Stop();
  // Running and waiting queries.
  size_t Pending() const;

private:
  struct TJob {
    TQuery Query;
    TDone Done;
    int32_t Owner = kNoOwner;
  };
  void Run();
  bool Stopping() const;

  mutable std::mutex M;
  std::condition_variable Cv;
  std::deque<TJob> Waiting;  // under M
  bool Running = false;      // under M
  int32_t RunningOwner = kNoOwner;  // under M
  bool Stopped = false;      // under M
  std::thread Worker;        // started by the first Submit
};
