// A plain widget that reports clicks and honours style sheets.
#pragma once

#include <QWidget>

class ClickableWidget : public QWidget {
  Q_OBJECT

 public:
  explicit ClickableWidget(QWidget* parent = nullptr);

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent*) override;
};
