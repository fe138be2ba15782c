// The QTH window: its initial values, the three buttons and the map.
#include "ToolWindowFixture.h"
#include "tools/gui/uqthform.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

// Fixture for the QTH form whose map opener only records each requested address and reports
// success, so `Opened` shows exactly which addresses the form asked to open and stays empty when
// it refuses.
class QthWindowTest : public ToolWindowTest {
protected:
  // Each call replaces `Form`, which destroys any earlier form, so a loop can reopen the window
  // with another map base address.
  void Open(const std::string& mapUrl = "https://www.openstreetmap.org/") {
    Form = std::make_unique<TQTHform>(mapUrl, nullptr, [this](const std::string& url) {
      Opened.push_back(url);
      return true;
    });
    Form->show();
    // Lets `show()` finish before the checks, so the size and enabled states read afterwards are
    // final.
    QApplication::processEvents();
  }
  std::unique_ptr<TQTHform> Form;
  std::vector<std::string> Opened;
};

TEST_F(QthWindowTest, InitialValuesGiveTheKnownResults) {
  Open();
  EXPECT_EQ(Form->windowTitle(), "QTH Locatorberechnung");
  EXPECT_EQ(Form->size(), QSize(379, 555));
  // The map button stays off until coordinates exist; the `Button3` press below computes them and
  // turns it on.
  EXPECT_FALSE(Form->OpenStreetMapButton->isEnabled());
  Press(Form->Button1);
  EXPECT_EQ(Form->Locator->text(), "JN48OT 60EW");
  Press(Form->Button3);
  EXPECT_EQ(Form->breite->text(), "48.79557");
  EXPECT_EQ(Form->laenge->text(), "9.21823");
  Press(Form->Button4);
  EXPECT_EQ(Form->km->text(), "22.97");
  Shot(Form.get(), "tools-qth");

  // The opened address is the base address plus "#map=13/" plus the latitude and longitude fields
  // exactly as displayed.
  Press(Form->OpenStreetMapButton);
  EXPECT_EQ(Opened, (std::vector<std::string>{"https://www.openstreetmap.org/#map=13/48.79557/9.21823"}));
  EXPECT_TRUE(Messages.empty());
}

TEST_F(QthWindowTest, BadInputEmptiesTheResultWithoutAMessage) {
  Open();
  struct TCase {
    const char* Lat;
    const char* Lon;
    const char* Locator;
  };
  // Each case gives latitude text, longitude text and the expected locator, where empty means
  // refused. A comma decimal, inf, nan, a hex float and an exponent are all refused. The limits
  // 90/180 and -90/-180, even with surrounding spaces, still give locators.
  const TCase cases[] = {{"48,79559", "9.21837", ""},  {"inf", "9", ""},   {"nan", "9", ""},
                         {"0x1p5", "9", ""},           {"1e1", "9", ""},   {"90", "180", "RR99XX 99XX"},
                         {" -90 ", "-180", "AA00AA 00AA"}};
  for (const TCase& t : cases) {
    // Seeding "stale" proves that a refused input empties the field rather than leaving the
    // previous result standing.
    Form->Locator->setText("stale");
    Form->Latitude->setText(t.Lat);
    Form->Longitude->setText(t.Lon);
    Press(Form->Button1);
    EXPECT_EQ(Form->Locator->text().toStdString(), t.Locator) << t.Lat << " " << t.Lon;
  }

  // A four-character locator gives no coordinates, while lowercase with an inner space is
  // accepted.
  Form->qtheg->setText("JN48");
  Press(Form->Button3);
  EXPECT_TRUE(Form->breite->text().isEmpty());
  EXPECT_TRUE(Form->laenge->text().isEmpty());
  EXPECT_FALSE(Form->OpenStreetMapButton->isEnabled());
  Form->qtheg->setText("jn48 ot");
  Press(Form->Button3);
  EXPECT_EQ(Form->breite->text(), "48.81250");
  EXPECT_TRUE(Form->OpenStreetMapButton->isEnabled());

  Press(Form->Button4);
  Form->loc1->setText("xx");
  Press(Form->Button4);
  EXPECT_TRUE(Form->km->text().isEmpty());
  EXPECT_TRUE(Messages.empty());
}

TEST_F(QthWindowTest, OnlyAnHttpsMapAddressIsOpened) {
  // Each address must bring exactly one message and no opener call: a non-https scheme, a file
  // URL, an option-like string, empty, a bare scheme, and a host with a space.
  for (const char* url : {"http://www.openstreetmap.org/", "file:///etc/passwd", "--help", "", "https://",
                          "https://a b/"}) {
    Open(url);
    Press(Form->Button3);
    // Only the message caused by the map press is counted.
    Messages.clear();
    Press(Form->OpenStreetMapButton);
    EXPECT_TRUE(Opened.empty()) << url;
    EXPECT_EQ(Messages.size(), 1u) << url;
  }
  EXPECT_EQ(QthMapAddress("https://osm.example/map", "1.00000", "-2.50000"), "https://osm.example/map#map=13/1.00000/-2.50000");
}

TEST_F(QthWindowTest, CloseButtonClosesAndAMaximiseIsUndone) {
  Open();
  Form->showMaximized();
  QApplication::processEvents();
  // A second event pass gives the form's reaction to the maximise time to run before the state is
  // read.
  QApplication::processEvents();
  EXPECT_FALSE(Form->windowState() & Qt::WindowMaximized);
  EXPECT_EQ(Form->size(), QSize(379, 555));
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // After the maximise is undone, the window sits horizontally centred on the primary screen.
  EXPECT_EQ(Form->x(), (screen.width() - Form->width()) / 2);
  Press(Form->Button2);
  EXPECT_FALSE(Form->isVisible());
}

}  // namespace
