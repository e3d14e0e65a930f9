"""A home folder of its own for a program under test, to see what it leaves there."""

import os
import shutil
import tempfile

from bench.fixture import Fixture

# Caches that system libraries keep in any home; none of them holds what a page stored.
SYSTEM_CACHES = (".cache/fontconfig", ".cache/gstreamer-1.0", ".cache/mesa_shader_cache")


class TemporaryHome(Fixture):
    def __init__(self):
        super().__init__()
        self.path = None

    def set_up(self):
        self.path = tempfile.mkdtemp(prefix="home.")

    def tear_down(self):
        super().tear_down()
        if self.path:
            shutil.rmtree(self.path, ignore_errors=True)

    def files(self):
        """Every file below the home but the system libraries' caches, relative to it."""
        found = []
        for root, _, names in os.walk(self.path):
            for name in names:
                path = os.path.relpath(os.path.join(root, name), self.path)
                if not path.startswith(SYSTEM_CACHES):
                    found.append(path)
        return sorted(found)


def files_under(path, skip=()):
    """Every file and every empty folder (with a trailing "/") below `path`, relative to it, but
    those that start with one of `skip`."""
    found = []
    for root, _, names in os.walk(path):
        for name in names:
            relative = os.path.relpath(os.path.join(root, name), path)
            if not relative.startswith(skip):
                found.append(relative)
    for root, names, _ in os.walk(path):
        found += [os.path.relpath(os.path.join(root, n), path) + "/" for n in names
                  if not os.listdir(os.path.join(root, n))]
    return sorted(f for f in found if not f.startswith(skip))
