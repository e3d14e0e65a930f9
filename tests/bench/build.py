"""What the build tells the test bench: CMake passes it through the environment (see
tests/CMakeLists.txt) and writes it to build/tests/environment for runs outside ctest."""

import os


def setting(name):
    try:
        return os.environ[name]
    except KeyError:
        raise RuntimeError(f"{name} is not set: run the tests through ctest, or source "
                           "build/tests/environment first") from None


BUILD_DIR = setting("TAVRINO_BUILD_DIR")
ICON_SIZES = [int(size) for size in setting("TAVRINO_ICON_SIZES").split()]


def executable(name):
    return os.path.join(BUILD_DIR, "tests", name)
