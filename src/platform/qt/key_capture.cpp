#include "platform/qt/key_capture.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/qt/shortcut_keeper.h"

namespace quellon::qt {

KeyCapture::KeyCapture(const QString& what, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("KeyCapture"));
    setWindowTitle(QStringLiteral("设置快捷键"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("请按下「%1」的快捷键（按 Esc 取消）").arg(what), this));
    held_ = new QLabel(this);
    layout->addWidget(held_);
}

bool KeyCapture::event(QEvent* event) {
    // A combination that is already some shortcut is offered to the shortcut first; taken here,
    // it comes as a key press instead.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QDialog::event(event);
}

void KeyCapture::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier |
                              Qt::MetaModifier | Qt::KeypadModifier);
    if (key == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        reject();
        return;
    }
    if (IsModifierOnly(static_cast<Qt::Key>(key))) {
        // Only the keys held so far: shown, and the next key completes them.
        held_->setText(QKeySequence(modifiers.toInt()).toString(QKeySequence::NativeText));
        return;
    }
    keys_ = QKeyCombination(modifiers, static_cast<Qt::Key>(key));
    accept();
}

}  // namespace quellon::qt
