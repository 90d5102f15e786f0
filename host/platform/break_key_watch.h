// The break key seen while the user-interface thread is busy in a handler:
// a thread of its own, on a display connection of its own, listens to the
// key presses of the window (X lets several clients ask for one window's
// key presses), the way the asynchronous key state serves on other
// systems. Ctrl+Pause (Ctrl+Break), Cancel and Break count.
#pragma once

class QWidget;

using BreakKeyPressedFn = void (*)();

// Starts listening to window's keys, telling pressed on the listening
// thread; false off X11, without a display or when one listens already.
bool startBreakKeyWatch(QWidget* window, BreakKeyPressedFn pressed);
void stopBreakKeyWatch();
// True while a watch listens: the window's own shortcut must then not
// count the same press again.
bool isBreakKeyWatched();
// Sends what the user-interface thread's display connection holds back.
// A handler started from a menu runs before the event loop would send the
// closing menu's release of its keyboard grab, and while the grab lasts
// the server gives the key presses to the menu alone, never to the watch.
// Called by the user-interface thread (the abort poll); nothing without a
// watch.
void flushWindowRequests();
