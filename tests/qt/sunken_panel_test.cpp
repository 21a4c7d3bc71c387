// The picture boxes' sunken border in light, dark and high-contrast palettes, and a
// palette changed while the windows are up.
#include "shell/qt/platform/qt_platform.h"
#include "shell/qt/windows/sunken_panel.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

#include <ostream>

namespace tindrel {
namespace {

struct Scheme {
    const char* name;
    // Window (#aarrggbb where the theme makes it translucent), WindowText, Light, Midlight,
    // Dark, Shadow, as the desk's Qt theme gives them; the dimmed text where it matters.
    const char *window, *text, *light, *midlight, *dark, *shadow;
    const char* disabledText = nullptr;
};

void PrintTo(const Scheme& s, std::ostream* os) { *os << s.name; }

QPalette PaletteOf(const Scheme& s)
{
    QPalette p(QColor(s.text), QColor(s.window));
    p.setColor(QPalette::Window, QColor(s.window));
    p.setColor(QPalette::WindowText, QColor(s.text));
    p.setColor(QPalette::Light, QColor(s.light));
    p.setColor(QPalette::Midlight, QColor(s.midlight));
    p.setColor(QPalette::Dark, QColor(s.dark));
    p.setColor(QPalette::Shadow, QColor(s.shadow));
    if (s.disabledText != nullptr)
        p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(s.disabledText));
    return p;
}

// The window colour as the opaque window shows it: a translucent one over black.
QColor Shown(const QColor& window)
{
    const float a = window.alphaF();
    return QColor::fromRgbF(window.redF() * a, window.greenF() * a, window.blueF() * a);
}

const Scheme kLight{"light", "#efefef", "#000000", "#ffffff", "#cacaca", "#9f9f9f", "#767676"};
// Qt's KDE theme from Breeze Dark's kdeglobals: Light and Dark swapped, Shadow Qt's default.
const Scheme kBreezeDark{"breeze_dark", "#31363b", "#fcfcfc", "#181b1d", "#25292c", "#626c76", "#767676"};
// qt6ct's "darker": a near-white Shadow.
const Scheme kQt6ctDarker{"qt6ct_darker", "#222020", "#ffffff", "#979797", "#5e5c5b", "#302f2e", "#e7e4e0"};
// Everything black but the text, and Shadow left at Qt's default.
const Scheme kBlack{"high_contrast_black", "#000000", "#ffffff", "#000000", "#000000", "#000000", "#767676"};
// A white one, as Qt's KDE theme derives it: nothing lighter than the window.
const Scheme kWhite{"high_contrast_white", "#ffffff", "#000000", "#ffffff", "#ffffff", "#7f7f7f", "#767676"};
const Scheme kAdwaitaDark{"adwaita_dark", "#323232", "#f0f0f0", "#4b4b4b", "#2a2a2a", "#212121", "#191919"};
// MATE's BlackMATE through Qt's GTK3 theme: a window a fifth opaque, which shows as (2, 2, 3),
// and every shade within a few steps of it.
const Scheme kBlackMate{"blackmate", "#330b0b0d", "#ffffff", "#0e0e10", "#0c0c0f", "#0a0a0b", "#010101", "#858586"};

class SunkenBorder : public ::testing::TestWithParam<Scheme> {};

TEST_P(SunkenBorder, IsClosedAndDarkerAboveAndLeftInEveryScheme)
{
    const QPalette palette = PaletteOf(GetParam());
    const SunkenShades s = SunkenShadesOf(palette);
    const QColor window = Shown(palette.color(QPalette::Window));
    // Closed: each side has a line that stands out from the window.
    EXPECT_GE(std::max(Contrast(s.outerTopLeft, window), Contrast(s.innerTopLeft, window)), 1.25);
    EXPECT_GE(std::max(Contrast(s.outerBottomRight, window), Contrast(s.innerBottomRight, window)), 1.25);
    // Sunken, ring by ring.
    EXPECT_LT(Luminance(s.outerTopLeft), Luminance(s.outerBottomRight));
    EXPECT_LT(Luminance(s.innerTopLeft), Luminance(s.innerBottomRight));
    // Only the palette's own colours.
    for (const QColor& c : {s.outerTopLeft, s.innerTopLeft, s.outerBottomRight, s.innerBottomRight}) {
        bool found = false;
        for (const auto role : {QPalette::Shadow, QPalette::Dark, QPalette::Midlight, QPalette::Light,
                                QPalette::WindowText})
            found = found || palette.color(role) == c;
        found = found || palette.color(QPalette::Disabled, QPalette::WindowText) == c;
        EXPECT_TRUE(found) << c.name().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, SunkenBorder,
                         ::testing::Values(kLight, kAdwaitaDark, kBreezeDark, kQt6ctDarker, kBlack, kWhite,
                                           kBlackMate),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(SunkenBorderShades, AWellOrderedPaletteKeepsTheUsualRoles)
{
    const QPalette p = PaletteOf(kLight);
    EXPECT_EQ(SunkenShadesOf(p), (SunkenShades{p.color(QPalette::Dark), p.color(QPalette::Shadow),
                                               p.color(QPalette::Light), p.color(QPalette::Midlight)}));
}

TEST(SunkenBorderShades, APaletteOfOneColourGivesAnAnswerWithoutAFrameToShow)
{
    const Scheme flat{"flat", "#808080", "#808080", "#808080", "#808080", "#808080", "#808080"};
    EXPECT_EQ(SunkenShadesOf(PaletteOf(flat)).outerTopLeft, QColor("#808080"));
}

TEST(SunkenBorderShades, ContrastIsTheRatioOfLuminancesFromBlackToWhite)
{
    EXPECT_DOUBLE_EQ(Contrast(Qt::black, Qt::white), 21.0);
    EXPECT_DOUBLE_EQ(Contrast(Qt::white, Qt::black), 21.0);
    EXPECT_DOUBLE_EQ(Contrast(QColor("#767676"), QColor("#767676")), 1.0);
    // sRGB's curve, not a straight line: mid grey is about a fifth as light as white.
    EXPECT_NEAR(Luminance(QColor(128, 128, 128)), 0.2159, 1e-4);
}

// On a scaled screen each line is one device pixel, the two rings side by side at the edge
// and nothing drawn inside them.
TEST(SunkenBorderDrawing, EachLineIsOneDevicePixelAtEveryScale)
{
    const SunkenShades shades{QColor("#101010"), QColor("#202020"), QColor("#e0e0e0"), QColor("#f0f0f0")};
    const QColor inside("#808080");
    for (const qreal ratio : {1.0, 1.25, 1.5, 2.0, 3.0}) {
        SCOPED_TRACE(ratio);
        const QSize logical(80, 120);  // whole device pixels at each scale
        QImage image(logical * ratio, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(inside);
        QPainter painter(&image);
        DrawSunkenBorder(painter, QRect(QPoint(0, 0), logical), shades);
        painter.end();
        const int w = image.width(), h = image.height(), x = w / 2, y = h / 2;
        EXPECT_EQ(image.pixelColor(x, 0), shades.outerTopLeft);
        EXPECT_EQ(image.pixelColor(x, 1), shades.innerTopLeft);
        EXPECT_EQ(image.pixelColor(x, 2), inside);
        EXPECT_EQ(image.pixelColor(0, y), shades.outerTopLeft);
        EXPECT_EQ(image.pixelColor(1, y), shades.innerTopLeft);
        EXPECT_EQ(image.pixelColor(2, y), inside);
        EXPECT_EQ(image.pixelColor(x, h - 1), shades.outerBottomRight);
        EXPECT_EQ(image.pixelColor(x, h - 2), shades.innerBottomRight);
        EXPECT_EQ(image.pixelColor(x, h - 3), inside);
        EXPECT_EQ(image.pixelColor(w - 1, y), shades.outerBottomRight);
        EXPECT_EQ(image.pixelColor(w - 2, y), shades.innerBottomRight);
        EXPECT_EQ(image.pixelColor(w - 3, y), inside);
    }
}

// The four lines as painted, read half way along each side.
SunkenShades Painted(QWidget* box)
{
    const QImage image = box->grab().toImage();
    const int w = image.width(), h = image.height();
    return {image.pixelColor(w / 2, 0), image.pixelColor(w / 2, 1), image.pixelColor(w / 2, h - 1),
            image.pixelColor(w / 2, h - 2)};
}

TEST(SchemeChange, BothWindowsRepaintInTheNewPaletteAtOnce)
{
    const QPalette before = QApplication::palette();
    QtPlatform platform;
    FormWindow* windows[] = {platform.Load(WindowId::Form1), platform.Load(WindowId::Form2)};
    for (const QPalette& palette : {PaletteOf(kBreezeDark), PaletteOf(kBlack), PaletteOf(kLight)}) {
        // What a platform theme does when the desk's scheme changes.
        QApplication::setPalette(palette);
        QCoreApplication::processEvents();  // the change reaches the widgets as posted events
        for (FormWindow* w : windows) {
            SCOPED_TRACE(w->objectName().toStdString());
            int boxes = 0;
            for (auto* frame : w->findChildren<QFrame*>()) {
                // Labels are frames too.
                if (auto* box = dynamic_cast<SunkenPanel*>(frame)) {
                    ++boxes;
                    EXPECT_EQ(Painted(box), SunkenShadesOf(palette)) << box->objectName().toStdString();
                }
            }
            EXPECT_GT(boxes, 0);
            for (auto* label : w->findChildren<QLabel*>()) {
                const QImage image = label->grab().toImage();
                EXPECT_EQ(image.pixelColor(image.width() - 1, 0),
                          palette.color(QPalette::Window))
                    << label->objectName().toStdString();
            }
        }
    }
    QApplication::setPalette(before);
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace tindrel
