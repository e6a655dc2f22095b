#pragma once

#include <QLabel>
#include <QMouseEvent>

namespace quellon::qt {

// A picture that reports its mouse buttons going down and coming up.
class PictureBox final : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;

  signals:
    void buttonPressed(Qt::MouseButton button);
    void buttonReleased(Qt::MouseButton button);

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        emit buttonPressed(event->button());
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        emit buttonReleased(event->button());
        event->accept();
    }
};

}  // namespace quellon::qt
