// Writes the application icon the window draws (artwork::applicationIcon)
// as the PNG files of the hicolor theme, and compares another rendering of
// it (the SVG, drawn by another program) with that drawing, so that the
// two stay the same picture.
//
//   trellant-icon-export write OUT_DIR   OUT_DIR/SIZE/trellant.png per size
//   trellant-icon-export compare FILE    FILE (any size the window draws)
//                                        against the window's drawing
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>

#include "app/Artwork.h"

namespace {

constexpr int kSizes[] = {16, 32, 64, 128};

QImage drawn(int size)
{
    return artwork::applicationIcon().pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

int write(const QString &outDir)
{
    for (int size : kSizes) {
        const QString folder = QStringLiteral("%1/%2x%2").arg(outDir).arg(size);
        const QString file = folder + QStringLiteral("/trellant.png");
        const QImage image = drawn(size);
        if (image.width() != size || !QDir().mkpath(folder) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}

// Colours premultiplied by their alpha, so that the colour of a pixel that
// is transparent in both does not count.
int compare(const QString &file)
{
    QImage other(file);
    if (other.isNull()) {
        std::fprintf(stderr, "%s: not a picture\n", qPrintable(file));
        return 1;
    }
    other = other.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage ours = drawn(other.width()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (ours.size() != other.size()) {
        std::fprintf(stderr, "%s: %dx%d, the window draws no icon of that size\n", qPrintable(file), other.width(),
                     other.height());
        return 1;
    }
    double sum = 0;
    int worst = 0;
    int far = 0; // pixels that differ by more than a quarter in some channel
    for (int y = 0; y < ours.height(); ++y) {
        for (int x = 0; x < ours.width(); ++x) {
            const QRgb a = ours.pixel(x, y);
            const QRgb b = other.pixel(x, y);
            const int d[] = {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                             std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))};
            int pixelWorst = 0;
            for (int v : d) {
                sum += v;
                pixelWorst = std::max(pixelWorst, v);
            }
            worst = std::max(worst, pixelWorst);
            if (pixelWorst > 64)
                ++far;
        }
    }
    const double mean = sum / (4.0 * ours.width() * ours.height());
    const double farShare = double(far) / (ours.width() * ours.height());
    std::printf("%s: mean difference %.2f of 255, %d pixels (%.1f%%) differ by more than 64, largest %d\n",
                qPrintable(file), mean, far, 100 * farShare, worst);
    // Two anti-aliasing rasterisers differ along edges; a moved, missing or
    // recoloured shape changes far more than that.
    return mean <= 2.0 && farShare <= 0.002 ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // Drawing needs a GUI application but never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("write"))
        return write(args.at(2));
    if (args.size() == 3 && args.at(1) == QLatin1String("compare"))
        return compare(args.at(2));
    std::fprintf(stderr, "usage: trellant-icon-export write OUT_DIR | compare FILE\n");
    return 2;
}
