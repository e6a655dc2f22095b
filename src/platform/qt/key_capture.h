// A small window that takes the next key combination pressed, for a shortcut: the keys held
// with it (Ctrl, Alt, Shift, Win) count, Esc alone cancels.
#pragma once

#include <QDialog>
#include <QKeyCombination>

class QLabel;

namespace quellon::qt {

class KeyCapture final : public QDialog {
    Q_OBJECT
  public:
    // `what` names what the keys will do ("欢呼掌声").
    KeyCapture(const QString& what, QWidget* parent);
    QKeyCombination Keys() const { return keys_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The keys must come here, not to the shortcuts they may already be.
    bool event(QEvent* event) override;

  private:
    QLabel* held_;
    QKeyCombination keys_;
};

}  // namespace quellon::qt
