// bubblewrap around the processes that read what sites send (yt-dlp, ffmpeg): the network,
// the system read-only, and no view of the user's home.
#pragma once

#include <string>
#include <vector>

namespace tavrino::service {

// The command that goes before the program, or nothing where bubblewrap cannot start (a
// container without user namespaces, for example): then the program runs as it is.
// `program` is the absolute path of the program to run; it stays visible, read-only, wherever
// it is kept, and a program kept in the home brings the user's Python modules along.
std::vector<std::string> SandboxCommand(const std::string& program);

}  // namespace tavrino::service
