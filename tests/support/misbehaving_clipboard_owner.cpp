// Takes the CLIPBOARD selection and answers requests for it in one of the ways a careless or
// hostile owner might; prints "ready" once it owns the selection, then one line per event:
//   request TARGET           a request arrived
//   gone MS BYTES            the requestor's window went away MS ms after its request; BYTES
//                            is what it took of an INCR transfer, or what was appended for it
//   killed                   the requestor's client was killed
// Modes:
//   silent                   never answers
//   endless-incr BYTES MS    answers in INCR pieces of BYTES, each MS ms after the last was
//                            taken, and never ends
//   endless-append FIRST BYTES MS
//                            answers with a property of FIRST bytes and appends BYTES to it
//                            every MS ms for as long as the requestor's window lives
//   stalling-incr MS         announces an INCR transfer, sends no piece, and changes another
//                            property on the requestor's window every MS ms
//   kill-requestor           kills the client of the requestor's window
// Runs until killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

struct Transfer {
  Window requestor = None;
  Atom property = None;
  Atom target = None;
  Clock::time_point requested;
  Clock::time_point next_step;
  bool waiting_for_delete = false;
  bool piece_sent = false;
  long taken = 0;
};

// Windows of other clients vanish under us; that is not our failure.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

long Milliseconds(Clock::duration duration) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void Notify(Display* display, const XSelectionRequestEvent& request, Atom property) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.property = property;
  reply.xselection.time = request.time;
  XSendEvent(display, request.requestor, False, 0, &reply);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string_view mode = argv[1];
  const int sizes = mode == "endless-append" ? 2 : mode == "endless-incr" ? 1 : 0;
  const long first_bytes = sizes > 1 ? std::atol(argv[2]) : 0;
  const long bytes = sizes > 0 && argc > 1 + sizes ? std::atol(argv[1 + sizes]) : 0;
  const long interval_ms = argc > 2 + sizes ? std::atol(argv[2 + sizes]) : 0;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  XSetErrorHandler(IgnoreErrors);
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom incr = XInternAtom(display, "INCR", False);
  const Atom noise = XInternAtom(display, "TAVRINO_TEST_NOISE", False);
  XSetSelectionOwner(display, clipboard, window, CurrentTime);
  if (XGetSelectionOwner(display, clipboard) != window) return 1;
  Say("ready");

  const std::string piece(static_cast<std::size_t>(bytes), 'x');
  Transfer transfer;
  for (;;) {
    const bool timed = transfer.requestor != None && !transfer.waiting_for_delete;
    if (!XPending(display)) {
      int wait = -1;
      if (timed) {
        wait = static_cast<int>(std::max(0L, Milliseconds(transfer.next_step - Clock::now())));
      }
      pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
      if (poll(&descriptor, 1, wait) == 0 && timed) {
        const auto* data = reinterpret_cast<const unsigned char*>(piece.data());
        const int length = static_cast<int>(piece.size());
        if (mode == "endless-incr") {
          XChangeProperty(display, transfer.requestor, transfer.property, transfer.target, 8,
                          PropModeReplace, data, length);
          transfer.waiting_for_delete = true;
          transfer.piece_sent = true;
        } else if (mode == "endless-append") {
          XChangeProperty(display, transfer.requestor, transfer.property, transfer.target, 8,
                          PropModeAppend, data, length);
          transfer.taken += length;
        } else if (mode == "stalling-incr") {
          const unsigned char byte = 'n';
          XChangeProperty(display, transfer.requestor, noise, XA_STRING, 8, PropModeReplace, &byte,
                          1);
        }
        transfer.next_step = Clock::now() + std::chrono::milliseconds(interval_ms);
        XFlush(display);
        continue;
      }
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == SelectionRequest) {
      const XSelectionRequestEvent& request = event.xselectionrequest;
      char* name = XGetAtomName(display, request.target);
      Say(std::string("request ") + (name ? name : "?"));
      if (name) XFree(name);
      if (mode == "kill-requestor") {
        XKillClient(display, request.requestor);
        XSync(display, False);
        Say("killed");
        continue;
      }
      transfer = Transfer{};
      transfer.requestor = request.requestor;
      transfer.property = request.property;
      transfer.target = request.target;
      transfer.requested = Clock::now();
      transfer.next_step = transfer.requested + std::chrono::milliseconds(interval_ms);
      XSelectInput(display, request.requestor, PropertyChangeMask | StructureNotifyMask);
      if (mode == "silent") {
        transfer.waiting_for_delete = true;  // for ever: nothing is sent
        continue;
      }
      if (mode == "endless-append") {
        const std::string first(static_cast<std::size_t>(first_bytes), 'x');
        XChangeProperty(display, request.requestor, request.property, request.target, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(first.data()),
                        static_cast<int>(first.size()));
        transfer.taken = first_bytes;
      } else {
        const long size = 1L << 30;
        XChangeProperty(display, request.requestor, request.property, incr, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        transfer.waiting_for_delete = true;
      }
      Notify(display, request, request.property);
      XFlush(display);
    } else if (event.type == PropertyNotify && event.xproperty.window == transfer.requestor &&
               event.xproperty.atom == transfer.property &&
               event.xproperty.state == PropertyDelete && transfer.waiting_for_delete) {
      // The requestor took the last piece (or the INCR announcement): the next one is due.
      transfer.waiting_for_delete = false;
      if (transfer.piece_sent) transfer.taken += bytes;
      transfer.next_step = Clock::now() + std::chrono::milliseconds(interval_ms);
    } else if (event.type == DestroyNotify && event.xdestroywindow.window == transfer.requestor) {
      Say("gone " + std::to_string(Milliseconds(Clock::now() - transfer.requested)) + " " +
          std::to_string(transfer.taken));
      transfer = Transfer{};
    }
  }
}
