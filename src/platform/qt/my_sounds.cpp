#include "platform/qt/my_sounds.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolTip>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/audio/clip.h"
#include "platform/os/log.h"
#include "platform/os/regular_file.h"
#include "platform/qt/adapters.h"

namespace quellon::qt {
namespace {

// How long closing the window gives a copy under way to end before it is left to the system.
constexpr auto kClosePatience = std::chrono::milliseconds(150);
// The record is a line or so per button.
constexpr std::size_t kRecordMaxBytes = 1 << 20;

constexpr std::string_view kSoundPatterns[] = {"*.mp3",  "*.wav",  "*.ogg", "*.oga",
                                               "*.opus", "*.flac", "*.aif", "*.aiff"};
constexpr FileFilter kSoundFilter{"声音文件", kSoundPatterns};

using Record = std::map<std::string, std::string>;  // clip file name -> where it came from

// What the worker reaches: nothing of the window's.
struct Reach {
    std::shared_ptr<ProgramFolders> folders;
    std::shared_ptr<FileSystem> files;
    TrashFile trash;
};

// The folder of the user's clips as the system answers now; `make`: made when it is the data
// folder and missing. Empty when the user has none.
std::string MyClipFolder(const ProgramFolders& folders, bool make) {
    const std::string dir = FindLocations(folders.Facts(), folders.Rules()).myClipDir;
    if (make && !dir.empty() && dir == folders.DataDir() && !folders.MakeDataDir()) return {};
    return dir;
}

Record ReadRecord(const FileSystem& files, const std::string& path) {
    Record record;
    const FileRead read = files.ReadAll(path, kRecordMaxBytes);
    if (!read.ok()) return record;
    std::string_view text = read.bytes;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::size_t equals = line.find('=');
        if (line.starts_with('#') || line.starts_with(';') || equals == std::string_view::npos)
            continue;
        record[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
    }
    return record;
}

// Changes one button's line of the record; an empty origin takes it out. The record only tells
// the tooltip where a sound came from: a record that cannot be written costs nothing else.
void UpdateRecord(FileSystem& files, const std::string& path, const std::string& clip,
                  const std::string& origin) {
    Record record = ReadRecord(files, path);
    if (origin.empty() || origin.find_first_of("\r\n") != std::string::npos)
        record.erase(clip);
    else
        record[clip] = origin;
    std::string text = "# Where each of your own sounds came from; written by the board.\n";
    for (const auto& [name, from] : record) text += name + "=" + from + "\n";
    if (!files.ReplaceAtomically(path, text))
        QUELLON_LOG(Files, "cannot write the record of the user's sounds " << path);
}

// The source's bytes when it may become a button's sound; nullopt with the reason when not.
std::optional<std::string> ReadSound(const std::string& source, std::string* why) {
    os::OpenStatus status = os::OpenStatus::Failed;
    const auto file = os::OpenRegularFile(source, &status);
    if (file == nullptr) {
        *why = status == os::OpenStatus::Missing ? "找不到这个文件"
               : status == os::OpenStatus::NotRegular ? "这是文件夹或特殊文件，不是声音文件"
                                                      : "无法读取这个文件";
        return std::nullopt;
    }
    if (file->Size() < 0 || static_cast<std::uint64_t>(file->Size()) > kMySoundMaxBytes) {
        *why = "文件超过 200 MB，太大了";
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(file->Size()), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const std::size_t n = file->Read(bytes.data() + got, bytes.size() - got);
        if (n == 0) break;
        got += n;
    }
    if (file->ReadFailed() || got != bytes.size()) {
        *why = "无法读取这个文件";
        return std::nullopt;
    }
    if (!audio::HoldsSound(bytes)) {
        *why = "这不是能播放的声音文件（可用 MP3、WAV、Ogg、FLAC）";
        return std::nullopt;
    }
    return bytes;
}

bool IsLink(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_symlink(
        std::filesystem::path(std::u8string(path.begin(), path.end())), error);
}

}  // namespace

bool MoveToDesktopTrash(const std::string& path, std::string* why) {
#if !defined(Q_OS_WIN) && !defined(Q_OS_DARWIN)
    // Where no trash can be had, Qt's freedesktop trash takes the current folder for one and
    // moves the file under it: the user's home trash is made sure of first, laid out as the
    // desktop's own trash is, so that the file goes to a trash or stays where it is.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString trash = data + QStringLiteral("/Trash");
    if (!data.isEmpty() && !QFileInfo(trash).isDir() && QDir().mkpath(data))
        QDir(data).mkdir(QStringLiteral("Trash"),
                         QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (data.isEmpty() || !QFileInfo(trash).isDir()) {
        *why = "桌面没有可用的回收站";
        return false;
    }
#endif
    QFile file(ToQString(path));
    if (file.moveToTrash()) return true;
    *why = ToUtf8(file.errorString());
    if (why->empty()) *why = "桌面没有可用的回收站";
    return false;
}

// What the worker found, for the window's thread to show.
struct MySounds::Answers {
    // The button's file is now the user's (with its origin) or the board's; nullopt: unchanged,
    // for `problem`.
    struct Now {
        bool mine;
        std::string origin;
    };
    static Answer ForButton(std::string clip, std::optional<Now> now, std::string problem) {
        return [clip = std::move(clip), now = std::move(now),
                problem = std::move(problem)](MySounds& sounds) {
            Button* button = sounds.Find(clip);
            if (button == nullptr) return;
            button->busy.clear();
            if (now) {
                button->mine = now->mine;
                button->origin = now->origin;
            }
            button->problem = problem;
            sounds.ShowState(*button, !problem.empty());
        };
    }
};

MySounds::MySounds(QWidget& window, Ports ports)
    : QObject(&window),
      window_(window),
      ports_(std::move(ports)),
      // None is delivered once closed, and a queued one goes with this object.
      jobs_([this](std::function<void()> answer) {
          QMetaObject::invokeMethod(this, std::move(answer), Qt::QueuedConnection);
      }) {
    if (!ports_.trash) ports_.trash = &MoveToDesktopTrash;
}

MySounds::~MySounds() {
    jobs_.Close(closeBy_.value_or(std::chrono::steady_clock::now() + kClosePatience));
}

void MySounds::Close() {
    if (!closeBy_) closeBy_ = std::chrono::steady_clock::now() + kClosePatience;
    jobs_.Close();
}

void MySounds::Attach(QPushButton& button, std::string clipFileName) {
    auto& added = buttons_.emplace_back(std::make_unique<Button>());
    added->widget = &button;
    added->clip = std::move(clipFileName);
    button.setAcceptDrops(true);
    button.installEventFilter(this);
}

void MySounds::Start() {
    std::vector<std::string> clips;
    for (const auto& button : buttons_) clips.push_back(button->clip);
    Ask([reach = Reach{ports_.folders, ports_.files, ports_.trash}, clips = std::move(clips)] {
        const std::string dir = MyClipFolder(*reach.folders, false);
        const PathRules& rules = reach.folders->Rules();
        Record found;
        if (!dir.empty()) {
            const Record record =
                ReadRecord(*reach.files, ProgramFilePath(dir, kMySoundsRecord, rules));
            for (const std::string& clip : clips) {
                if (!reach.files->Exists(ProgramFilePath(dir, clip, rules))) continue;
                const auto origin = record.find(clip);
                found[clip] = origin == record.end() ? std::string() : origin->second;
            }
        }
        return Answer([found = std::move(found)](MySounds& sounds) {
            for (const auto& [clip, origin] : found) {
                Button* button = sounds.Find(clip);
                // A change asked for since the look began knows better.
                if (button == nullptr || button->changed) continue;
                button->mine = true;
                button->origin = origin;
                sounds.ShowState(*button, false);
            }
        });
    });
}

bool MySounds::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    Button* button = nullptr;
    for (const auto& b : buttons_)
        if (b->widget == watched) button = b.get();
    auto* drop = static_cast<QDropEvent*>(event);  // a drag's enter and move events are drops
    const QList<QUrl> urls = drop->mimeData() != nullptr ? drop->mimeData()->urls() : QList<QUrl>();
    // One local file only: a sound for one button.
    if (button == nullptr || urls.size() != 1 || !urls.front().isLocalFile()) {
        drop->ignore();
        return true;
    }
    drop->acceptProposedAction();
    if (type == QEvent::Drop)
        Take(*button, ToUtf8(QDir::toNativeSeparators(urls.front().toLocalFile())));
    return true;
}

bool MySounds::Mine(const std::string& clip) const {
    const Button* button = Find(clip);
    return button != nullptr && button->mine;
}

std::string MySounds::Problem(const std::string& clip) const {
    const Button* button = Find(clip);
    return button != nullptr ? button->problem : std::string();
}

void MySounds::Act(const std::string& clip, ui::MenuAction action) {
    if (Button* button = Find(clip)) Act(*button, action);
}

void MySounds::Act(Button& button, ui::MenuAction action) {
    switch (action) {
        case ui::MenuAction::ChooseMySound: {
            FileDialog& dialog = ports_.dialog();
            dialog.SetFilter(kSoundFilter);
            if (dialog.Show()) Take(button, dialog.ChosenPath());
            break;
        }
        case ui::MenuAction::RestoreDefaultSound:
            Restore(button);
            break;
        case ui::MenuAction::OpenSoundFolder:
            OpenFolder();
            break;
        default:  // the window's own entries
            break;
    }
}

void MySounds::Take(Button& button, const std::string& path) {
    button.changed = true;
    button.busy = "正在换上声音…";
    button.problem.clear();
    ShowState(button, false);
    Ask([reach = Reach{ports_.folders, ports_.files, ports_.trash}, clip = button.clip, path] {
        std::string why;
        const std::optional<std::string> bytes = ReadSound(path, &why);
        if (!bytes) return Answers::ForButton(clip, std::nullopt, "未能换上声音：" + why);
        const std::string dir = MyClipFolder(*reach.folders, true);
        if (dir.empty())
            return Answers::ForButton(clip, std::nullopt, "未能换上声音：没有存放你的声音的文件夹");
        const PathRules& rules = reach.folders->Rules();
        const std::string target = ProgramFilePath(dir, clip, rules);
        const std::string record = ProgramFilePath(dir, kMySoundsRecord, rules);
        // A file the user put there themselves may be their only copy, and a link's target is
        // theirs: either goes to the trash first rather than being written over.
        if (reach.files->Exists(target) &&
            (IsLink(target) || !ReadRecord(*reach.files, record).contains(clip)) &&
            !reach.trash(target, &why))
            return Answers::ForButton(clip, std::nullopt,
                                      "未能换上声音：原来的声音无法移到回收站（" + why + "）");
        if (!reach.files->ReplaceAtomically(target, *bytes))
            return Answers::ForButton(
                clip, std::nullopt,
                "未能换上声音：无法写入 " + dir + "（只读、已满或没有响应），按钮的声音未变");
        UpdateRecord(*reach.files, record, clip, path);
        return Answers::ForButton(clip, Answers::Now{true, path}, "");
    });
}

void MySounds::Restore(Button& button) {
    button.changed = true;
    button.busy = "正在恢复默认声音…";
    button.problem.clear();
    ShowState(button, false);
    Ask([reach = Reach{ports_.folders, ports_.files, ports_.trash}, clip = button.clip] {
        const std::string dir = MyClipFolder(*reach.folders, false);
        const PathRules& rules = reach.folders->Rules();
        const std::string path = ProgramFilePath(dir, clip, rules);
        std::string why;
        if (!path.empty() && reach.files->Exists(path) && !reach.trash(path, &why))
            return Answers::ForButton(clip, std::nullopt,
                                      "未能恢复默认声音：" + why + "，你的声音仍在原处");
        if (!dir.empty())
            UpdateRecord(*reach.files, ProgramFilePath(dir, kMySoundsRecord, rules), clip, {});
        return Answers::ForButton(clip, Answers::Now{false, {}}, "");
    });
}

void MySounds::OpenFolder() {
    Ask([folders = ports_.folders] {
        const std::string dir = MyClipFolder(*folders, true);
        return Answer([dir](MySounds& sounds) {
            if (dir.empty()) {
                QToolTip::showText(QCursor::pos(), QStringLiteral("没有存放你的声音的文件夹"),
                                   &sounds.window_);
                return;
            }
            sounds.ports_.urls.OpenUrl(
                ToUtf8(QUrl::fromLocalFile(QDir::fromNativeSeparators(ToQString(dir)))
                           .toString(QUrl::FullyEncoded)));
        });
    });
}

void MySounds::Ask(std::function<Answer()> task) {
    ++pending_;
    // `this` goes on to the answer alone, which runs on the window's thread.
    jobs_.Run([this, task = std::move(task)] {
        return std::function<void()>([this, answer = task()] {
            --pending_;
            answer(*this);
        });
    });
}

void MySounds::ShowState(Button& button, bool announce) {
    if (button.widget == nullptr) return;
    QString tip;
    if (!button.busy.empty())
        tip = ToQString(button.busy);
    else if (button.mine)
        tip = button.origin.empty() ? QStringLiteral("我的声音")
                                    : QStringLiteral("我的声音，来自 ") + ToQString(button.origin);
    if (!button.problem.empty()) {
        if (!tip.isEmpty()) tip += QLatin1Char('\n');
        tip += ToQString(button.problem);
    }
    SetTipPart(*button.widget, "sound", tip);
    // A refusal is said where the user looked, for a moment, and stays in the tooltip.
    if (announce)
        QToolTip::showText(button.widget->mapToGlobal(button.widget->rect().center()),
                           ToQString(button.problem), button.widget);
}

MySounds::Button* MySounds::Find(const std::string& clip) const {
    for (const auto& button : buttons_)
        if (button->clip == clip) return button.get();
    return nullptr;
}

}  // namespace quellon::qt
