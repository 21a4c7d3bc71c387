#include "shell/qt/sunken_panel.h"

#include <QPainter>
#include <qdrawutil.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace tindrel {

namespace {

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

// Below this a line melts into the window around it.
constexpr double kVisible = 1.25;

bool Shows(const QColor& a, const QColor& b, const QColor& window)
{
    return Contrast(a, window) >= kVisible || Contrast(b, window) >= kVisible;
}

}  // namespace

SunkenShades SunkenShadesOf(const QPalette& palette)
{
    const QColor window = palette.color(QPalette::Window);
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
    std::array<QColor, 5> candidates{shades[0], shades[1], shades[2], shades[3],
                                     palette.color(QPalette::WindowText)};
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
        return sorted;
    return {*darkest, *darkest, *lightest, *lightest};
}

SunkenPanel::SunkenPanel(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);  // 2 px, and the same contents rect
}

void SunkenPanel::paintEvent(QPaintEvent*)
{
    // Read at each paint, so that a scheme changed while the program runs shows at once.
    const SunkenShades shades = SunkenShadesOf(palette());
    QPalette drawn = palette();
    drawn.setColor(QPalette::Dark, shades.outerTopLeft);
    drawn.setColor(QPalette::Shadow, shades.innerTopLeft);
    drawn.setColor(QPalette::Light, shades.outerBottomRight);
    drawn.setColor(QPalette::Midlight, shades.innerBottomRight);
    QPainter painter(this);
    qDrawWinPanel(&painter, frameRect(), drawn, true);
}

}  // namespace tindrel
