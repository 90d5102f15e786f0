/*
 * Runs one background thread that waits for break keys on its own X connection and calls pressed
 * from that thread. startBreakKeyWatch fills a Watch before the thread starts; from then on only
 * the thread uses the key lists, so they need no lock. stopBreakKeyWatch writes a byte to a pipe,
 * joins the thread and then frees the Watch. Starting, stopping and flushing share the plain
 * pointer current and belong to one thread; isBreakKeyWatched reads an atomic instead.
 */
#include "host/platform/break_key_watch.h"

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr xcb_keysym_t KeysymPause = 0xFF13;
constexpr xcb_keysym_t KeysymCancel = 0xFF69;
constexpr xcb_keysym_t KeysymBreak = 0xFF6B;

struct Watch {
  xcb_connection_t* connection = nullptr;
  xcb_connection_t* windowSystem = nullptr;  // the user-interface thread's
  std::thread thread;
  int stop[2] = {-1, -1};                  // a pipe: a byte ends the thread
  std::vector<xcb_keycode_t> withControl;  // Pause or Break at any level
  std::vector<xcb_keycode_t> alone;        // Cancel or Break unshifted
  BreakKeyPressedFn pressed = nullptr;
};

Watch* current = nullptr;
std::atomic<bool> watched{false};

void findKeycodes(Watch* w) {
  w->withControl.clear();
  w->alone.clear();
  const xcb_setup_t* setup = xcb_get_setup(w->connection);
  xcb_keycode_t first = setup->min_keycode;
  auto cookie =
      xcb_get_keyboard_mapping(w->connection, first, uint8_t(setup->max_keycode - first + 1));
  xcb_get_keyboard_mapping_reply_t* reply =
      xcb_get_keyboard_mapping_reply(w->connection, cookie, nullptr);
  // Both lists are already empty here, so without a reply no key matches.
  if (reply == nullptr) return;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
  int per = std::max<int>(reply->keysyms_per_keycode, 1);
  int count = xcb_get_keyboard_mapping_keysyms_length(reply);
  for (int i = 0; i < count; i++) {
    // The table is flat, with per symbols for each keycode. With first 8 and per 7, entry 100
    // belongs to keycode 8 + 14 = 22 and is its third symbol, so not the unshifted one.
    auto code = xcb_keycode_t(first + i / per);
    if (syms[i] == KeysymPause || syms[i] == KeysymBreak) w->withControl.push_back(code);
    if (i % per == 0 && (syms[i] == KeysymCancel || syms[i] == KeysymBreak))
      w->alone.push_back(code);
  }
  std::free(reply);
}

bool holds(const std::vector<xcb_keycode_t>& codes, xcb_keycode_t code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

void listen(Watch* w) {
  pollfd fds[2] = {{xcb_get_file_descriptor(w->connection), POLLIN, 0}, {w->stop[0], POLLIN, 0}};
  for (;;) {
    // The queue is emptied before each poll: xcb may already have read events into its own buffer,
    // and the socket would not report those again.
    while (xcb_generic_event_t* event = xcb_poll_for_event(w->connection)) {
      // A tool that types a key the keyboard lacks maps it to a spare
      // keycode first: the keycodes are read again.
      if ((event->response_type & 0x7F) == XCB_MAPPING_NOTIFY) findKeycodes(w);
      // The top bit only marks an event sent by another client; it is masked off so that such
      // presses count too.
      if ((event->response_type & 0x7F) == XCB_KEY_PRESS) {
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        bool control = (key->state & XCB_MOD_MASK_CONTROL) != 0;
        if (holds(w->alone, key->detail) || (control && holds(w->withControl, key->detail)))
          w->pressed();
      }
      std::free(event);
    }
    if (xcb_connection_has_error(w->connection)) return;
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[1].revents != 0) return;
  }
}

// Also takes a half-built Watch, whose connection or pipe ends are still unset. The thread must
// have been joined, or never started, because destroying a joinable std::thread ends the program.
void release(Watch* w) {
  if (w->connection != nullptr) xcb_disconnect(w->connection);
  for (int fd : w->stop)
    if (fd >= 0) close(fd);
  delete w;
}

// Asks for the window's key presses on the watch's own connection.
bool selectKeys(Watch* w, QWidget* window) {
  uint32_t mask = XCB_EVENT_MASK_KEY_PRESS;
  auto id = xcb_window_t(window->winId());
  xcb_void_cookie_t cookie =
      xcb_change_window_attributes_checked(w->connection, id, XCB_CW_EVENT_MASK, &mask);
  // Waits for the server's answer, so a refused request is known before the thread starts.
  xcb_generic_error_t* error = xcb_request_check(w->connection, cookie);
  std::free(error);
  return error == nullptr;
}

}  // namespace

bool startBreakKeyWatch(QWidget* window, BreakKeyPressedFn pressed) {
  if (current != nullptr || window == nullptr || pressed == nullptr ||
      QGuiApplication::platformName() != QStringLiteral("xcb"))
    return false;
  auto* w = new Watch;
  w->pressed = pressed;
  w->connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(w->connection) || pipe(w->stop) != 0) {
    release(w);
    return false;
  }
  findKeycodes(w);
  if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
    w->windowSystem = x11->connection();
  if (!selectKeys(w, window)) {
    release(w);
    return false;
  }
  // Without a thread (a memory limit) the break key is not watched.
  try {
    w->thread = std::thread(listen, w);
  } catch (const std::system_error&) {
    release(w);
    return false;
  }
  current = w;
  watched = true;
  return true;
}

void stopBreakKeyWatch() {
  if (current == nullptr) return;
  watched = false;
  char byte = 0;
  if (write(current->stop[1], &byte, 1) != 1) {
    // The thread cannot be told: it ends with the process.
    current->thread.detach();
    // The Watch is not freed here, since the detached thread still uses it.
    current = nullptr;
    return;
  }
  // The join must come before the release, as the thread reads the connection and the lists. For
  // the same reason pressed must not call this function: a thread cannot join itself.
  current->thread.join();
  release(current);
  current = nullptr;
}

bool isBreakKeyWatched() { return watched; }

void flushWindowRequests() {
  // Only the user-interface thread starts and stops the watch.
  if (current != nullptr && current->windowSystem != nullptr) xcb_flush(current->windowSystem);
}
