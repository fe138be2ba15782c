// One monitor pane on its own (offscreen), as a stream fills it: lines come
// in batches of five, each batch is applied and the pane painted, as one
// refresh of the window does. Prints the main thread's CPU per line for the
// apply and for the paint, with line pictures on and off, with the pane full.
// Run: QT_QPA_PLATFORM=offscreen ./pane_bench [batches]
#include "terminal/gui/PaneFont.h"
#include "terminal/gui/TerminalPane.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

double ThreadCpuUs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

std::string MonitorLine(int i) {
  char buf[200];
  std::snprintf(buf, sizeof buf,
                "1:Fm DB0XYZ-%d To CQ Via WIDE1-1 <UI pid=F0 Len=40 PF=0 >[13:%02d:%02d] \xC2\xBB Bake #%06d Kanal "
                "frei, QRV auf 438.300",
                i % 16, (i / 60) % 60, i % 60, i);
  return buf;
}

void Run(bool pictures, int batches, int rows) {
  TTerminalPane pane;
  pane.SetLinePictures(pictures);
  SubstitutePaneFont();
  pane.setFont(PaneFont(19));  // the monitor's
  pane.SetBackground(0x800000);
  pane.resize(1310, 22 * rows);
  pane.show();
  QApplication::processEvents();
  TTextLines lines;
  TTerminalHighlighter colors;
  TPaneSync sync;
  int next = 0;
  double applyUs = 0, paintUs = 0;
  int measured = 0;
  const int keep = 150, batch = 5;
  for (int b = 0; b < batches; ++b) {
    for (int k = 0; k < batch; ++k) {
      if (static_cast<int>(lines.size()) == keep) {
        lines.erase(lines.begin());
        colors.DeleteLine(0);
        sync.LineDeleted(0);
      }
      lines.push_back(MonitorLine(next++));
      colors.SetLineColors(static_cast<int32_t>(lines.size() - 1), 0x800000, 0x00FFFF);
      sync.LinesAppendedAt(static_cast<int32_t>(lines.size() - 1));
    }
    const double t0 = ThreadCpuUs();
    pane.Apply(lines, colors, sync);
    const double t1 = ThreadCpuUs();
    pane.viewport()->repaint();
    const double t2 = ThreadCpuUs();
    if (next > keep + 50) {  // the pane full, pictures of the view made
      applyUs += t1 - t0;
      paintUs += t2 - t1;
      measured += batch;
    }
  }
  std::printf("pictures %-3s, %2d rows in view: apply %.1f us, paint %.1f us per line; %lld lines drawn for %d\n",
              pictures ? "on" : "off", rows, applyUs / measured, paintUs / measured,
              static_cast<long long>(pane.LinesDrawn()), next);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const int batches = argc > 1 ? std::atoi(argv[1]) : 400;
  for (int rows : {9, 40})
    for (bool pictures : {false, true}) Run(pictures, batches, rows);
  return 0;
}
