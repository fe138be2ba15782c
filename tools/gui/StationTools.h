#pragma once
// The station tools as the main window's menu opens them. The calculator,
// the character table and the sysop tool are made once per owner (the main
// window), on first use, and shown again afterwards; they go with their
// owner. The QTH window is new and modal each time.
#include <QColor>
#include <string>

class QWidget;
class TRechnerForm;
class TUhrPanel;
class TZeichenForm;
class TfrmSysopPW;

// "QTH Locatorberechnung": mapUrl is the web map page ([Web] MapUrl).
void ShowQthWindow(QWidget* owner, const std::string& mapUrl);
// "Rechner" and "Zeichentabelle": shown and brought to the front.
TRechnerForm* ShowCalculator(QWidget* owner);
TZeichenForm* ShowCharacterTable(QWidget* owner);
// "Sysop Passwort": saveDir holds sysop.ini; call is the station on the
// current channel (may be empty).
TfrmSysopPW* ShowSysopTool(QWidget* owner, const std::string& saveDir, const std::string& call);

// "Uhr": the clock panel on host (created on first use with the dial
// colour), shown, raised and placed; it then keeps its place when host is
// resized. ClockPanelOf gives the panel of host, null before the first use.
TUhrPanel* ShowClockPanel(QWidget* host, const QColor& dialColor);
TUhrPanel* ClockPanelOf(QWidget* host);
