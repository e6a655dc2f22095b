#include "platform/qt/adapters.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTranslator>
#include <QUrl>

#include "core/app/window_system.h"

namespace quellon::qt {

namespace {
constexpr int kKeyRole = Qt::UserRole;
}

QString ToQString(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

void SetApplicationFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Microsoft YaHei UI"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("SimSun")});
    font.setPixelSize(12);
    QApplication::setFont(font);
}

namespace {

// Qt 6.4's Simplified Chinese catalogue lacks the file dialog's two type names of its own (a
// file's type comes from the MIME database, which has them).
class SimplifiedChineseGaps final : public QTranslator {
  public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
        if (qstrcmp(source, "Folder") == 0) return QStringLiteral("文件夹");
        if (qstrcmp(source, "Drive") == 0) return QStringLiteral("驱动器");
        return {};
    }
};

}  // namespace

void InstallQtTranslations() {
    const QLocale locale;
    if (locale.language() == QLocale::Chinese && locale.script() == QLocale::SimplifiedHanScript)
        QCoreApplication::installTranslator(new SimplifiedChineseGaps(qApp));
    auto* translator = new QTranslator(qApp);
    for (const QString& dir :
         {QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
          QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
        if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), dir)) {
            QCoreApplication::installTranslator(translator);
            return;
        }
    }
    delete translator;  // English, Qt's own
}

namespace {

class FirstPaintWatch final : public QObject {
  public:
    FirstPaintWatch(QWidget& window, std::function<void()> work)
        : QObject(&window), work_(std::move(work)) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // After the paint has been handled and flushed, not inside it.
            QMetaObject::invokeMethod(
                parent(),
                [work = std::move(work_)] {
                    if (work) work();
                },
                Qt::QueuedConnection);
            deleteLater();
            parent()->removeEventFilter(this);
        }
        return false;
    }

  private:
    std::function<void()> work_;
};

}  // namespace

void SetTipPart(QWidget& widget, const char* part, const QString& text) {
    widget.setProperty((QByteArray("quellonTip_") + part).constData(), text);
    QStringList lines;
    for (const char* each : {"sound", "keys"}) {
        const QString line =
            widget.property((QByteArray("quellonTip_") + each).constData()).toString();
        if (!line.isEmpty()) lines << line;
    }
    widget.setToolTip(lines.join(QLatin1Char('\n')));
}

void AfterFirstPaint(QWidget& window, std::function<void()> work) {
    window.installEventFilter(new FirstPaintWatch(window, std::move(work)));
}

namespace {

std::string UserFolder(QStandardPaths::StandardLocation which) {
    const QString dir = QStandardPaths::writableLocation(which);
    return dir.isEmpty() ? std::string() : ToUtf8(QDir::toNativeSeparators(QDir::cleanPath(dir)));
}

}  // namespace

std::string UserDataFolder() { return UserFolder(QStandardPaths::AppDataLocation); }

std::string UserCacheFolder() { return UserFolder(QStandardPaths::CacheLocation); }

void ChooseWindowSystem() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    const QByteArray x11 = qgetenv("DISPLAY");
    const std::string_view forced = ForcedWindowSystem(
        {std::string_view(platform.constData(), static_cast<std::size_t>(platform.size())),
         std::string_view(wayland.constData(), static_cast<std::size_t>(wayland.size())),
         std::string_view(x11.constData(), static_cast<std::size_t>(x11.size()))});
    if (!forced.empty())
        qputenv("QT_QPA_PLATFORM",
                QByteArray(forced.data(), static_cast<qsizetype>(forced.size())));
}

void ListBoxAdapter::Clear() { list_.clear(); }

void ListBoxAdapter::AddItem(std::string_view text, std::string_view key) {
    // Filled before it joins the list, so that the view hears of each item once.
    auto* item = new QListWidgetItem(ToQString(text));
    item->setData(kKeyRole, QByteArray(key.data(), static_cast<qsizetype>(key.size())));
    list_.addItem(item);
}

int ListBoxAdapter::SelectedIndex() const {
    const auto selected = list_.selectedItems();
    return selected.isEmpty() ? -1 : list_.row(selected.front());
}

void ListBoxAdapter::Select(int index) {
    if (QListWidgetItem* item = list_.item(index)) item->setSelected(true);
}

std::string ListBoxAdapter::ItemKey(int index) const {
    const QListWidgetItem* item = list_.item(index);
    return item == nullptr ? std::string() : item->data(kKeyRole).toByteArray().toStdString();
}

void WindowAdapter::SetAlwaysOnTop(bool on) {
    if (window_.windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
    // Changing a flag re-creates the native window and hides it: show it again in place.
    const QPoint place = window_.pos();
    const bool wasVisible = window_.isVisible();
    window_.setWindowFlag(Qt::WindowStaysOnTopHint, on);
    window_.move(place);
    if (wasVisible) window_.show();
}

void DesktopUrlOpener::OpenUrl(std::string_view address) {
    QDesktopServices::openUrl(QUrl(ToQString(address), QUrl::TolerantMode));
}

QString QtFilter(const FileFilter& filter) {
    QStringList patterns;
    for (const auto pattern : filter.patterns) patterns << ToQString(pattern);
    return ToQString(filter.description) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
           QLatin1Char(')');
}

void FileDialogAdapter::SetFilter(const FileFilter& filter) { filter_ = QtFilter(filter); }

bool FileDialogAdapter::Show() {
    QFileDialog dialog(owner_.window(), QString(), QString(), filter_);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    chosen_ = ToUtf8(QDir::toNativeSeparators(dialog.selectedFiles().front()));
    return true;
}

}  // namespace quellon::qt
