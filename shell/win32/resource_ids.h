// Resource numbers shared by the resource script and the code.
#pragma once

#define TINDREL_ICON_GROUP 1  // its images' numbers are in resources/tindrel-icons.rc
#define TINDREL_LOGO_BITMAP 101
#define TINDREL_LOGO_BITMAP_2X 102  // the same logo at twice the size, for high dpi
#define TINDREL_MANIFEST 1
