#pragma once

#include <QString>
#include <QtGlobal>

namespace tindrel {

// Ends the program with "tindrel: <what>" and status 1.
[[noreturn]] void Fail(const char* what);

// What the process has run out of when something cannot start: "too many open files",
// "out of memory", or nullptr when neither is short.
const char* Shortage();

// A thread that could not be made (`error` from pthread_create): ends the program with the
// shortage behind it, or "cannot create a thread".
[[noreturn]] void NoThread(int error);

// Ends the program as NoThread does when `text` is Qt's warning that a thread of its own
// could not start: whoever waits for that thread would wait for ever.
void EndIfAThreadCannotStart(const QString& text);

// Until StartFinished, a warning of Qt's while memory or descriptors are short ends the
// program with that shortage, and so does a shortage found by a look once a second: a start
// that runs short can otherwise hang, or show a window without its pictures. Later the
// clock rides out a passing shortage.
void StartFinished();

// Ends the program with the shortage when a warning or worse comes while starting and
// memory or descriptors are short.
void EndIfShortWhileStarting(QtMsgType type);

// For the whole run: a fatal message of Qt's, an exception that nothing catches and a crash
// where memory ran out each end the program with one line and status 1 instead of an abort
// or a hang.
void EndFailuresWithOneLine();

} // namespace tindrel
