#pragma once
// "QTH Locatorberechnung": the locator functions by hand. Position to
// locator, locator to the centre of its cell (and that point on a web map),
// and the distance between two locators. A fresh window each time, shown
// modally; nothing entered survives it.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QGroupBox;
class QLineEdit;
class QPushButton;

class TQTHform : public QDialog {
  Q_OBJECT
public:
  // Starts the desktop's opener with one argument (the address); false when
  // it could not be started.
  using TOpener = std::function<bool(const std::string& url)>;

  // mapUrl: the web map page; "#map=13/<lat>/<lon>" is appended. Only an
  // https address is used.
  explicit TQTHform(std::string mapUrl, QWidget* parent = nullptr, TOpener opener = {});

  void Button1Click();  // position -> locator
  void Button2Click();  // close
  void Button3Click();  // locator -> position
  void Button4Click();  // distance
  void OpenStreetMapButtonClick();

  QGroupBox* GroupBox1 = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  QGroupBox* GroupBox3 = nullptr;
  QLineEdit* Latitude = nullptr;
  QLineEdit* Longitude = nullptr;
  QLineEdit* Locator = nullptr;
  QPushButton* Button1 = nullptr;
  QLineEdit* qtheg = nullptr;
  QLineEdit* breite = nullptr;
  QLineEdit* laenge = nullptr;
  QPushButton* Button3 = nullptr;
  QPushButton* OpenStreetMapButton = nullptr;
  QLineEdit* loc1 = nullptr;
  QLineEdit* loc2 = nullptr;
  QLineEdit* km = nullptr;
  QPushButton* Button4 = nullptr;
  QPushButton* Button2 = nullptr;

protected:
  void changeEvent(QEvent* event) override;

private:
  std::string MapUrl;
  TOpener Opener;
};

// The map address for a cell centre; empty when base is not an https
// address (the opener would otherwise be handed a file or a program).
std::string QthMapAddress(const std::string& base, const std::string& lat, const std::string& lon);

// Shows a new window modally and frees it when it closes.
void ShowQTHForm(QWidget* parent, const std::string& mapUrl);
