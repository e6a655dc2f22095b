/*
 * Builds the board's window from the rows of ui::Controls, ties each control to its handler and
 * carries the services handed in to those handlers. The constructor starts the music-list worker,
 * whose answers are queued back to this window's thread. It then makes the controls, starts
 * MySounds after every effect button has been attached to it, creates the shortcut keeper and
 * lastly loads the kit and asks for the music list. A right click on a control with a menu builds
 * that menu afresh from ui::MenuOf; RunMenuAction carries out the chosen entry, and new shortcut
 * keys come through a KeyCapture dialog while the keeper is suspended. After showing, the window
 * shrinks its client area by the frame the window system reports.
 */
#include "platform/qt/main_window.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QTimer>
#include <QWindow>

#include "core/app/setup.h"
#include "core/effects/effects.h"
#include "core/extras/extras.h"
#include "core/musiclist/musiclist.h"
#include "platform/os/log.h"
#include "platform/qt/adapters.h"
#include "platform/qt/key_capture.h"
#include "platform/qt/my_sounds.h"
#include "platform/qt/picture_box.h"
#include "platform/qt/shortcut_keeper.h"

namespace quellon::qt {
namespace {

// Handlers never let an exception reach Qt's event loop: a failed step leaves the window as
// it was, and this is the one place where that choice is made.
template <typename Fn>
void Guarded(Fn&& fn) noexcept {
    // Every exception is swallowed, whatever its type; being noexcept, Guarded itself never throws
    // to its caller.
    try {
        fn();
    } catch (...) {
    }
}

// The layout's rects are left, top, width, height, which is the same order QRect's constructor
// takes.
QRect ToQRect(const ui::Rect& r) { return {r.left, r.top, r.width, r.height}; }

// The size is set in pixels, not points, so the text fits the layout's pixel rects.
QFont WithFallback(std::string_view face, int pixels) {
    QFont font;
    // The named face first; where it has no Chinese, a face that has them stands in.
    font.setFamilies({ToQString(face), QStringLiteral("SimSun"), QStringLiteral("Microsoft YaHei"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(pixels);
    font.setWeight(QFont::Normal);
    return font;
}

// The box named "图片框1" gets the top banner; every other picture box gets the lower one.
QString PictureFor(std::string_view name) {
    if (name == "图片框1") return QStringLiteral(":/quellon/banner_top.jpg");
    return QStringLiteral(":/quellon/banner_lower.jpg");
}

}  // namespace

// The music list is built with the case rule the program's folder rules give for names.
MainWindow::MainWindow(Services services, QWidget* parent)
    : QWidget(parent), services_(services), musicList_(services.dir->Rules().nameCase) {
    // The worker's answers are carried to this window's thread; none comes once it is closed.
    musicFile_ = std::make_unique<ListWorker>(
        services_.dir, services_.files, services_.codePage,
        [this](ListFileAnswer answer) {
            // The context object is this, so the lambda runs in the window's thread however the
            // worker's thread calls in.
            QMetaObject::invokeMethod(
                this,
                [this, answer = std::move(answer)]() mutable {
                    Guarded([&] {
                        // Once the list is shown, each shown entry that has a path is handed to
                        // the leveller to measure.
                        ShowListFile(MusicList(), std::move(answer));
                        // The songs are measured while nobody waits for them yet.
                        if (services_.levelling != nullptr)
                            for (const MusicEntry& entry : musicList_.Shown())
                                if (entry.path) services_.levelling->Look(*entry.path);
                    });
                },
                Qt::QueuedConnection);
        },
        [](const std::string& why) { QUELLON_LOG(Files, "music list: " << why); });
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(ToQString(ui::kMainWindow.caption));
    setFixedSize(ui::kMainWindow.rect.width, ui::kMainWindow.rect.height);
    move(ui::kMainWindow.rect.left, ui::kMainWindow.rect.top);
    setContextMenuPolicy(Qt::NoContextMenu);

    // window_ lets the pin handlers act on this window without using Qt themselves.
    window_ = std::make_unique<WindowAdapter>(*this);
    // MySounds is made before the controls because Bind attaches effect buttons to it. The dialog
    // is picked in a lambda, when it is needed, because systemDialog_ only exists once the
    // FileDialog row has been created below.
    mySounds_ = std::make_unique<MySounds>(
        *this, MySounds::Ports{services_.dir,
                               services_.files,
                               services_.urls,
                               [this]() -> FileDialog& {
                                   return services_.dialog != nullptr ? *services_.dialog
                                                                      : *systemDialog_;
                               },
                               {}});
    std::vector<QGroupBox*> frames;
    for (const auto& row : ui::Controls()) {
        QWidget* widget = CreateControl(row);
        Bind(row, widget);
        if (auto* frame = qobject_cast<QGroupBox*>(widget)) frames.push_back(frame);
    }
    // The frames come last in the creation order but are drawn beneath the buttons inside
    // them, which keep their clicks.
    for (QGroupBox* frame : frames) frame->lower();
    // This starts only after every button has been attached in the loop above.
    mySounds_->Start();

    // The shortcuts file is read by the keeper's worker; the keys work once it has come in.
    shortcuts_ = new ShortcutKeeper(
        *this, services_.dir, services_.files, [this](const Action& action) { RunAction(action); },
        services_.globalKeys ? services_.globalKeys(*this) : nullptr);
    // Refusals the keeper reports come up as a message box over the window.
    shortcuts_->told = [this](const QString& message) { Tell(message); };
    // Each change to the keeper's keys rewrites the keys part of the affected buttons' tooltips.
    shortcuts_->changed = [this] { ShowShortcutTips(); };

    // The one time the window's thread touches files itself, before it shows: the kit is
    // checked, written when missing and loaded from the program's or the data folder. A program
    // started from a folder that stopped answering could not have loaded itself either. The
    // music list is only asked of its worker here.
    Guarded([this] { MainWindowCreated(Skins(), MusicList()); });
}

// Both are closed in the body, before any member is destroyed, while the window they call back
// into still exists.
MainWindow::~MainWindow() {
    mySounds_->Close();
    musicFile_->Close(kListWritePatience);
}

QWidget* MakeControl(const ui::Control& row, QWidget& parent) {
    const QString caption = ToQString(row.caption);
    QWidget* widget = nullptr;
    switch (row.kind) {
        case ui::Kind::Button: {
            auto* button = new QPushButton(caption, &parent);
            button->setFocusPolicy(Qt::StrongFocus);
            widget = button;
            break;
        }
        case ui::Kind::Label:
            widget = new QLabel(caption, &parent);
            break;
        case ui::Kind::TransparentLabel: {
            auto* label = new QLabel(caption, &parent);
            label->setAutoFillBackground(false);
            label->setAttribute(Qt::WA_TranslucentBackground);
            widget = label;
            break;
        }
        case ui::Kind::Slider: {
            auto* slider = new QSlider(Qt::Horizontal, &parent);
            slider->setRange(ui::kSliderMin, ui::kSliderMax);
            slider->setValue(ui::kSliderStart);
            slider->setSingleStep(ui::kSliderStep);
            slider->setPageStep(ui::kSliderPage);
            widget = slider;
            break;
        }
        case ui::Kind::ListBox: {
            auto* list = new QListWidget(&parent);
            list->setFont(WithFallback(ui::kListFontFace, ui::kListFontPixels));
            list->setSelectionMode(QAbstractItemView::SingleSelection);
            list->setUniformItemSizes(true);  // one line of one font per item: fast reloads
            // The colour is padded to six hex digits, so a kListTextRgb of 0xff becomes "#0000ff".
            list->setStyleSheet(QStringLiteral("QListWidget { color: #%1; background: white; }")
                                    .arg(ui::kListTextRgb, 6, 16, QLatin1Char('0')));
            widget = list;
            break;
        }
        case ui::Kind::PictureBox: {
            auto* box = new PictureBox(&parent);
            box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            widget = box;
            break;
        }
        case ui::Kind::GroupFrame: {
            auto* frame = new QGroupBox(caption, &parent);
            frame->setFont(WithFallback(ui::kFrameFontFace, ui::kFrameFontPixels));
            widget = frame;
            break;
        }
        case ui::Kind::FileDialog:
        case ui::Kind::MediaPlayer:
            widget = new QWidget(&parent);
            break;
    }
    if (widget == nullptr) widget = new QWidget(&parent);
    widget->setObjectName(ToQString(row.name));
    widget->setGeometry(ToQRect(row.rect));
    widget->setCursor(Qt::ArrowCursor);
    widget->setVisible(row.visible);
    return widget;
}

// The static_casts below hold only because MakeControl made the widget of that kind for the row.
// If there are two rows of one kind, the adapter made for the later row replaces the earlier one.
QWidget* MainWindow::CreateControl(const ui::Control& row) {
    QWidget* widget = MakeControl(row, *this);
    switch (row.kind) {
        case ui::Kind::Slider:
            slider_ = std::make_unique<SliderAdapter>(*static_cast<QSlider*>(widget));
            break;
        case ui::Kind::ListBox:
            list_ = std::make_unique<ListBoxAdapter>(*static_cast<QListWidget*>(widget));
            break;
        case ui::Kind::PictureBox:
            // The lower banner is 13 pixels taller than its box, which shows its top and cuts
            // the rest; the picture keeps everything that matters in those top rows.
            static_cast<PictureBox*>(widget)->setPixmap(QPixmap(PictureFor(row.name)));
            break;
        case ui::Kind::FileDialog:
            systemDialog_ = std::make_unique<FileDialogAdapter>(*widget);
            break;
        default:
            break;
    }
    return widget;
}

// The ports are built fresh on each call and dereference list_, so a ListBox row must already have
// been created.
MusicListPorts MainWindow::MusicList() { return {*services_.dir, musicList_, *musicFile_, *list_}; }

SkinPorts MainWindow::Skins() {
    return {*services_.dir, *services_.files, services_.kit, services_.kitImage,
            services_.skinTable};
}

// Every connection uses this as its context, so it goes when the window goes. The menu lambda
// keeps row by reference, which means the rows from ui::Controls must outlive the window.
void MainWindow::Bind(const ui::Control& row, QWidget* widget) {
    auto onClick = [this, widget](auto handler) {
        connect(static_cast<QPushButton*>(widget), &QPushButton::clicked, this,
                [handler] { Guarded(handler); });
    };
    auto onLeftButton = [this, widget](auto signal, auto handler) {
        connect(static_cast<PictureBox*>(widget), signal, this, [handler](Qt::MouseButton b) {
            if (b == Qt::LeftButton) Guarded(handler);
        });
    };
    // The volume slider's menu switches the levelling, where there is one.
    const bool noMenu = row.handler == ui::Handler::ApplyVolume && services_.levelling == nullptr;
    if (!ui::MenuOf(row.handler).empty() && !noMenu) {
        widget->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(widget, &QWidget::customContextMenuRequested, this,
                [this, &row, widget](const QPoint& at) { ShowMenu(row, widget, at); });
        // withMenus_ is the list ShowShortcutTips walks to rewrite tooltips.
        withMenus_.emplace_back(&row, widget);
    }
    // The handlers capture s by reference; it stays valid because it is this window's own member.
    Services& s = services_;
    switch (row.handler) {
        case ui::Handler::None:
            break;
        case ui::Handler::PlayEffect:
            // The clip name is worked out once, at binding, not on each click.
            onClick([&s, clip = ui::ClipFileName(row)] { PlayEffect(*s.dir, s.player, clip); });
            mySounds_->Attach(*static_cast<QPushButton*>(widget), ui::ClipFileName(row));
            break;
        case ui::Handler::PlayEffectDirect:
            onClick([&s] { PlayEffectDirect(*s.dir, s.direct, s.player); });
            mySounds_->Attach(*static_cast<QPushButton*>(widget), ui::ClipFileName(row));
            break;
        case ui::Handler::PausePlayback:
            onClick([&s] { PausePlayback(s.player); });
            break;
        case ui::Handler::ApplyVolume:
            // valueChanged fires on every step, keyboard or drag, and each step reapplies the
            // volume.
            connect(static_cast<QSlider*>(widget), &QSlider::valueChanged, this,
                    [this] { Guarded([this] { ApplyVolume(*slider_, services_.player); }); });
            break;
        case ui::Handler::AddMusicFile:
            // The dialog is chosen at click time: the injected one when there is one, otherwise
            // the system's.
            onClick([this] {
                AddMusicFile(MusicList(),
                             services_.dialog != nullptr ? *services_.dialog : *systemDialog_);
            });
            break;
        case ui::Handler::DeleteMusicEntry:
            onClick([this] { DeleteMusicEntry(MusicList()); });
            break;
        case ui::Handler::PlayMusicEntry:
            connect(static_cast<QListWidget*>(widget), &QListWidget::itemDoubleClicked, this,
                    [this] { Guarded([this] { PlayMusicEntry(MusicList(), services_.player); }); });
            break;
        case ui::Handler::PinOnTop:
            onClick([this] { PinOnTop(*window_); });
            break;
        case ui::Handler::Unpin:
            onClick([this] { Unpin(*window_); });
            break;
        case ui::Handler::OpenShopOnRelease:
            // The two shop handlers differ only in whether the left button's press or its release
            // opens the link.
            onLeftButton(&PictureBox::buttonReleased, [&s] { OpenLink(s.urls, Link::Shop); });
            break;
        case ui::Handler::OpenShopOnPress:
            onLeftButton(&PictureBox::buttonPressed, [&s] { OpenLink(s.urls, Link::Shop); });
            break;
        case ui::Handler::OpenChatA:
            onClick([&s] { OpenLink(s.urls, Link::ChatA); });
            break;
        case ui::Handler::OpenChatB:
            onClick([&s] { OpenLink(s.urls, Link::ChatB); });
            break;
    }
}

// This is where shortcut presses, the remote server and a --play that started the board all
// arrive; a failure leaves the board as it was.
void MainWindow::RunAction(const Action& action) {
    Guarded(
        [&] { quellon::RunAction(action, *services_.dir, services_.player, services_.direct); });
}

namespace {

// The action a menu entry of the control is about.
Action ActionOf(ui::MenuAction entry, const ui::Control& row) {
    // The stop-all entries mean StopAll whatever control they sit on. Every other entry is about
    // the pause button's Pause or, on any other control, that control's Effect.
    switch (entry) {
        case ui::MenuAction::SetStopAllShortcut:
        case ui::MenuAction::ClearStopAllShortcut:
            return {Action::Kind::StopAll};
        default:
            break;
    }
    if (row.handler == ui::Handler::PausePlayback) return {Action::Kind::Pause};
    return {Action::Kind::Effect, &row};
}

}  // namespace

// The menu is rebuilt on every right click, so its enabled and checked states are current. It is
// parented to the widget and deleted when it closes.
void MainWindow::ShowMenu(const ui::Control& row, QWidget* widget, const QPoint& at) {
    auto* menu = new QMenu(widget);
    menu->setObjectName(QStringLiteral("ControlMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool effect = ui::IsEffectButton(row);
    const std::string clip = effect ? ui::ClipFileName(row) : std::string();
    // Why the button's last change of sound was refused stays at the menu's top until the next.
    if (const std::string problem = effect ? mySounds_->Problem(clip) : std::string();
        !problem.empty()) {
        // The refusal shows as a disabled entry: it can be read but not clicked.
        menu->addAction(ToQString(problem))->setEnabled(false);
        menu->addSeparator();
    }
    // The state records whether the button's sound is the user's own, which decides which entries
    // ui::Shown keeps.
    const ui::MenuState state{effect && mySounds_->Mine(clip)};
    for (const ui::MenuRow& entry : ui::MenuOf(row.handler)) {
        if (!ui::Shown(entry, state)) continue;
        if (entry.action == ui::MenuAction::Separator) {
            menu->addSeparator();
            continue;
        }
        QAction* item = menu->addAction(ToQString(entry.text));
        if (ui::IsToggle(entry.action)) {
            item->setCheckable(true);
            item->setChecked(Checked(entry.action));
        }
        switch (entry.action) {
            case ui::MenuAction::ClearShortcut:
            case ui::MenuAction::ClearStopAllShortcut:
                // Clearing is offered only when the action has keys now.
                item->setEnabled(!shortcuts_->KeysOf(ActionOf(entry.action, row)).empty());
                break;
            default:
                break;
        }
        // row is captured by reference, which rests on the same lifetime rule as the menu
        // connection in Bind.
        connect(item, &QAction::triggered, this, [this, action = entry.action, &row, widget] {
            Guarded([&] { RunMenuAction(action, row, widget); });
        });
    }
    // popup does not block; the chosen entry arrives through triggered.
    menu->popup(widget->mapToGlobal(at));
}

void MainWindow::RunMenuAction(ui::MenuAction entry, const ui::Control& row, QWidget* widget) {
    const Action action = ActionOf(entry, row);
    switch (entry) {
        case ui::MenuAction::SetShortcut:
        case ui::MenuAction::SetStopAllShortcut:
            CaptureShortcut(action, widget);
            break;
        case ui::MenuAction::ClearShortcut:
        case ui::MenuAction::ClearStopAllShortcut:
            shortcuts_->Clear(action);
            break;
        case ui::MenuAction::ToggleLevelling:
            // This toggles the leveller between on and off; nothing happens without a leveller.
            if (services_.levelling != nullptr)
                services_.levelling->SetOn(!services_.levelling->On());
            break;
        case ui::MenuAction::ChooseMySound:
        case ui::MenuAction::RestoreDefaultSound:
        case ui::MenuAction::OpenSoundFolder:
            mySounds_->Act(ui::ClipFileName(row), entry);
            break;
        case ui::MenuAction::Separator:
            break;
    }
}

// Only the levelling entry is ever shown as checked, and only when a leveller exists and is on.
bool MainWindow::Checked(ui::MenuAction entry) const {
    return entry == ui::MenuAction::ToggleLevelling && services_.levelling != nullptr &&
           services_.levelling->On();
}

// The keeper is suspended so that the keys pressed into the dialog do not fire shortcuts. It is
// resumed in finished, whether the dialog was accepted or cancelled with Esc.
void MainWindow::CaptureShortcut(const Action& action, QWidget* widget) {
    auto* capture = new KeyCapture(ToQString(action.Name()), this);
    shortcuts_->Suspend(true);
    connect(capture, &QDialog::finished, this, [this, capture, action](int result) {
        shortcuts_->Suspend(false);
        if (result != QDialog::Accepted) return;
        // Keys() is read during finished; the dialog's WA_DeleteOnClose deletion is deferred until
        // after that signal.
        const QString why = shortcuts_->Set(action, capture->Keys());
        if (!why.isEmpty()) Tell(why);
    });
    // The dialog opens just below the control whose menu asked for it.
    capture->move(widget->mapToGlobal(QPoint(0, widget->height())));
    // open is window-modal and returns at once; the result comes through finished.
    capture->open();
}

// The box does not block, and it deletes itself when closed.
void MainWindow::Tell(const QString& message) {
    auto* box =
        new QMessageBox(QMessageBox::Information, windowTitle(), message, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("QuellonMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// For example, a pause button with Pause keys and no StopAll keys gets one line, "快捷键：" followed
// by the keys. A keeper refusal for an action is appended to that action's line.
void MainWindow::ShowShortcutTips() {
    const auto line = [this](const QString& label, const Action& action) {
        const std::string keys = shortcuts_->KeysOf(action);
        if (keys.empty()) return QString();
        QString text = label + ToQString(keys);
        if (const std::string why = shortcuts_->RefusalOf(action); !why.empty())
            text += QStringLiteral("（未生效：%1）").arg(ToQString(why));
        return text;
    };
    for (const auto& [row, widget] : withMenus_) {
        if (!ui::IsEffectButton(*row) && row->handler != ui::Handler::PausePlayback) continue;
        QStringList lines;
        if (row->handler == ui::Handler::PausePlayback) {
            lines << line(QStringLiteral("快捷键："), {Action::Kind::Pause})
                  << line(QStringLiteral("全部停止："), {Action::Kind::StopAll});
        } else {
            lines << line(QStringLiteral("快捷键："), {Action::Kind::Effect, row});
        }
        // Actions without keys give empty lines, which are dropped so the join leaves no blank
        // rows.
        lines.removeAll(QString());
        SetTipPart(*widget, "keys", lines.join(QLatin1Char('\n')));
    }
}

// The fit is tried several times because the frame is reported late. Each try gives the same size
// once the frame is known.
void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Window managers report the frame a little after the window is mapped.
    for (int delay : {0, 50, 250, 1000})
        QTimer::singleShot(delay, this, &MainWindow::FitFrameToLayout);
}

// The layout's 764 by 688 include the frame: once the window system reports its frame, the
// client area shrinks by that much, and the layout itself is never scaled.
void MainWindow::FitFrameToLayout() {
    // Suppose the frame reports 772 by 719 around a 764 by 688 client. The frame is then 8 by 31,
    // so the client becomes 756 by 657, and later calls give the same frame and the same size.
    const QSize frame = frameGeometry().size() - size();
    // A frame smaller than the client means the window system has not reported it yet, so the size
    // is left alone.
    if (frame.width() < 0 || frame.height() < 0) return;
    setFixedSize(ui::kMainWindow.rect.width - frame.width(),
                 ui::kMainWindow.rect.height - frame.height());
}

}  // namespace quellon::qt
