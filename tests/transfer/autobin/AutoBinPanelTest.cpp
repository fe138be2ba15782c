// The progress panel widget: what it shows, what it keeps while hidden,
// and Stop. Writes a picture of it under the build folder.
#include "transfer/gui/AutoBinPanel.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "autobin_panel_test";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

}  // namespace

TEST(AutoBinPanelWidget, ShowsTheModelAndStops) {
  App();
  QWidget head;
  head.resize(300, 80);
  TAutoBinPanel panel(&head);
  head.show();
  EXPECT_TRUE(panel.isHidden());

  TAutobinSend s;
  s.Active = true;
  s.State = abSending;
  s.FileName = "verylongfilename_2024.tar.gz";
  s.Percent = 42;
  panel.ShowModel(AutoBinPanelFor(s, TAutobinReceive{}));
  EXPECT_FALSE(panel.isHidden());
  EXPECT_EQ(panel.AutoBinFileLabel->text(), QString::fromUtf8("Sende: verylon\xE2\x80\xA6.tar.gz"));
  EXPECT_EQ(panel.AutoBinPercentLabel->text(), "42 %");
  EXPECT_EQ(panel.AutoBinProgressBar->value(), 42);
  EXPECT_EQ(panel.size(), QSize(208, 66));
  EXPECT_TRUE(panel.grab().save(QString(VANTRELLE_BUILD_DIR) + "/autobin_panel.png"));

  int stops = 0;
  panel.OnStop = [&] { ++stops; };
  panel.AutoBinStopButton->click();
  EXPECT_EQ(stops, 1);

  panel.ShowModel(AutoBinPanelFor(TAutobinSend{}, TAutobinReceive{}));
  EXPECT_TRUE(panel.isHidden());
  EXPECT_EQ(panel.AutoBinPercentLabel->text(), "42 %");  // kept under the hidden panel
}
