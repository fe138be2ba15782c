/*
 * Opens the station tool windows for an owner widget. Each Show function looks for an existing
 * direct child with the matching object name, creates the window only when none is found, then
 * shows it and brings it forward. The clock panel also gets an event filter on its host, which
 * places the panel again on every resize of the host.
 */
#include "tools/gui/StationTools.h"

#include "common/TextTrim.h"
#include "tools/gui/Uhrform.h"
#include "tools/gui/Zeichentabelle.h"
#include "tools/gui/uRechnerForm.h"
#include "tools/gui/uSysopPW.h"
#include "tools/gui/uqthform.h"

#include <QEvent>
#include <QObject>

namespace {

// The one instance of T owned by owner, found among its children; null
// when there is none yet.
template <class T>
T* ChildOf(QWidget* owner, const char* name) {
  // The name must be the object name the window gives itself, as TZeichenForm ("ZeichenForm") and
  // TUhrPanel ("ClockPanel") do in their constructors; otherwise every call would create another
  // window.
  return owner ? owner->findChild<T*>(name, Qt::FindDirectChildrenOnly) : nullptr;
}

void Front(QWidget* w) {
  w->show();
  w->raise();
  w->activateWindow();
}

// Keeps the clock at its place when the host changes size.
class TClockPlacer : public QObject {
public:
  // The placer is parented to the panel, so it is deleted with the panel. Returning false lets the
  // host still handle its own resize.
  TClockPlacer(TUhrPanel* panel, QWidget* host) : QObject(panel), Panel(panel) { host->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) PlaceClockPanel(Panel);
    return false;
  }

private:
  TUhrPanel* Panel;
};

}  // namespace

void ShowQthWindow(QWidget* owner, const std::string& mapUrl) { ShowQTHForm(owner, mapUrl); }

TRechnerForm* ShowCalculator(QWidget* owner) {
  TRechnerForm* form = ChildOf<TRechnerForm>(owner, "RechnerForm");
  if (!form) form = new TRechnerForm(owner);
  Front(form);
  return form;
}

TZeichenForm* ShowCharacterTable(QWidget* owner) {
  TZeichenForm* form = ChildOf<TZeichenForm>(owner, "ZeichenForm");
  if (!form) form = new TZeichenForm(owner);
  Front(form);
  return form;
}

TfrmSysopPW* ShowSysopTool(QWidget* owner, const std::string& saveDir, const std::string& station) {
  const std::string call = TrimBlanksAndControls(station);
  // An existing form is raised first and then selects the node. A new form selects its node before
  // it is first shown.
  TfrmSysopPW* form = ChildOf<TfrmSysopPW>(owner, "frmSysopPW");
  if (form) {
    Front(form);
    form->SelectNode(call);
  } else {
    form = new TfrmSysopPW(saveDir, owner);
    form->SelectNode(call);
    Front(form);
  }
  return form;
}

TUhrPanel* ClockPanelOf(QWidget* host) { return ChildOf<TUhrPanel>(host, "ClockPanel"); }

TUhrPanel* ShowClockPanel(QWidget* host, const QColor& dialColor) {
  TUhrPanel* panel = ClockPanelOf(host);
  // The dial colour is applied only when the panel is created; later calls keep the first colour.
  if (!panel) {
    panel = new TUhrPanel(host);
    panel->SetDialColor(dialColor);
    new TClockPlacer(panel, host);
  }
  panel->show();
  panel->raise();
  // Placing comes after show, because PlaceClockPanel does nothing for a hidden panel.
  PlaceClockPanel(panel);
  return panel;
}
