#include "shell/qt/windows/sunken_panel.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>

namespace tindrel {

double Luminance(const QColor& c)
{
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace {

// Below this a line melts into the window around it.
constexpr double kVisible = 1.25;

bool Shows(const QColor& a, const QColor& b, const QColor& window)
{
    return Contrast(a, window) >= kVisible || Contrast(b, window) >= kVisible;
}

// A window colour as the window shows it. The windows are opaque: a theme's translucent
// window colour (BlackMATE's is a fifth opaque) goes onto black.
QColor AsShown(const QColor& window)
{
    const float a = window.alphaF();
    if (a >= 1)
        return window;
    return QColor::fromRgbF(window.redF() * a, window.greenF() * a, window.blueF() * a);
}

// The darkest and the lightest of `candidates` that stand out from the window, where they
// are two: each side drawn whole in one of them.
template <std::size_t N>
std::optional<SunkenShades> WholeSides(const std::array<QColor, N>& candidates, const QColor& window)
{
    const QColor* darkest = nullptr;
    const QColor* lightest = nullptr;
    for (const QColor& c : candidates) {
        if (Contrast(c, window) < kVisible)
            continue;
        if (darkest == nullptr || Luminance(c) < Luminance(*darkest))
            darkest = &c;
        if (lightest == nullptr || Luminance(c) > Luminance(*lightest))
            lightest = &c;
    }
    if (darkest == nullptr || Luminance(*darkest) >= Luminance(*lightest))
        return std::nullopt;
    return SunkenShades{*darkest, *darkest, *lightest, *lightest};
}

}  // namespace

SunkenShades SunkenShadesOf(const QPalette& palette)
{
    const QColor window = AsShown(palette.color(QPalette::Window));
    // The roles a sunken panel is drawn with, darkest first; ties keep this order, which is
    // where each goes in a light scheme.
    std::array<QColor, 4> shades{palette.color(QPalette::Shadow), palette.color(QPalette::Dark),
                                 palette.color(QPalette::Midlight), palette.color(QPalette::Light)};
    std::stable_sort(shades.begin(), shades.end(),
                     [](const QColor& a, const QColor& b) { return Luminance(a) < Luminance(b); });
    const SunkenShades sorted{shades[1], shades[0], shades[3], shades[2]};
    if (Shows(sorted.outerTopLeft, sorted.innerTopLeft, window) &&
        Shows(sorted.outerBottomRight, sorted.innerBottomRight, window))
        return sorted;

    // A scheme of one colour and its text, as high-contrast ones are: one line of each side
    // would vanish, so each side is drawn whole in the darkest and the lightest of the
    // shades and the text that stand out from the window.
    const QColor text = palette.color(QPalette::WindowText);
    if (auto whole = WholeSides(std::array{shades[0], shades[1], shades[2], shades[3], text}, window))
        return *whole;
    // A window so near black that no shade stands out from it, and the text only lighter
    // (BlackMATE): the dimmed text, which lies between the two, is the darker side.
    if (auto whole = WholeSides(std::array{shades[0], shades[1], shades[2], shades[3], text,
                                           palette.color(QPalette::Disabled, QPalette::WindowText)},
                                window))
        return *whole;
    return sorted;
}

SunkenPanel::SunkenPanel(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);  // 2 px, and the same contents rect
}

void DrawSunkenBorder(QPainter& painter, const QRect& rect, const SunkenShades& shades)
{
    // In device pixels, so that a scaled screen keeps thin lines rather than thick or
    // blurred ones, and on the pixels Qt's own 2-px frames take: where the box's size is not
    // a whole number of them, Qt 6.4 rounds it and Qt 6.8 drops the fraction.
    const qreal ratio = painter.device()->devicePixelRatio();
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    const QSize size(int(rect.width() * ratio), int(rect.height() * ratio));
#else
    const QSize size(qRound(rect.width() * ratio), qRound(rect.height() * ratio));
#endif
    const QRect r(QPoint(qRound(rect.x() * ratio), qRound(rect.y() * ratio)), size);
    if (r.width() < 2 || r.height() < 2)
        return;
    painter.save();
    painter.scale(1 / ratio, 1 / ratio);
    const auto line = [&painter](const QColor& colour, int x1, int y1, int x2, int y2) {
        painter.fillRect(QRect(QPoint(x1, y1), QPoint(x2, y2)), colour);
    };
    const int left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom();
    // The lines above and left stop where those below and right begin.
    line(shades.outerTopLeft, left, top, right - 1, top);
    line(shades.outerTopLeft, left, top, left, bottom - 1);
    line(shades.outerBottomRight, left, bottom, right, bottom);
    line(shades.outerBottomRight, right, top, right, bottom);
    if (r.width() > 4 && r.height() > 4) {  // else no room inside for a second ring
        line(shades.innerTopLeft, left + 1, top + 1, right - 2, top + 1);
        line(shades.innerTopLeft, left + 1, top + 1, left + 1, bottom - 2);
        line(shades.innerBottomRight, left + 1, bottom - 1, right - 1, bottom - 1);
        line(shades.innerBottomRight, right - 1, top + 1, right - 1, bottom - 1);
    }
    painter.restore();
}

void SunkenPanel::paintEvent(QPaintEvent*)
{
    // Read at each paint, so that a scheme changed while the program runs shows at once.
    QPainter painter(this);
    DrawSunkenBorder(painter, frameRect(), SunkenShadesOf(palette()));
}

}  // namespace tindrel
