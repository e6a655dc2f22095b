#include "platform/qt/main_window.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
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
#include "platform/qt/my_sounds.h"
#include "platform/qt/picture_box.h"

namespace quellon::qt {
namespace {

// Handlers never let an exception reach Qt's event loop: a failed step leaves the window as
// it was, and this is the one place where that choice is made.
template <typename Fn>
void Guarded(Fn&& fn) noexcept {
    try {
        fn();
    } catch (...) {
    }
}

QRect ToQRect(const ui::Rect& r) { return {r.left, r.top, r.width, r.height}; }

QFont WithFallback(std::string_view face, int pixels) {
    QFont font;
    // The named face first; where it has no Chinese, a face that has them stands in.
    font.setFamilies({ToQString(face), QStringLiteral("SimSun"), QStringLiteral("Microsoft YaHei"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(pixels);
    font.setWeight(QFont::Normal);
    return font;
}

QString PictureFor(std::string_view name) {
    if (name == "图片框1") return QStringLiteral(":/quellon/banner_top.jpg");
    return QStringLiteral(":/quellon/banner_lower.jpg");
}

}  // namespace

MainWindow::MainWindow(Services services, QWidget* parent)
    : QWidget(parent), services_(services), musicList_(services.dir->Rules().nameCase) {
    // The worker's answers are carried to this window's thread; none comes once it is closed.
    musicFile_ = std::make_unique<ListWorker>(
        services_.dir, services_.files, services_.codePage,
        [this](ListFileAnswer answer) {
            QMetaObject::invokeMethod(
                this,
                [this, answer = std::move(answer)]() mutable {
                    Guarded([&] { ShowListFile(MusicList(), std::move(answer)); });
                },
                Qt::QueuedConnection);
        },
        [](const std::string& why) { QUELLON_LOG(Files, "music list: " << why); });
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(ToQString(ui::kMainWindow.caption));
    setFixedSize(ui::kMainWindow.rect.width, ui::kMainWindow.rect.height);
    move(ui::kMainWindow.rect.left, ui::kMainWindow.rect.top);
    setContextMenuPolicy(Qt::NoContextMenu);

    window_ = std::make_unique<WindowAdapter>(*this);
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
    mySounds_->Start();

    // The one time the window's thread touches files itself, before it shows: the kit is
    // checked, written when missing and loaded from the program's or the data folder. A program
    // started from a folder that stopped answering could not have loaded itself either. The
    // music list is only asked of its worker here.
    Guarded([this] { MainWindowCreated(Skins(), MusicList()); });
}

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

MusicListPorts MainWindow::MusicList() { return {*services_.dir, musicList_, *musicFile_, *list_}; }

SkinPorts MainWindow::Skins() {
    return {*services_.dir, *services_.files, services_.kit, services_.kitImage,
            services_.skinTable};
}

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
    Services& s = services_;
    switch (row.handler) {
        case ui::Handler::None:
            break;
        case ui::Handler::PlayEffect:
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
            connect(static_cast<QSlider*>(widget), &QSlider::valueChanged, this,
                    [this] { Guarded([this] { ApplyVolume(*slider_, services_.player); }); });
            break;
        case ui::Handler::AddMusicFile:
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

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Window managers report the frame a little after the window is mapped.
    for (int delay : {0, 50, 250, 1000})
        QTimer::singleShot(delay, this, &MainWindow::FitFrameToLayout);
}

// The layout's 764 by 688 include the frame: once the window system reports its frame, the
// client area shrinks by that much, and the layout itself is never scaled.
void MainWindow::FitFrameToLayout() {
    const QSize frame = frameGeometry().size() - size();
    if (frame.width() < 0 || frame.height() < 0) return;
    setFixedSize(ui::kMainWindow.rect.width - frame.width(),
                 ui::kMainWindow.rect.height - frame.height());
}

}  // namespace quellon::qt
