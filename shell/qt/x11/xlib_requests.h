// What the clock asks of Xlib, which Qt's xcb platform uses beside xcb for a few requests.
#pragma once

namespace tindrel {

// To call after each new title. Qt writes the title's ICCCM name through Xlib, and Xlib,
// whose events xcb reads in Qt, keeps a record of every request it sent until it next waits
// for a reply: 32 bytes a title, without end while a minimised window's title changes every
// second. Now and then this waits for one reply, and Xlib lets the records go.
void LetXlibForgetTitles();

} // namespace tindrel
