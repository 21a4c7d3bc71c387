#include "shell/qt/windows/fonts.h"

#include "shell/qt/qt_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QStringList>

#include <dlfcn.h>

#include <cmath>

namespace tindrel {

namespace {

QString FamilyName(FontFace face) { return Text(FaceName(face)); }

// Whether the system has `family`. Qt lists and sorts every family of the system for each
// question, a sizeable part of the start with a dozen labels; the answers are kept.
QHash<QString, bool>& KnownFamilies()
{
    static QHash<QString, bool> known;
    return known;
}

bool HasFamily(const QString& family)
{
    QHash<QString, bool>& known = KnownFamilies();
    const auto found = known.constFind(family);
    if (found != known.constEnd())
        return *found;
    return known[family] = QFontDatabase::hasFamily(family);
}

// The narrow face the labels were sized for, which the program ships.
const QString& NarrowFace()
{
    static const QString name = QStringLiteral("Liberation Sans Narrow");
    return name;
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
    // Then the faces metric-compatible with Arial, the face that followed it: where only
    // Liberation 2 is installed, fontconfig's own choice for a sans is Liberation Mono.
    return {NarrowFace(), QStringLiteral("Arial Narrow"),
            QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("Arial")};
}

} // namespace

QString ShippedFontDir()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/tindrel/fonts"));
}

void RegisterShippedFonts(const QString& dir)
{
    // The narrow face the labels were sized for left the distributions with Liberation 2,
    // so the program brings its own; fonts installed for everyone stay untouched.
    static bool done = false;
    if (done)
        return;
    done = true;
    // Where the system has the face (Debian 12's fonts-liberation holds the same files), the
    // system's serves: copies of it would cost the clock half a MiB for nothing.
    if (dir.isEmpty() || HasFamily(NarrowFace()))
        return;
    // Picked by their ending, not by a name filter: Qt 6.8 matches those with a regular
    // expression, whose library the clock would load for this alone (600 KiB of it).
    const QDir fonts(dir);
    for (const QString& file : fonts.entryList(QDir::Files, QDir::Name)) {
        if (file.endsWith(QLatin1String(".ttf"), Qt::CaseInsensitive))
            QFontDatabase::addApplicationFont(fonts.filePath(file));
    }
    KnownFamilies().clear();
}

void ReadFontConfiguration()
{
    // Fontconfig's own entry, found by name: the library comes with Qt, no header of it here.
    using Init = int (*)();
    if (const auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit")))
        init();
}

void RegisterFontStandIns()
{
    RegisterShippedFonts(ShippedFontDir());
    for (const FontFace face : {FontFace::MsSansSerif, FontFace::LucidaSans}) {
        const QString family = FamilyName(face);
        if (HasFamily(family) || !QFont::substitutes(family).isEmpty())
            continue;
        for (const QString& standIn : StandInsFor(face)) {
            if (HasFamily(standIn)) {
                QFont::insertSubstitution(family, standIn);
                break;
            }
        }
    }
}

namespace {

// The face a label asks for: the one named, or its stand-in where the system lacks it. A
// family that is not there has Qt sort every face of the system as its fallbacks, a few
// milliseconds of each start before the window shows.
QString FamilyFor(FontFace face)
{
    const QString family = FamilyName(face);
    if (HasFamily(family))
        return family;
    for (const QString& standIn : QFont::substitutes(family)) {
        if (HasFamily(standIn))
            return standIn;
    }
    return family;
}

} // namespace

QFont ToQFont(const FontSpec& wanted)
{
    QFont font(FamilyFor(wanted.face));
    // In the layout's own unit, as the boxes are: a point at 96 dpi is 4/3 of a pixel, so
    // text and boxes grow together whatever logical dpi Qt settles on (8.25 pt: 11 px).
    font.setPixelSize(static_cast<int>(std::lround(wanted.pointSize * 96 / 72)));
    font.setWeight(wanted.bold ? QFont::Bold : QFont::Normal);
    // Both faces are sans: where neither they nor a stand-in exist, fontconfig's sans, not
    // whatever face comes first.
    font.setStyleHint(QFont::SansSerif);
    font.setItalic(wanted.italic);
    return font;
}

QFont FittedFont(QFont font, const QString& text, QSize box)
{
    // Measured in the face alone. Its fallbacks serve only characters it lacks, which these
    // texts do not hold, and fontconfig takes milliseconds to sort them: they are found
    // when the window is first drawn, after it has been mapped.
    QFont face = font;
    face.setStyleStrategy(QFont::NoFontMerging);
    while (face.pixelSize() > 1) {
        const QRect needed = QFontMetrics(face).boundingRect(
            QRect(0, 0, box.width(), 1 << 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
        if (needed.width() <= box.width() && needed.height() <= box.height())
            break;
        face.setPixelSize(face.pixelSize() - 1);
    }
    font.setPixelSize(face.pixelSize());
    return font;
}

} // namespace tindrel
