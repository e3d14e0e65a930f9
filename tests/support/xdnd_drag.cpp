// Drags data onto a window through XDND, as a file manager or a browser would:
//   xdnd-drag WINDOW ROOT_X ROOT_Y TYPE DATA
// enters WINDOW (a top-level client window that is XdndAware), moves to ROOT_X, ROOT_Y, drops if
// the target accepts and serves DATA as TYPE (for example text/uri-list or UTF8_STRING). Prints
// "status accept" or "status refuse", then "finished success" or "finished failure" after a
// drop, or "no answer" when the target stays silent for 5 s.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Interns every XDND atom once at start-up, plus TARGETS for answering requests that ask which
// types are offered.
struct Atoms {
  explicit Atoms(Display* display)
      : aware(XInternAtom(display, "XdndAware", False)),
        enter(XInternAtom(display, "XdndEnter", False)),
        position(XInternAtom(display, "XdndPosition", False)),
        status(XInternAtom(display, "XdndStatus", False)),
        leave(XInternAtom(display, "XdndLeave", False)),
        drop(XInternAtom(display, "XdndDrop", False)),
        finished(XInternAtom(display, "XdndFinished", False)),
        selection(XInternAtom(display, "XdndSelection", False)),
        copy(XInternAtom(display, "XdndActionCopy", False)),
        targets(XInternAtom(display, "TARGETS", False)) {}
  Atom aware, enter, position, status, leave, drop, finished, selection, copy, targets;
};

// Sends a format-32 client message carrying five longs; with an empty event mask X delivers it to
// the client that created the target window, and the flush makes it leave at once since the caller
// next blocks in poll or exits.
void Send(Display* display, Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  event.xclient.data.l[0] = l0;
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = l3;
  event.xclient.data.l[4] = l4;
  XSendEvent(display, target, False, NoEventMask, &event);
  XFlush(display);
}

void Serve(Display* display, const XSelectionRequestEvent& request, Atom type,
           const std::string& data, Atom targets) {
  // A requestor that names no property gets the reply in a property named after the target, the
  // convention the ICCCM sets for such requests.
  Atom property = request.property != None ? request.property : request.target;
  if (request.target == type) {
    XChangeProperty(display, request.requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()),
                    static_cast<int>(data.size()));
  } else if (request.target == targets) {
    // TARGETS is answered with exactly two atoms, TARGETS itself and the one data type, as
    // format-32 data, which Xlib takes as longs.
    const long offered[] = {static_cast<long>(targets), static_cast<long>(type)};
    XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offered), 2);
  } else {
    // Any other target is refused by sending the notification with no property.
    property = None;
  }
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.property = property;
  reply.xselection.time = request.time;
  XSendEvent(display, request.requestor, False, NoEventMask, &reply);
  XFlush(display);
}

// The next client message of `type` from `target`, serving data requests meanwhile.
bool Await(Display* display, const Atoms& atoms, Window target, Atom type, Atom data_type,
           const std::string& data, XClientMessageEvent* message) {
  // One deadline covers the whole wait; events other than the awaited message do not extend it.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == SelectionRequest) {
        // The target usually fetches the dropped data before it sends XdndFinished, so requests
        // must be served while waiting or the drop would stall; all other events are discarded.
        Serve(display, event.xselectionrequest, data_type, data, atoms.targets);
      } else if (event.type == ClientMessage && event.xclient.message_type == type &&
                 static_cast<Window>(event.xclient.data.l[0]) == target) {
        *message = event.xclient;
        return true;
      }
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
    // poll only wakes the loop on connection input or when the time runs out; the loop then
    // rechecks both.
    poll(&descriptor, 1, static_cast<int>(left));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) return 2;
  // Base 0 accepts the window id either in hex with a 0x prefix or in decimal.
  const Window target = std::strtoul(argv[1], nullptr, 0);
  const long x = std::atol(argv[2]);
  const long y = std::atol(argv[3]);
  const std::string data = argv[5];
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  const Atoms atoms(display);
  const Atom type = XInternAtom(display, argv[4], False);
  const Window source =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  // Owning XdndSelection makes the target's requests for the dropped data come to this client.
  XSetSelectionOwner(display, atoms.selection, source, CurrentTime);

  Atom aware_type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* raw = nullptr;
  long version = 0;
  // The target's XdndAware property holds the highest protocol version it speaks; a version below
  // 3, or no readable property, counts as not aware.
  if (XGetWindowProperty(display, target, atoms.aware, 0, 1, False, XA_ATOM, &aware_type, &format,
                         &count, &remaining, &raw) == Success &&
      raw && count == 1) {
    version = *reinterpret_cast<long*>(raw);
  }
  if (raw) XFree(raw);
  if (version < 3) {
    std::puts("not aware");
    return 1;
  }
  // This tool speaks at most version 5, so the lower of the two versions is used.
  version = version < 5 ? version : 5;

  const long source_id = static_cast<long>(source);
  // XdndEnter puts the version in the top byte of its second long and leaves bit 0 clear, meaning
  // the offered types are the ones listed in the message itself, here just TYPE.
  Send(display, target, atoms.enter, source_id, version << 24, static_cast<long>(type), 0, 0);
  // XdndPosition packs the root coordinates with x in the high 16 bits and y in the low 16, and
  // proposes the copy action.
  Send(display, target, atoms.position, source_id, 0, (x << 16) | y, CurrentTime,
       static_cast<long>(atoms.copy));
  XClientMessageEvent answer{};
  if (!Await(display, atoms, target, atoms.status, type, data, &answer)) {
    std::puts("no answer");
    return 1;
  }
  // Bit 0 of the status's second long says whether the target would take a drop at this point.
  const bool accepted = answer.data.l[1] & 1;
  std::printf("status %s\n", accepted ? "accept" : "refuse");
  std::fflush(stdout);
  if (!accepted) {
    // A refusal ends the drag with XdndLeave and still exits with 0; the printed status line
    // carries the answer.
    Send(display, target, atoms.leave, source_id, 0, 0, 0, 0);
    return 0;
  }
  Send(display, target, atoms.drop, source_id, 0, CurrentTime, 0, 0);
  if (!Await(display, atoms, target, atoms.finished, type, data, &answer)) {
    std::puts("no answer");
    return 1;
  }
  // Bit 0 of XdndFinished's second long reports whether the target used the drop.
  std::printf("finished %s\n", (answer.data.l[1] & 1) ? "success" : "failure");
  return 0;
}
