// The artwork generator: draws the client's icon, logo and toolbar picture strip, encodes them in the
// file formats the program uses and writes them as a C++ source (platform/artwork.h).
//
//   qm_artwork_gen <artwork_data.cpp> <directory for the files> [<directory for previews>]
//
// The files directory receives quillmere.ico, logo.jpg and toolbar.png as well, and the desktop's
// pictures of the icon, all from the same drawing: program.ico with every size (the Windows resource
// script's program file icon), hicolor/<N>x<N>/apps/quillmere.png and the scalable
// hicolor/scalable/apps/quillmere.svg (the desktop entry's icon).
// Previews are enlarged copies for looking at.
#include <QDir>
#include <QCoreApplication>
#include <QPainter>
#include <QBuffer>
#include <QSaveFile>
#include <QSvgGenerator>
#include <cstdio>
#include <exception>
#include <vector>

#include "cpp_writer.h"
#include "encoders.h"
#include "pictures.h"
#include "toolbar_images.h"

namespace {

using namespace qm::artwork_gen;

// The logo is a small picture with fine detail: keep all of it.
constexpr int kLogoQuality = 100;

// The icon sizes desktops ask for: menus, panels and task bars (16 to 64), launchers and stores
// (128, 256).
constexpr int kDesktopIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

void writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// The image enlarged without smoothing over a light checkerboard, so transparency shows.
QImage preview(const QImage& image, int factor) {
    QImage board(image.width() * factor, image.height() * factor, QImage::Format_RGB32);
    QPainter painter(&board);
    for (int y = 0; y < board.height(); y += 8) {
        for (int x = 0; x < board.width(); x += 8)
            painter.fillRect(x, y, 8, 8, ((x + y) / 8) % 2 ? QColor(236, 236, 236) : QColor(255, 255, 255));
    }
    painter.drawImage(board.rect(), image.scaled(board.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    painter.end();
    return board;
}

// The icon's own drawing recorded as SVG: the same paths and gradients as the PNGs, at any size.
QByteArray iconSvg() {
    QBuffer svg;
    QSvgGenerator generator;
    generator.setOutputDevice(&svg);
    generator.setSize(QSize(128, 128));
    generator.setViewBox(QRect(0, 0, 128, 128));
    generator.setTitle(QStringLiteral("Quillmere"));
    generator.setDescription(QStringLiteral("A white quill on a glossy blue tile"));
    QPainter painter(&generator);
    paintIcon(painter);
    painter.end();
    return svg.data();
}

int run(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <artwork_data.cpp> <files directory> [<preview directory>]\n", argv[0]);
        return 2;
    }
    const QString sourcePath = QString::fromLocal8Bit(argv[1]);
    const QDir filesDir(QString::fromLocal8Bit(argv[2]));
    if (!QDir().mkpath(filesDir.path()))
        throw std::runtime_error("cannot create " + filesDir.path().toStdString());

    const QImage icon = makeIconPicture();
    const QImage logo = makeLogoPicture();
    const QImage strip = makeToolbarStrip();
    const std::vector<NamedFile> files{
        {"quillmere.ico", encodeIco(icon)},
        {"logo.jpg", encodeJpeg(logo, kLogoQuality)},
        {"toolbar.png", encodePng(strip)},
    };
    for (const NamedFile& file : files)
        writeFile(filesDir.filePath(file.name), file.bytes);
    writeArtworkSource(sourcePath, files);

    std::vector<QImage> programIcons;
    for (const int size : kDesktopIconSizes) {
        const QImage picture = makeIconPicture(size);
        const QString folder = QStringLiteral("hicolor/%1x%1/apps").arg(size);
        if (!filesDir.mkpath(folder)) throw std::runtime_error("cannot create " + folder.toStdString());
        writeFile(filesDir.filePath(folder + QStringLiteral("/quillmere.png")), encodePng(picture));
        programIcons.push_back(picture);
    }
    writeFile(filesDir.filePath(QStringLiteral("program.ico")), encodeIco(programIcons));
    if (!filesDir.mkpath(QStringLiteral("hicolor/scalable/apps"))) throw std::runtime_error("cannot create hicolor/scalable");
    writeFile(filesDir.filePath(QStringLiteral("hicolor/scalable/apps/quillmere.svg")), iconSvg());

    if (argc > 3) {
        const QDir previewDir(QString::fromLocal8Bit(argv[3]));
        QDir().mkpath(previewDir.path());
        preview(strip, 3).save(previewDir.filePath("toolbar-3x.png"));
        preview(icon, 2).save(previewDir.filePath("icon-2x.png"));
        preview(logo, 4).save(previewDir.filePath("logo-4x.png"));
    }
    std::printf("artwork: quillmere.ico %lld bytes, logo.jpg %lld bytes, toolbar.png %lld bytes\n",
                static_cast<long long>(files[0].bytes.size()), static_cast<long long>(files[1].bytes.size()),
                static_cast<long long>(files[2].bytes.size()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Drawing shapes into images needs no screen and no fonts: a core application (for the image
    // format plugins) is enough.
    QCoreApplication app(argc, argv);
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "artwork: %s\n", error.what());
        return 1;
    }
}
