// The two windows in pixels at 96 dpi, as both front ends lay them out.
#pragma once

#include "shell/platform.h"

#include <array>
#include <ostream>
#include <string_view>

namespace tindrel {

struct PlaceAt96 {
    ControlId control;
    std::string_view container;    // the window, or the picture box that holds it
    int left, top, width, height;  // in the container, inside any border
};

inline void PrintTo(const PlaceAt96& p, std::ostream* os)
{
    *os << (p.control.window == WindowId::Form1 ? "Form1." : "Form2.") << p.control.name;
}

inline constexpr std::array kPlacesAt96{
    PlaceAt96{Form1::Picture1, "Form1", 8, 0, 265, 97},
    PlaceAt96{Form1::Label3, "Picture1", 8, 8, 241, 17},
    PlaceAt96{Form1::Label1, "Picture1", 8, 24, 249, 17},
    PlaceAt96{Form1::Label4, "Picture1", 8, 48, 249, 17},
    PlaceAt96{Form1::Label2, "Picture1", 8, 64, 249, 17},
    PlaceAt96{Form1::Label5, "Form1", 16, 104, 249, 17},
    PlaceAt96{Form2::Command1, "Form2", 256, 136, 49, 25},
    // The logo box sizes itself to the 66 x 114 picture plus its 2-pixel border.
    PlaceAt96{Form2::Picture2, "Form2", 8, 8, 70, 118},
    PlaceAt96{Form2::Picture1, "Form2", 88, 8, 217, 121},
    PlaceAt96{Form2::Label1, "Picture1", 8, 8, 177, 17},
    PlaceAt96{Form2::Label3, "Picture1", 8, 24, 193, 17},
    PlaceAt96{Form2::Label7, "Picture1", 8, 48, 201, 17},
    PlaceAt96{Form2::Label5, "Picture1", 8, 64, 161, 17},
    PlaceAt96{Form2::Label9, "Picture1", 8, 88, 193, 41},
    PlaceAt96{Form2::Label4, "Form2", 8, 144, 241, 17},
};

// The client area, below the menu bar.
struct SizeAt96 {
    int width, height;
};
inline constexpr SizeAt96 kForm1ClientAt96{281, 126};
inline constexpr SizeAt96 kForm2ClientAt96{313, 167};

} // namespace tindrel
