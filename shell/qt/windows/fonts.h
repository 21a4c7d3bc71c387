// The two faces the windows name, and what stands in for them where they are missing.
#pragma once

#include "shell/description.h"

#include <QFont>
#include <QSize>
#include <QString>

namespace tindrel {

// Where the faces shipped with the program lie: share/tindrel/fonts beside the bin folder
// that holds the program.
QString ShippedFontDir();

// Makes the faces in `dir` known to this program alone, where the system lacks the narrow
// face they are. Only the first call of a process counts, so that a test can choose before
// any window is built.
void RegisterShippedFonts(const QString& dir);

// Has fontconfig read its configuration and caches now, which Qt does when the first text
// is measured: for the start to do it while it waits on something else. It reads the
// environment, so no other thread may change it meanwhile. Harmless to repeat.
void ReadFontConfiguration();

// Registers the shipped faces and the stand-ins, before any window is built. Harmless to
// repeat.
void RegisterFontStandIns();

// The font at its size at 96 dpi, in device-independent pixels.
QFont ToQFont(const FontSpec& wanted);

// `font`, a pixel smaller at a time until `text` shows whole in `box`, wrapped at word
// boundaries as a label wraps it.
QFont FittedFont(QFont font, const QString& text, QSize box);

} // namespace tindrel
