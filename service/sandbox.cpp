/*
 * Builds the bubblewrap prefix for a program that reads site data, and checks that it works before
 * handing it out. SandboxCommand assembles the binds in order, then CanStart runs that prefix
 * around `true`. When bwrap is missing or that run fails, the result is an empty vector.
 */
#include "service/sandbox.h"

#include <gio/gio.h>

#include "ownership/gobject_ptr.h"
#include "ownership/owned_memory.h"

namespace tavrino::service {

namespace {

// Runs the sandbox once around `true` and waits for it. Success shows that bubblewrap could set up
// its namespaces on this system. Output is silenced so a failed check prints nothing.
bool CanStart(const std::vector<std::string>& command) {
  std::vector<const char*> argv;
  for (const auto& word : command) argv.push_back(word.c_str());
  argv.push_back("true");
  // g_subprocess_newv needs a null-terminated argv; the pointers stay valid because `command`
  // outlives the call.
  argv.push_back(nullptr);
  auto process = GObjectPtr<GSubprocess>::Adopt(
      g_subprocess_newv(argv.data(),
                        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
                                                      G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                        nullptr));
  return process && g_subprocess_wait(process.get(), nullptr, nullptr) &&
         g_subprocess_get_successful(process.get());
}

}  // namespace

std::vector<std::string> SandboxCommand(const std::string& program) {
  GText bwrap(g_find_program_in_path("bwrap"));
  if (!bwrap) return {};
  const std::string home = g_get_home_dir();
  std::vector<std::string> command = {bwrap.get(), "--ro-bind", "/",     "/",       "--dev",
                                      "/dev",      "--proc",    "/proc", "--tmpfs", "/tmp"};
  // A home of "/" is not covered, since a tmpfs there would hide the read-only root bound above.
  if (home != "/") command.insert(command.end(), {"--tmpfs", home});
  // The program stays visible wherever it is kept (a home or /tmp is hidden otherwise).
  if (g_path_is_absolute(program.c_str()))
    command.insert(command.end(), {"--ro-bind", program, program});
  // The trailing slash keeps a home "/home/u" from matching "/home/ux/bin/tool". An empty home is
  // skipped because "/" would match every absolute path.
  if (!home.empty() && program.starts_with(home + "/")) {
    GText local(g_build_filename(home.c_str(), ".local", "lib", nullptr));
    if (g_file_test(local.get(), G_FILE_TEST_IS_DIR))
      command.insert(command.end(), {"--ro-bind", local.get(), local.get()});
  }
  command.insert(command.end(),
                 {"--unshare-all", "--share-net", "--die-with-parent", "--new-session", "--"});
  return CanStart(command) ? command : std::vector<std::string>();
}

}  // namespace tavrino::service
