/*
 * Shows a modal dialog with three separate calculators: latitude and longitude to locator, locator
 * to latitude and longitude, and the distance between two locators. Each button reads its input
 * text, calls a core conversion and writes the result to a read-only field, or clears that field
 * when the input fails. The map button is enabled only after a successful locator conversion. It
 * builds its address with QthMapAddress from the configured base and passes it to Opener, which
 * defaults to a detached xdg-open. ShowQTHForm runs a fresh dialog modally.
 */
#include "tools/gui/uqthform.h"

#include "common/ProcessStart.h"
#include "tools/core/DecimalText.h"
#include "tools/core/MaidenheadLocator.h"
#include "tools/gui/ToolDialogs.h"

#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {


// Explicit base and text colours keep input fields readable under any colour theme.
QLineEdit* InputEdit(QWidget* parent, const char* name, const char* text) {
  auto* e = new QLineEdit(QString::fromUtf8(text), parent);
  e->setObjectName(name);
  QFont f("Consolas");
  f.setPixelSize(13);
  e->setFont(f);
  QPalette p = e->palette();
  p.setColor(QPalette::Base, QColor(0xA6, 0xCA, 0xF0));  // sky blue
  p.setColor(QPalette::Text, Qt::black);
  e->setPalette(p);
  return e;
}

// Read-only and frameless, so results look like labels but can still be selected.
QLineEdit* ResultEdit(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setReadOnly(true);
  e->setFrame(false);
  QFont f("Consolas");
  f.setPixelSize(19);
  f.setBold(true);
  e->setFont(f);
  QPalette p = e->palette();
  p.setColor(QPalette::Base, QColor(0xA4, 0xA0, 0xA0));  // medium grey
  p.setColor(QPalette::Text, Qt::black);
  e->setPalette(p);
  return e;
}

QPushButton* BoldButton(QWidget* parent, const char* name, const char* caption) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(name);
  // With auto-default off, Enter in a field does not click the dialog's first button.
  b->setAutoDefault(false);
  QFont f = b->font();
  f.setBold(true);
  b->setFont(f);
  return b;
}

void Row(QGridLayout* g, int row, const char* label, QWidget* field) {
  g->addWidget(new QLabel(QString::fromUtf8(label)), row, 0);
  g->addWidget(field, row, 1);
}

}  // namespace

std::string QthMapAddress(const std::string& base, const std::string& lat, const std::string& lon) {
  if (base.size() <= 8 || base.compare(0, 8, "https://") != 0) return std::string();
  for (unsigned char c : base) {
    if (c <= 32 || c == 127) return std::string();
  }
  return base + "#map=13/" + lat + "/" + lon;
}

TQTHform::TQTHform(std::string mapUrl, QWidget* parent, TOpener opener)
    : QDialog(parent), MapUrl(std::move(mapUrl)), Opener(std::move(opener)) {
  // Opener returns whether the launch worked. A test can pass its own to avoid starting a browser.
  if (!Opener) Opener = [](const std::string& url) { return StartDetachedProcess("xdg-open", {url}); };
  setObjectName("QTHform");
  setWindowTitle("QTH Locatorberechnung");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(379, 555);
  auto* column = new QVBoxLayout(this);

  GroupBox1 = new QGroupBox("Locator aus L\xC3\xA4ngen und Breitengrad berechnen", this);
  auto* g1 = new QGridLayout(GroupBox1);
  Latitude = InputEdit(GroupBox1, "Latitude", "48.79559");
  Longitude = InputEdit(GroupBox1, "Longitude", "9.21837");
  Locator = ResultEdit(GroupBox1, "Locator");
  Button1 = BoldButton(GroupBox1, "Button1", "Locator berechnen");
  Row(g1, 0, "Breitengrad (Latitude):", Latitude);
  Row(g1, 1, "L\xC3\xA4ngengrad (Longitude):", Longitude);
  Row(g1, 2, "QTH Locator:", Locator);
  g1->addWidget(Button1, 3, 0, 1, 2);
  column->addWidget(GroupBox1);

  GroupBox2 = new QGroupBox("L\xC3\xA4ngen und Breitengrad aus Locator berechnen", this);
  auto* g2 = new QGridLayout(GroupBox2);
  qtheg = InputEdit(GroupBox2, "qtheg", "JN48OT60EW");
  breite = ResultEdit(GroupBox2, "breite");
  laenge = ResultEdit(GroupBox2, "laenge");
  Button3 = BoldButton(GroupBox2, "Button3", "GEO berechnen");
  OpenStreetMapButton = BoldButton(GroupBox2, "OpenStreetMapButton", "Koordinaten in OpenStreetMap \xC3\xB6" "ffnen");
  QFont plain = OpenStreetMapButton->font();
  plain.setBold(false);
  OpenStreetMapButton->setFont(plain);
  // Stays off until Button3 converts a locator.
  OpenStreetMapButton->setEnabled(false);
  Row(g2, 0, "Locator:", qtheg);
  Row(g2, 1, "Breitengrad (Latitude):", breite);
  Row(g2, 2, "L\xC3\xA4ngengrad (Longitude):", laenge);
  g2->addWidget(Button3, 3, 0, 1, 2);
  g2->addWidget(OpenStreetMapButton, 4, 0, 1, 2);
  column->addWidget(GroupBox2);

  GroupBox3 = new QGroupBox("Entfernung zwischen zwei Locatoren", this);
  auto* g3 = new QGridLayout(GroupBox3);
  loc1 = InputEdit(GroupBox3, "loc1", "JN48OT");
  loc2 = InputEdit(GroupBox3, "loc2", "JN48RW");
  km = ResultEdit(GroupBox3, "km");
  Button4 = BoldButton(GroupBox3, "Button4", "Distanz berechnen");
  Row(g3, 0, "Locator 1:", loc1);
  Row(g3, 1, "Locator 2:", loc2);
  Row(g3, 2, "Entfernung in km:", km);
  g3->addWidget(Button4, 3, 0, 1, 2);
  column->addWidget(GroupBox3);

  Button2 = new QPushButton("Schlie\xC3\x9F" "en", this);
  Button2->setObjectName("Button2");
  Button2->setAutoDefault(false);
  column->addWidget(Button2, 0, Qt::AlignRight);

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(OpenStreetMapButton, &QPushButton::clicked, this, [this] { OpenStreetMapButtonClick(); });
  if (parent) CentreOn(this, parent->window());
}

void TQTHform::Button1Click() {
  double lat = 0, lon = 0;
  // Both values must parse; otherwise the old locator is cleared so no stale result remains.
  if (ParsePlainDecimal(ToUtf8(Latitude->text()), lat) && ParsePlainDecimal(ToUtf8(Longitude->text()), lon)) {
    Locator->setText(ToQString(LatLonToLocator(lat, lon)));
  } else {
    Locator->clear();
  }
}

void TQTHform::Button2Click() { close(); }

void TQTHform::Button3Click() {
  double lat = 0, lon = 0;
  // On failure the map button is disabled as well, so it never opens empty or outdated
  // coordinates.
  if (LocatorToLatLon(ToUtf8(qtheg->text()), lat, lon)) {
    breite->setText(ToQString(FormatFixed5(lat)));
    laenge->setText(ToQString(FormatFixed5(lon)));
    OpenStreetMapButton->setEnabled(true);
  } else {
    breite->clear();
    laenge->clear();
    OpenStreetMapButton->setEnabled(false);
  }
}

void TQTHform::Button4Click() {
  try {
    // Any std::exception from the distance or its formatting clears the result.
    km->setText(ToQString(FormatGeneral15(LocatorDistance(ToUtf8(loc1->text()), ToUtf8(loc2->text())))));
  } catch (const std::exception&) {
    km->clear();
  }
}

void TQTHform::OpenStreetMapButtonClick() {
  const std::string url = QthMapAddress(MapUrl, ToUtf8(breite->text()), ToUtf8(laenge->text()));
  // Shows the configured base that failed QthMapAddress's checks.
  if (url.empty()) {
    ToolMessage(this, TToolMessageKind::Warning, windowTitle(),
                "Die Kartenadresse in den Einstellungen ([Web] MapUrl) ist keine https-Adresse: " + ToQString(MapUrl));
    return;
  }
  if (!Opener(url)) {
    ToolMessage(this, TToolMessageKind::Warning, windowTitle(),
                "Der Webbrowser konnte nicht gestartet werden (xdg-open).");
  }
}

void TQTHform::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  KeepNormalAndCentred(this, event);
}

// The dialog lives on the stack, so every call starts from the default inputs with no earlier
// results.
void ShowQTHForm(QWidget* parent, const std::string& mapUrl) {
  TQTHform form(mapUrl, parent);
  form.OpenStreetMapButton->setEnabled(false);
  form.exec();
}
