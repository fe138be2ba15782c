// Times what a large mailbox costs the GUI thread: the window's grid
// refresh and the remote "B" (boards with counts). Usage:
//   mailbox_bench [messages] [boards]     (default 10000 and 1000)
// Half of the messages are bulletins spread over the boards, half private.
#include <QApplication>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "remote/core/uBBS.h"
#include "remote/gui/uBBSForm.h"

namespace fs = std::filesystem;

namespace {

// Runs fn `runs` times and returns the middle of the sorted timings. For example, with 5 runs it
// returns the third-fastest. It needs runs > 0.
template <typename Fn>
double MedianMs(int runs, Fn fn) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

void WriteMessages(const std::string& dir, int messages, int boards) {
  // Numbered files 000001.txt and up. Even n become bulletins to board B((n/2) % boards), so n=4
  // with 1000 boards goes to B2. Odd n become private messages, marked read when n is a multiple
  // of 3.
  for (int n = 1; n <= messages; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "%06d.txt", n);
    std::ofstream out(dir + "/" + name, std::ios::binary);
    if (n % 2 == 0) {
      out << "Von=DL1AAA\nAn=*\nKategorie=B" << (n / 2) % boards << "\nBetreff=Bulletin " << n
          << "\nDatum=17.05.2024 13:45:30\nGelesen=False\n---\nText des Bulletins\nzweite Zeile\n";
    } else {
      out << "Von=DL2BBB\nAn=DB0XYZ\nBetreff=Nachricht " << n
          << "\nDatum=17.05.2024 13:45:30\nGelesen=" << (n % 3 ? "False" : "True")
          << "\n---\nHallo\nGruss\n";
    }
  }
  // counter.txt holds the number of messages written.
  std::ofstream(dir + "/counter.txt") << messages << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  const int messages = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int boards = argc > 2 ? std::atoi(argv[2]) : 1000;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  std::string tmpl = (fs::temp_directory_path() / "vantrelle-mailbench-XXXXXX").string();
  // mkdtemp fills in the XXXXXX of tmpl in place. The whole tree under it is removed at the end.
  if (!mkdtemp(tmpl.data())) return 1;
  const std::string dir = tmpl + "/BBS";
  fs::create_directories(dir);
  WriteMessages(dir, messages, boards);

  {
    // The inner scope ends the form and the manager before their directory is removed.
    TBBSManager bbs(TBBSSettings{dir, [] { return std::string("DB0XYZ"); }});
    std::string answer;
    bbs.OnData = [&](int32_t, const std::string& text) { answer += text; };

    // Measured before the form exists, so no window work is counted.
    const double listing = MedianMs(5, [&] { (void)bbs.ListAllSummaries(); });
    TfrmBBS form(nullptr, bbs);
    form.show();
    app.processEvents();
    // A click on "Aktualisieren" until the grid is drawn again.
    const double refresh = MedianMs(5, [&] {
      form.btnRefresh->click();
      form.repaint();
    });
    // A session must be started before HandleInput. Replies arrive through OnData into answer,
    // which each run clears, so the printed size is the last run's.
    bbs.StartSession(1, "DL1AAA");
    const double boardsMs = MedianMs(5, [&] {
      answer.clear();
      bbs.HandleInput("B\r");
    });
    std::printf("messages %d, boards %d (rows in grid %d, \"B\" answer %zu bytes)\n", messages,
                boards, form.RowCount(), answer.size());
    std::printf("listing (ListAllSummaries)  %8.1f ms\n", listing);
    std::printf("grid refresh with drawing   %8.1f ms\n", refresh);
    std::printf("\"B\" in a remote session     %8.1f ms\n", boardsMs);
  }
  fs::remove_all(tmpl);
  return 0;
}
