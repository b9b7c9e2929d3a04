#include "revarozur/ui/qt/clickable_widget.h"

#include <QPainter>
#include <QStyleOption>

ClickableWidget::ClickableWidget(QWidget* parent) : QWidget(parent) {}

void ClickableWidget::mouseReleaseEvent(QMouseEvent*) { emit clicked(); }

// A QWidget subclass paints nothing of its style sheet unless asked to.
void ClickableWidget::paintEvent(QPaintEvent*) {
  QStyleOption opt;
  opt.initFrom(this);
  QPainter p(this);
  style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
}
