"""What a desktop shows, read straight from the X server: fast enough to catch a first frame."""

import ctypes

Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(~0 & 0xFFFFFFFFFFFFFFFF)


class _XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, up to the ones read here.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """The root window of `display` (":N"), read rectangle by rectangle."""

    def __init__(self, display):
        self._x11 = ctypes.CDLL("libX11.so.6")
        self._x11.XOpenDisplay.restype = ctypes.c_void_p
        self._x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self._x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self._x11.XGetImage.restype = ctypes.POINTER(_XImage)
        self._x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                        ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                        ctypes.c_ulong, ctypes.c_int]
        self._x11.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        self._x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._display = self._x11.XOpenDisplay(display.encode())
        if not self._display:
            raise RuntimeError(f"cannot open display {display}")
        self._root = self._x11.XDefaultRootWindow(self._display)

    def close(self):
        if self._display:
            self._x11.XCloseDisplay(self._display)
            self._display = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def pixels(self, x, y, width, height):
        """The rectangle's colours as (r, g, b) tuples, row after row."""
        image = self._x11.XGetImage(self._display, self._root, x, y, width, height, ALL_PLANES,
                                    Z_PIXMAP)
        if not image:
            raise RuntimeError(f"cannot read {width}x{height}+{x}+{y} off the screen")
        try:
            fields = image.contents
            if fields.bits_per_pixel != 32:
                raise RuntimeError(f"{fields.bits_per_pixel} bits per pixel: only 32 are read")
            data = ctypes.string_at(fields.data, fields.bytes_per_line * height)
        finally:
            self._x11.XDestroyImage(image)
        colours = []
        for row in range(height):
            start = row * fields.bytes_per_line
            line = data[start:start + width * 4]
            # Xvfb's 24-bit visual keeps blue, green, red in the low three bytes.
            colours += [(line[i + 2], line[i + 1], line[i]) for i in range(0, len(line), 4)]
        return colours


def vivid_share(colours, spread=80):
    """The share of the colours whose channels lie `spread` or more apart: the stand-in site's
    test picture is mostly vivid, text and empty views are not."""
    if not colours:
        return 0.0
    return sum(1 for c in colours if max(c) - min(c) >= spread) / len(colours)
