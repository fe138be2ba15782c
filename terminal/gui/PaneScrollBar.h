#pragma once
// The panes' scroll bar. A refresh of a full pane adds lines at the end and
// drops as many at the front: the bar's range and value move and come back,
// and every move asked for a repaint of the bar and of the widgets under it
// (its style draws it transparent), about a third of a busy monitor's cost.
// While held the bar only notes that it moved; released, it repaints when
// its range, value or page step differ from where the hold began.
#include <QScrollBar>

class TPaneScrollBar : public QScrollBar {
public:
  explicit TPaneScrollBar(QWidget* parent = nullptr) : QScrollBar(Qt::Vertical, parent) {}

  void Hold();
  void Release();
  // Repaints asked for since the bar was made (tests).
  int Repaints() const { return RepaintCount; }

protected:
  void sliderChange(SliderChange change) override;

private:
  struct TState {
    int Min = 0, Max = 0, Value = 0, Page = 0;
    bool operator==(const TState&) const = default;
  };
  TState Now() const { return {minimum(), maximum(), value(), pageStep()}; }

  bool Held = false;
  bool Moved = false;
  TState AtHold;
  int RepaintCount = 0;
};
