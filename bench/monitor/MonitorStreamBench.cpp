// The whole window (offscreen) under a monitor stream: FakeAgwpeServer sends
// distinct UI frames, as a sound-card modem reports them, at a steady rate
// (95 frames/s unless told otherwise). Measured while the stream runs:
// - CPU per frame of the program's threads (the process's CPU time from
//   getrusage, which keeps threads that ended, minus the fake server's and
//   the sender's threads from schedstat);
// - paints per second of the monitor pane and of the whole window;
// - frame-to-pane latency: from the write of a frame to the first paint of
//   the monitor pane that shows it.
// Then it checks what the operator sees: every frame reached the pane in
// order, and the pane ends as its last 150 frames, scrolled to the end. It
// also lists the program's threads 3 s after the window was created, and
// writes a picture of the monitor pane beside the program.
// Run: QT_QPA_PLATFORM=offscreen ./monitor_stream_bench [frames] [frames/s]
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/session/TerminalDriverAdapter.h"
#include "terminal/gui/QtGuiPoster.h"
#include "terminal/gui/TerminalPane.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/FakeAgwpeServer.h"
#include "tests/fakes/ProcessThreads.h"
#include "tests/fakes/TempDir.h"

#include <QApplication>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using TClockT = std::chrono::steady_clock;

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(TClockT::now().time_since_epoch()).count();
}

double ProcessCpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// CPU of the process without the threads in `skip` (alive for the whole run).
double ProgramCpuSeconds(const std::set<int>& skip) {
  double cpu = ProcessCpuSeconds();
  for (int tid : skip) cpu -= process_threads::CpuSeconds(tid);
  return cpu;
}

// Turns the event loop as the program does, sleeping until something
// happens (a spinning wait would be counted as the program's CPU); a slow
// tick makes sure the condition is looked at now and then. Its wakes are
// counted with the program's, so it is slow: the conditions the stream
// waits for come with paints anyway.
bool Until(const std::function<bool()>& pred, int timeoutMs) {
  QTimer tick;
  tick.start(500);
  const auto end = TClockT::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (TClockT::now() >= end) return false;
    QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

const char* const kCalls[] = {"DL1ABC", "DB0XYZ-2", "OE3KLM", "PA2BCD-7", "F4EFG", "G0HIJ-1", "OK1NOP", "HB9QRS"};

// The frame's own text, the part after "»" in the monitor line.
std::string FrameText(int i) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Bake #%06d Kanal frei, QRV auf 438.300", i);
  return buf;
}

// A "U" frame as direwolf writes it: the monitor header, CR, the
// information bytes, CR, CR, NUL.
std::string FrameData(int i, const std::string& from) {
  const std::string text = FrameText(i);
  char head[160];
  std::snprintf(head, sizeof head, " 1:Fm %s To CQ Via WIDE1-1 <UI pid=F0 Len=%zu PF=0 >[13:%02d:%02d]\r", from.c_str(),
                text.size(), (i / 60) % 60, i % 60);
  return head + text + "\r\r" + std::string(1, '\0');
}

// Frame number in a monitor line, -1 when it holds none.
int FrameNumber(const QString& line) {
  const int at = line.indexOf("Bake #");
  return at < 0 ? -1 : line.mid(at + 6, 6).toInt();
}

class TPaintWatch : public QObject {
public:
  TPaintWatch(TTerminalPane* pane, std::vector<int64_t>& shown) : Pane(pane), Shown(shown) {}
  long MonitorPaints = 0;
  long WindowPaints = 0;
  std::map<std::string, long> ByClass;  // paints per widget class
  int LastSeen = -1;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    ++WindowPaints;
    const QObject* owner = watched->parent() && watched->objectName() == "qt_scrollarea_viewport" ? watched->parent() : watched;
    ++ByClass[std::string(owner->metaObject()->className()) + (owner == watched ? "" : " viewport")];
    if (watched != Pane->viewport()) return false;
    ++MonitorPaints;
    const int n = Pane->ShownLines();
    const int last = n > 0 ? FrameNumber(Pane->LineText(n - 1)) : -1;
    const int64_t now = NowUs();
    for (int i = LastSeen + 1; i <= last && i < static_cast<int>(Shown.size()); ++i) Shown[static_cast<size_t>(i)] = now;
    LastSeen = std::max(LastSeen, last);
    return false;
  }

private:
  TTerminalPane* Pane;
  std::vector<int64_t>& Shown;
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 600;
  const double rate = argc > 2 ? std::atof(argv[2]) : 95.0;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TTempDir home;
  setenv("HOME", home.Path().c_str(), 1);
  QApplication app(argc, argv);
  InitAppConfig();
  AppConfig.TNC.MyCall = "DL9TST";

  const std::set<int> before = process_threads::Ids();
  TFakeAgwpeServer agw;
  AppConfig.V24.Port = agw.Endpoint();
  AppConfig.V24.Transport = tkAGWPE;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::set<int> skip;
  for (int tid : process_threads::Ids())
    if (!before.count(tid)) skip.insert(tid);

  const auto created = TClockT::now();
  auto poster = std::make_shared<TQtGuiPoster>(&app);
  auto form = std::make_unique<TVantrelleForm>(HostmodeDriverFactory({SystemClock(), poster}));
  form->show();
  auto connected = [&] {
    const auto& m = form->State().MonitorLines;
    return std::find(m.begin(), m.end(), "*** TNC verbunden – Hostmode aktiv ***") != m.end();
  };
  if (!Until(connected, 30000)) {
    std::fprintf(stderr, "open failed\n");
    return 1;
  }
  Until([&] { return TClockT::now() - created >= std::chrono::seconds(3); }, 5000);
  std::map<std::string, int> names;
  int programThreads = 0;
  for (int tid : process_threads::Ids()) {
    if (skip.count(tid)) continue;
    ++programThreads;
    ++names[process_threads::Name(tid)];
  }
  std::printf("threads 3 s after the window was made: %d (", programThreads);
  for (const auto& [name, n] : names) std::printf(" %s x%d", name.c_str(), n);
  std::printf(" )\n");
  Until([] { return false; }, 1000);  // settle: the server's answers

  const uint64_t turns0 = poster->Turns();
  std::vector<int64_t> sent(static_cast<size_t>(frames), 0), shown(static_cast<size_t>(frames), 0);
  TPaintWatch watch(form->SynEditMonitor, shown);
  qApp->installEventFilter(&watch);

  std::atomic<int> senderTid{0};
  std::atomic<bool> done{false}, release{false};
  std::map<int, double> threadCpu0;
  for (int tid : process_threads::Ids()) threadCpu0[tid] = process_threads::CpuSeconds(tid);
  const double cpu0 = ProgramCpuSeconds(skip);
  const auto t0 = TClockT::now();
  // CPU per block of frames, to see whether it grows with the pane full.
  const int block = frames >= 6000 ? 2000 : frames;
  std::vector<double> blockCpu;
  std::thread sender([&] {
    senderTid.store(static_cast<int>(::gettid()));
    const auto start = TClockT::now();
    for (int i = 0; i < frames; ++i) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<int64_t>(i * 1e6 / rate)));
      sent[static_cast<size_t>(i)] = NowUs();
      agw.Inject('U', 0, kCalls[i % 8], "CQ", FrameData(i, kCalls[i % 8]));
    }
    done.store(true);
    // Alive until its CPU has been taken out of the figures.
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  while (senderTid.load() == 0) std::this_thread::yield();
  skip.insert(senderTid.load());
  double blockStart = cpu0;
  int nextBlock = block;
  Until(
      [&] {
        if (watch.LastSeen + 1 >= nextBlock && nextBlock <= frames) {
          const double c = ProgramCpuSeconds(skip);
          blockCpu.push_back(c - blockStart);
          blockStart = c;
          nextBlock += block;
        }
        return done.load() && watch.LastSeen >= frames - 1;
      },
      frames * 1000 / static_cast<int>(rate) + 30000);
  const double wall = std::chrono::duration<double>(TClockT::now() - t0).count();
  const double cpu = ProgramCpuSeconds(skip) - cpu0;
  std::map<std::string, double> byName;  // CPU of the program's threads alive at the end
  for (int tid : process_threads::Ids()) {
    if (skip.count(tid)) continue;
    const std::string name = tid == ::getpid() ? "main" : process_threads::Name(tid);
    byName[name] += process_threads::CpuSeconds(tid) - (threadCpu0.count(tid) ? threadCpu0[tid] : 0.0);
  }
  release.store(true);
  sender.join();
  qApp->removeEventFilter(&watch);

  std::vector<double> latency;
  int missing = 0;
  for (int i = 0; i < frames; ++i) {
    if (shown[static_cast<size_t>(i)] == 0) ++missing;
    else latency.push_back(static_cast<double>(shown[static_cast<size_t>(i)] - sent[static_cast<size_t>(i)]) / 1000.0);
  }
  std::printf("%d frames at %.0f/s in %.1f s: %.3f ms CPU per frame (program threads), %.1f %% of one core\n", frames,
              rate, wall, 1000.0 * cpu / frames, 100.0 * cpu / wall);
  if (blockCpu.size() > 1) {
    std::printf("  CPU per frame by blocks of %d:", block);
    for (double c : blockCpu) std::printf(" %.3f", 1000.0 * c / block);
    std::printf(" ms\n");
  }
  std::printf("  paints/s: monitor pane %.1f, whole window %.1f\n", static_cast<double>(watch.MonitorPaints) / wall,
              static_cast<double>(watch.WindowPaints) / wall);
  std::printf("  CPU per frame by thread:");
  for (const auto& [name, c] : byName) std::printf(" %s %.3f ms;", name.c_str(), 1000.0 * c / frames);
  std::printf("\n");
  std::printf("  paints/s by widget:");
  for (const auto& [name, n] : watch.ByClass) std::printf(" %s %.1f;", name.c_str(), static_cast<double>(n) / wall);
  std::printf("\n");
  std::printf("  GUI turns for the driver's events: %.1f/s\n", static_cast<double>(poster->Turns() - turns0) / wall);
  std::printf("  monitor lines drawn into pictures: %lld for %d frames, %lld of them into the image of a line gone\n",
              static_cast<long long>(form->SynEditMonitor->LinesDrawn()), frames,
              static_cast<long long>(form->SynEditMonitor->PicturesReused()));
  std::printf("  frame to pane: median %.1f ms, 95 %% %.1f ms, worst %.1f ms; %d frames never painted\n",
              Percentile(latency, 0.5), Percentile(latency, 0.95), Percentile(latency, 1.0), missing);

  // What the operator sees at the end.
  form->FlushPanes();
  QApplication::processEvents();
  TTerminalPane* pane = form->SynEditMonitor;
  bool inOrder = pane->ShownLines() == 150;
  for (int i = 0; i < pane->ShownLines() && inOrder; ++i) {
    const int want = frames - pane->ShownLines() + i;
    inOrder = pane->LineText(i).endsWith(QString::fromStdString(" » " + FrameText(want)));
  }
  QScrollBar* bar = pane->verticalScrollBar();
  const bool atEnd = bar->value() == bar->maximum() && pane->Caret().Line == pane->ShownLines() - 1 &&
                     pane->Caret().Column == 0;
  std::printf("  pane at the end: %d lines, %s, %s\n", pane->ShownLines(),
              inOrder ? "the last frames in order" : "NOT the last frames in order",
              atEnd ? "scrolled to the end" : "NOT scrolled to the end");
  const std::string png = std::string(BENCH_OUTPUT_DIR) + "/monitor_stream_" + std::to_string(frames) + ".png";
  pane->grab().save(QString::fromStdString(png));
  std::printf("  picture: %s\n", png.c_str());
  form->close();
  form.reset();
  return missing == 0 && inOrder && atEnd ? 0 : 2;
}
