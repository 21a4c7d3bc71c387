#pragma once

#include <QColor>
#include <QFrame>
#include <QPalette>

class QPainter;

namespace tindrel {

// How light a colour looks (WCAG 2's relative luminance, 0 to 1), and the contrast of two
// colours from it (1:1 to 21:1).
double Luminance(const QColor& c);
double Contrast(const QColor& a, const QColor& b);

// The four lines of a 2-px sunken border: outer and inner, above-left and below-right.
struct SunkenShades {
    QColor outerTopLeft, innerTopLeft, outerBottomRight, innerBottomRight;
    bool operator==(const SunkenShades&) const = default;
};

// Shades from the palette that read as sunken and closed on its window colour. Dark schemes
// often swap Light and Dark, leave Shadow at Qt's default or make everything black, so the
// roles are placed by how light they are rather than by name.
SunkenShades SunkenShadesOf(const QPalette& palette);

// The four lines along the inside of `rect`, each one device pixel wide at every scale.
void DrawSunkenBorder(QPainter& painter, const QRect& rect, const SunkenShades& shades);

// A 2-px sunken panel whose colours are taken from its palette each time it paints.
class SunkenPanel final : public QFrame {
public:
    explicit SunkenPanel(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tindrel
