// Draws the program's two 48 x 48 pictures: the closed padlock (also the
// program's icon) and the key on a rounded orange tile, and the padlock at
// the sizes of the desktop's icon theme (hicolor/NxN/apps/varnelle.png).
// Run by the varnelle_icons target, which writes them into ui/resources;
// the PNGs are kept in the repository so a build needs neither this nor
// ImageMagick. varnelle.svg, beside them, is the same padlock drawn by hand.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdio>

namespace {

constexpr int side = 48;
// The sizes desktops look for in the hicolor theme.
constexpr int theme_sizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

QImage blank(int size = side)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// Drawn on the 48-unit grid, scaled to `size`.
QImage padlock(int size = side)
{
    QImage image = blank(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / double(side), size / double(side));

    // Shackle: a steel bow whose legs go into the body.
    QPainterPath shackle;
    shackle.moveTo(14.5, 24);
    shackle.lineTo(14.5, 15);
    shackle.arcTo(14.5, 5.5, 19, 19, 180, -180);
    shackle.lineTo(33.5, 24);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor("#4b5560"), 6.5, Qt::SolidLine, Qt::FlatCap));
    p.drawPath(shackle);
    p.setPen(QPen(QColor("#c3ccd5"), 3.5, Qt::SolidLine, Qt::FlatCap));
    p.drawPath(shackle);

    // Body: brass, lighter at the top.
    QLinearGradient brass(0, 21, 0, 45);
    brass.setColorAt(0, QColor("#ffd866"));
    brass.setColorAt(1, QColor("#c48a12"));
    p.setBrush(brass);
    p.setPen(QPen(QColor("#6e4a06"), 1.5));
    p.drawRoundedRect(QRectF(7.5, 21.5, 33, 23), 4, 4);
    p.setPen(QPen(QColor(255, 240, 190, 170), 1.2));
    p.drawLine(QPointF(11, 24.5), QPointF(37, 24.5));

    // Keyhole.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#3d2a05"));
    p.drawEllipse(QPointF(24, 31), 3.6, 3.6);
    QPainterPath slot;
    slot.moveTo(22.2, 32);
    slot.lineTo(25.8, 32);
    slot.lineTo(26.6, 39.5);
    slot.lineTo(21.4, 39.5);
    slot.closeSubpath();
    p.drawPath(slot);
    return image;
}

QImage key_tile()
{
    QImage image = blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // The rounded orange tile.
    QLinearGradient orange(0, 2, 0, 46);
    orange.setColorAt(0, QColor("#ffb84d"));
    orange.setColorAt(1, QColor("#ea6a0a"));
    p.setBrush(orange);
    p.setPen(QPen(QColor("#a94b00"), 1.5));
    p.drawRoundedRect(QRectF(2.5, 2.5, 43, 43), 9, 9);

    // The key, laid from the upper left to the lower right.
    p.translate(24, 24);
    p.rotate(45);
    QPainterPath key;
    key.addEllipse(QPointF(-11, 0), 7.5, 7.5);
    key.addRect(QRectF(-4.5, -2.6, 22, 5.2));
    key.addRect(QRectF(8.5, 2.0, 3.2, 5));
    key.addRect(QRectF(13.5, 2.0, 3.2, 6.5));
    key = key.simplified();
    QPainterPath hole;
    hole.addEllipse(QPointF(-12.5, 0), 2.8, 2.8);
    key = key.subtracted(hole);
    p.setBrush(QColor("#fff4dc"));
    p.setPen(QPen(QColor("#6b3300"), 1.4));
    p.drawPath(key);
    return image;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    bool ok = padlock().save(folder + "/padlock.png") && key_tile().save(folder + "/key_tile.png");
    for (const int size : theme_sizes) {
        const QString name = QString("%1/hicolor/%2x%2/apps").arg(folder).arg(size);
        ok = ok && QDir().mkpath(name) && padlock(size).save(name + "/varnelle.png");
    }
    return ok ? 0 : 1;
}
