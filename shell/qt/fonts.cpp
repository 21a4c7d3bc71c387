#include "shell/qt/fonts.h"

#include <QFontDatabase>
#include <QStringList>

#include <cmath>

namespace tindrel {

namespace {

QString FamilyName(FontFace face)
{
    switch (face) {
    case FontFace::LucidaSans:
        return QStringLiteral("Lucida Sans");
    case FontFace::MsSansSerif:
        break;
    }
    return QStringLiteral("MS Sans Serif");
}

// Stand-ins in order of preference. At 8.25 pt the labels were sized for a narrow face:
// the count line with five-digit days must stay on one line of its 249-pixel label, which
// Arial-wide faces miss by several digits. Fontconfig alone would pick a wide face.
QStringList StandInsFor(FontFace face)
{
    switch (face) {
    case FontFace::LucidaSans:
        // Vera's heirs are the nearest humanist sans; the tagline wraps as on Windows.
        return {QStringLiteral("DejaVu Sans"), QStringLiteral("Bitstream Vera Sans")};
    case FontFace::MsSansSerif:
        break;
    }
    return {QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arial Narrow")};
}

} // namespace

void RegisterFontStandIns()
{
    for (const FontFace face : {FontFace::MsSansSerif, FontFace::LucidaSans}) {
        const QString family = FamilyName(face);
        if (QFontDatabase::hasFamily(family) || !QFont::substitutes(family).isEmpty())
            continue;
        for (const QString& standIn : StandInsFor(face)) {
            if (QFontDatabase::hasFamily(standIn)) {
                QFont::insertSubstitution(family, standIn);
                break;
            }
        }
    }
}

QFont ToQFont(const FontSpec& wanted)
{
    QFont font(FamilyName(wanted.face));
    // In the layout's own unit, as the boxes are: a point at 96 dpi is 4/3 of a pixel, so
    // text and boxes grow together whatever logical dpi Qt settles on (8.25 pt: 11 px).
    font.setPixelSize(static_cast<int>(std::lround(wanted.pointSize * 96 / 72)));
    font.setWeight(wanted.bold ? QFont::Bold : QFont::Normal);
    font.setItalic(wanted.italic);
    return font;
}

} // namespace tindrel
