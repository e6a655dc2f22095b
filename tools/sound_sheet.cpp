// Draws docs/sounds.png: every effect button's clip as a spectrogram, where the button sits on
// the board, inside its group's frame. The picture carries the digest of the set it shows, so
// that a test can tell when it is out of date.
//   sound_sheet <clip folder> <out.png>
#include <QCryptographicHash>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <vector>

#include "core/ui/layout.h"
#include "dsp.h"
#include "platform/audio/clip.h"

namespace {

// Every layout coordinate is multiplied by this, so the picture has twice the board's pixel size.
constexpr int kScale = 2;
// Clips are decoded at this rate, and the bin arithmetic in Spectrogram assumes it.
constexpr int kRate = 44100;

// Uses the view's explicit length, so the text needs no terminating null.
QString Text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Yields an empty signal when the clip cannot be opened, which leaves its tile black. Samples are
// taken in pairs, and each pair's sum over 65536 is their mean scaled to -1..1.
soundgen::Mono DecodeMono(const std::string& path) {
    soundgen::Mono x;
    auto stream = quellon::audio::OpenClip(path, kRate);
    if (!stream) return x;
    std::vector<std::int16_t> block(4096);
    while (std::size_t n = stream->Read(block))
        for (std::size_t i = 0; i + 1 < n; i += 2)
            x.push_back((block[i] + block[i + 1]) / 65536.0f);
    return x;
}

// Dark blue through red to pale yellow.
QRgb Heat(double v) {
    // v = 0.5 gives at 2.5, k 2 and f 0.5, halfway between the third and fourth stops; k is capped
    // at 4 so that v = 1 lands exactly on the last stop instead of reading past the table.
    v = std::clamp(v, 0.0, 1.0);
    const double stops[][3] = {{0, 0, 4},     {40, 11, 84},  {136, 34, 106},
                               {212, 72, 66}, {249, 142, 9}, {252, 255, 164}};
    const double at = v * 5;
    const int k = std::min(4, static_cast<int>(at));
    const double f = at - k;
    auto mix = [&](int c) {
        return static_cast<int>(stops[k][c] + (stops[k + 1][c] - stops[k][c]) * f);
    };
    return qRgb(mix(0), mix(1), mix(2));
}

// The clip's whole length across the tile, 50 Hz to 16 kHz up it on a log scale.
QImage Spectrogram(const soundgen::Mono& x, int width, int height) {
    // One column per pixel and one frequency band per row.
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::black);
    constexpr std::size_t kN = 2048;
    if (x.empty()) return img;
    std::vector<std::vector<double>> cols(static_cast<std::size_t>(width),
                                          std::vector<double>(static_cast<std::size_t>(height)));
    double top = -200;
    for (int c = 0; c < width; ++c) {
        // Column c analyses the window around sample x.size() * c / width, so the columns spread
        // evenly over the clip.
        const std::size_t centre =
            x.size() * static_cast<std::size_t>(c) / static_cast<std::size_t>(width);
        const std::vector<double> power = soundgen::PowerSpectrum(x, centre, kN);
        for (int r = 0; r < height; ++r) {
            // Row bands grow geometrically from 50 Hz to 16 kHz. With 2048 points at 44.1 kHz a
            // bin is about 21.5 Hz wide, so low rows cover less than a bin; b1 is forced past b0
            // so that each row averages at least one bin.
            const double f0 = 50 * std::pow(16000.0 / 50, static_cast<double>(r) / height);
            const double f1 = 50 * std::pow(16000.0 / 50, static_cast<double>(r + 1) / height);
            const auto b0 = static_cast<std::size_t>(f0 * kN / kRate);
            const auto b1 = std::max(b0 + 1, static_cast<std::size_t>(f1 * kN / kRate));
            double e = 0;
            for (std::size_t b = b0; b < b1 && b < kN / 2; ++b) e += power[b];
            // The 1e-12 keeps silence from taking the logarithm of zero.
            const double db = 10 * std::log10(e / static_cast<double>(b1 - b0) + 1e-12);
            cols[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)] = db;
            top = std::max(top, db);
        }
    }
    // Colours are relative to the loudest cell: top maps to 1, 80 dB below it maps to 0, and 40 dB
    // below maps to 0.5. Rows are flipped so that low frequencies sit at the bottom.
    for (int c = 0; c < width; ++c)
        for (int r = 0; r < height; ++r)
            img.setPixel(
                c, height - 1 - r,
                Heat((cols[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)] - top + 80) /
                     80));
    return img;
}

// Files are sorted by name before hashing, so the digest does not depend on directory order. Each
// name is hashed before its content, so renaming a clip changes the digest too. Only .mp3 files
// count, and one that cannot be opened is left out entirely.
QByteArray SetDigest(const std::filesystem::path& folder) {
    std::map<std::string, std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".mp3") files[e.path().filename().string()] = e.path();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const auto& [name, path] : files) {
        QFile f(QString::fromStdString(path.string()));
        if (!f.open(QIODevice::ReadOnly)) continue;
        hash.addData(QByteArray::fromStdString(name));
        hash.addData(f.readAll());
    }
    return hash.result().toHex();
}

}  // namespace

int main(int argc, char** argv) {
    // Set before QGuiApplication is built, so no display is needed to draw and to measure fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::cerr << "usage: sound_sheet <clip folder> <out.png>\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    using namespace quellon::ui;
    const Rect window = kMainWindow.rect;
    QImage sheet(window.width * kScale, (window.height - 40) * kScale, QImage::Format_RGB32);
    sheet.fill(qRgb(24, 26, 32));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(11 * kScale);
    for (const Control& c : Controls()) {
        const QRect r(c.rect.left * kScale, c.rect.top * kScale, c.rect.width * kScale,
                      c.rect.height * kScale);
        if (c.kind == Kind::GroupFrame) {
            p.setPen(QPen(QColor(120, 130, 150), 2));
            // The frame's top edge is lowered by 8 pixels so that the title can sit across it.
            p.drawRoundedRect(r.adjusted(2, 8, -2, -2), 6, 6);
            p.setFont(font);
            const QString title = Text(c.caption);
            const QPoint at(r.left() + 14, r.top() + 8 + p.fontMetrics().ascent() / 2);
            // Painting the background colour behind the title cuts the frame line where the text
            // goes.
            p.fillRect(QRect(at.x() - 4, r.top(), p.fontMetrics().horizontalAdvance(title) + 8, 20),
                       sheet.pixel(0, 0));
            p.setPen(QColor(220, 225, 235));
            p.drawText(at, title);
            continue;
        }
        if (!IsEffectButton(c)) continue;
        // The clip name is taken as UTF-8 through u8string, so names outside ASCII become the
        // right native path.
        const soundgen::Mono x =
            DecodeMono((folder / std::filesystem::path(std::u8string(
                                     reinterpret_cast<const char8_t*>(ClipFileName(c).data()),
                                     ClipFileName(c).size())))
                           .string());
        p.drawImage(r.topLeft(), Spectrogram(x, r.width(), r.height()));
        QFont small = font;
        small.setPixelSize(9 * kScale);
        p.setFont(small);
        const QRect text = r.adjusted(4, 2, -2, 0);
        // The caption is drawn first in translucent black one pixel down and right, then in white,
        // so it stays readable over bright parts of the spectrogram.
        p.setPen(QColor(0, 0, 0, 200));
        p.drawText(text.translated(1, 1), Qt::AlignLeft | Qt::AlignTop, Text(c.caption));
        p.setPen(Qt::white);
        p.drawText(text, Qt::AlignLeft | Qt::AlignTop, Text(c.caption));
    }
    // Where the board shows its banner and its music list, what the picture is.
    QFont big = font;
    big.setPixelSize(20 * kScale);
    p.setFont(big);
    p.setPen(QColor(235, 238, 245));
    p.drawText(QRect(0, 10 * kScale, sheet.width(), 40 * kScale), Qt::AlignCenter,
               QStringLiteral("Quellon — the 77 clips it comes with"));
    p.setFont(font);
    p.setPen(QColor(170, 178, 195));
    p.drawText(QRect(322 * kScale, 130 * kScale, 190 * kScale, 300 * kScale),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("Each clip where its button sits on the board.\n\nLeft to right: the "
                              "whole clip.\nBottom to top: 50 Hz to 16 kHz.\nBright: loud."));
    // Painting must end before the image is given its text and saved.
    p.end();
    // Stored as a PNG text entry under this key, for a test to compare with the digest of the
    // current clip folder.
    sheet.setText(QStringLiteral("quellon-clips-sha256"), QString::fromLatin1(SetDigest(folder)));
    if (!sheet.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::cerr << "cannot write " << argv[2] << '\n';
        return 1;
    }
    return 0;
}
