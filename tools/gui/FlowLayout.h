#pragma once
// Lays its widgets out left to right and top to bottom, wrapping at the
// width it is given; hidden widgets take no place. Its height follows the
// width, so a scroll area around it grows with the content.
#include <QLayout>
#include <QList>

class TFlowLayout : public QLayout {
public:
  explicit TFlowLayout(QWidget* parent, int spacing);
  ~TFlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(Items.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return Arrange(QRect(0, 0, width, 0), false); }
  QSize minimumSize() const override;
  QSize sizeHint() const override { return minimumSize(); }
  void setGeometry(const QRect& rect) override;

private:
  int Arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> Items;
  int Gap;
};
