// The global listener alone in a program of its own, for the end-to-end test: binds the
// shortcuts named on its command line and says on its output what became of them.
//   global_keys_probe ID=KEYS...   a window holding those shortcuts (QKeySequence's text); each
//                                  line on its input (POSIX) binds anew the ID=KEYS it lists
//   global_keys_probe --editor     a text field that says what it holds after each change, and
//                                  the Qt key and X state of each key that reaches it
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "platform/qt/global_keys.h"

namespace {

void Say(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Reports each key press's native modifiers: whether NumLock was on when it came.
class KeyWatch final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            Say(QStringLiteral("key %1 state %2")
                    .arg(QString::number(key->key(), 16),
                         QString::number(key->nativeModifiers(), 16)));
        }
        return QObject::eventFilter(watched, event);
    }
};

// The bindings ID=KEYS of a command line or an input line; nothing when one is not.
std::optional<std::vector<quellon::qt::GlobalKey>> BindingsOf(const QStringList& arguments) {
    std::vector<quellon::qt::GlobalKey> bound;
    for (const QString& argument : arguments) {
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QKeySequence sequence =
            QKeySequence::fromString(argument.mid(equals + 1), QKeySequence::PortableText);
        if (equals <= 0 || sequence.isEmpty()) {
            Say(QStringLiteral("bad binding ") + argument);
            return std::nullopt;
        }
        bound.push_back({argument.left(equals).toStdString(), sequence[0]});
    }
    return bound;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.value(0) == QStringLiteral("--editor")) {
        QPlainTextEdit editor;
        editor.setWindowTitle(QStringLiteral("editor"));
        KeyWatch watch;
        editor.installEventFilter(&watch);
        QObject::connect(&editor, &QPlainTextEdit::textChanged, [&editor] {
            Say(QStringLiteral("text ") +
                editor.toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\\n")));
        });
        editor.resize(400, 200);
        editor.show();
        return QApplication::exec();
    }

    QLabel window(QStringLiteral("probe"));
    window.setWindowTitle(QStringLiteral("probe"));
    window.resize(200, 100);
    window.show();
    const std::unique_ptr<quellon::qt::GlobalKeys> keys = quellon::qt::MakeGlobalKeys(window);
    if (!keys) {
        Say(QStringLiteral("no listener on ") + QGuiApplication::platformName());
        return 1;
    }
    keys->activated = [](const std::string& id) {
        Say(QStringLiteral("activated ") + QString::fromStdString(id));
    };
    keys->taken = [](const std::string& id) {
        Say(QStringLiteral("taken ") + QString::fromStdString(id));
    };
    keys->refused = [](const std::string& id, const std::string& why) {
        Say(QStringLiteral("refused %1: %2")
                .arg(QString::fromStdString(id), QString::fromStdString(why)));
    };
    const auto bound = BindingsOf(arguments);
    if (!bound) return 2;
    keys->Bind(*bound);
    Say(QStringLiteral("ready"));
#ifdef Q_OS_UNIX
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&keys, &input] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            input.setEnabled(false);
            return;
        }
        const QString text = QString::fromStdString(line);
        if (const auto again = BindingsOf(text.split(QLatin1Char(' '), Qt::SkipEmptyParts))) {
            keys->Bind(*again);
            Say(QStringLiteral("bound"));
        }
    });
#endif
    return QApplication::exec();
}
