// tavrino-service: plays the video of a video page for Tavrino's player view.
#include <gio/gio.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ownership/gobject_ptr.h"
#include "ownership/owned_memory.h"
#include "ownership/source_handle.h"
#include "service/certificate.h"
#include "service/extractor.h"
#include "service/idle_timer.h"
#include "service/options.h"
#include "service/sandbox.h"
#include "service/service.h"

// Must run before anything loads from the compiled-in resources, so main calls it first.
extern "C" void tavrino_service_register_resource(void);

namespace tavrino::service {
namespace {

// Every startup failure prints one prefixed line and makes the process exit with status 1.
int Fail(const std::string& line) {
  std::fprintf(stderr, "tavrino-service: %s\n", line.c_str());
  return 1;
}

// Sockets handed over by systemd's socket activation, when they are meant for this process.
std::vector<GObjectPtr<GSocket>> ActivatedSockets(std::string& error) {
  std::vector<GObjectPtr<GSocket>> sockets;
  const char* pid = g_getenv("LISTEN_PID");
  const char* fds = g_getenv("LISTEN_FDS");
  // Sockets count as ours only when LISTEN_PID equals our pid. Otherwise an empty list without an
  // error sends Run to bind its own addresses.
  if (!pid || !fds || std::to_string(getpid()) != pid) return sockets;
  const int count = std::atoi(fds);
  // Activated descriptors start at 3. A LISTEN_FDS that atoi cannot read yields 0, so no sockets
  // are taken.
  for (int fd = 3; fd < 3 + count; ++fd) {
    g_autoptr(GError) failure = nullptr;
    auto socket = GObjectPtr<GSocket>::Adopt(g_socket_new_from_fd(fd, &failure));
    if (!socket) {
      error = "LISTEN_FDS socket " + std::to_string(fd) + ": " + failure->message;
      return {};
    }
    sockets.push_back(std::move(socket));
  }
  // Clearing the variables keeps processes started later from treating these sockets as theirs.
  g_unsetenv("LISTEN_PID");
  g_unsetenv("LISTEN_FDS");
  g_unsetenv("LISTEN_FDNAMES");
  return sockets;
}

int Run(const Options& options) {
  g_autoptr(GError) error = nullptr;
  auto certificate = GObjectPtr<GTlsCertificate>::Adopt(
      g_tls_certificate_new_from_files(options.certificate.c_str(), options.key.c_str(), &error));
  if (!certificate)
    return Fail("cannot read the certificate or key: " + std::string(error->message));

  OwnHost own;
  g_autoptr(GPtrArray) dns_names = nullptr;
  g_autoptr(GPtrArray) ip_addresses = nullptr;
  // The certificate's DNS names and IP addresses become own.names, which Service receives. A
  // certificate naming none is refused.
  g_object_get(certificate.get(), "dns-names", &dns_names, "ip-addresses", &ip_addresses, nullptr);
  for (guint i = 0; dns_names && i < dns_names->len; ++i) {
    auto* name = static_cast<GBytes*>(g_ptr_array_index(dns_names, i));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(name, &size));
    own.names.emplace_back(data, size);
  }
  for (guint i = 0; ip_addresses && i < ip_addresses->len; ++i) {
    GText text(g_inet_address_to_string(G_INET_ADDRESS(g_ptr_array_index(ip_addresses, i))));
    own.names.emplace_back(text.get());
  }
  if (own.names.empty()) return Fail("the certificate names no host or address");

  auto server = GObjectPtr<SoupServer>::Adopt(
      soup_server_new("tls-certificate", certificate.get(), "server-header", "", nullptr));
  if (!server) return Fail("cannot make the HTTPS server");

  std::string activation_error;
  auto sockets = ActivatedSockets(activation_error);
  if (!activation_error.empty()) return Fail(activation_error);
  // Activated sockets take the place of options.listen entirely.
  if (!sockets.empty()) {
    for (const auto& socket : sockets) {
      if (!soup_server_listen_socket(server.get(), socket.get(), SOUP_SERVER_LISTEN_HTTPS, &error))
        return Fail(std::string("cannot serve a LISTEN_FDS socket: ") + error->message);
      auto local =
          GObjectPtr<GSocketAddress>::Adopt(g_socket_get_local_address(socket.get(), nullptr));
      // A port is recorded only for an inet socket, so a socket without one adds nothing to
      // own.ports.
      if (local && G_IS_INET_SOCKET_ADDRESS(local.get()))
        own.ports.push_back(g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(local.get())));
    }
  } else {
    const bool defaults = options.listen.empty();
    const auto addresses = defaults ? DefaultListenAddresses() : options.listen;
    int listening = 0;
    for (const auto& address : addresses) {
      auto socket_address = GObjectPtr<GSocketAddress>::Adopt(g_inet_socket_address_new_from_string(
          address.ip.c_str(), static_cast<guint>(address.port)));
      // A skipped optional failure leaves `error` set, and GError needs it empty again before the
      // next listen call.
      g_clear_error(&error);
      if (soup_server_listen(server.get(), socket_address.get(), SOUP_SERVER_LISTEN_HTTPS,
                             &error)) {
        ++listening;
        own.ports.push_back(address.port);
        continue;
      }
      // A machine without IPv6 still serves the default on 127.0.0.1.
      const bool optional = defaults && address.ip == "::1" && listening > 0 &&
                            !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ADDRESS_IN_USE);
      if (optional) continue;
      // IPv6 addresses are bracketed, so "::1" on port 8443 reads "[::1]:8443".
      const std::string where =
          (address.ip.find(':') != std::string::npos ? "[" + address.ip + "]" : address.ip) + ":" +
          std::to_string(address.port);
      if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ADDRESS_IN_USE))
        return Fail("cannot listen on " + where + ": the port is in use");
      return Fail("cannot listen on " + where + ": " + error->message);
    }
  }

  // The sandbox is built around the program's full path when PATH finds it, and around the name as
  // given otherwise.
  GText program(g_find_program_in_path(options.yt_dlp.c_str()));
  auto sandbox = SandboxCommand(program ? program.get() : options.yt_dlp);
  // Without bubblewrap the service still runs and only warns. The empty wrapper means yt-dlp runs
  // bare.
  if (sandbox.empty())
    std::fprintf(
        stderr,
        "tavrino-service: bubblewrap cannot start here; yt-dlp and ffmpeg run without it\n");
  GText ffmpeg_path(g_find_program_in_path(options.ffmpeg.c_str()));
  std::vector<std::string> ffmpeg =
      ffmpeg_path ? SandboxCommand(ffmpeg_path.get()) : std::vector<std::string>();
  // The ffmpeg command is the sandbox prefix followed by the resolved path. When PATH has no
  // ffmpeg, it is the bare configured name with no sandbox.
  ffmpeg.push_back(ffmpeg_path ? ffmpeg_path.get() : options.ffmpeg);
  auto extractor = std::make_unique<Extractor>(options.yt_dlp, std::move(sandbox));
  g_autoptr(GMainLoop) loop = g_main_loop_new(nullptr, FALSE);
  std::unique_ptr<IdleTimer> idle_timer;
  // idle_exit of 0 means no timer, so the service runs until a signal.
  if (options.idle_exit != 0)
    idle_timer = std::make_unique<IdleTimer>(options.idle_exit, [loop] { g_main_loop_quit(loop); });
  Service service(std::move(server), std::move(own), std::move(extractor), std::move(ffmpeg),
                  std::move(idle_timer));

  // The signal sources are kept in `stops` for as long as the loop runs.
  std::vector<SourceHandle> stops;
  for (int signal : {SIGTERM, SIGINT}) {
    stops.push_back(AddUnixSignal(signal, [loop] { g_main_loop_quit(loop); }));
  }
  // The loop ending by idle expiry or by SIGTERM/SIGINT both return 0.
  g_main_loop_run(loop);
  return 0;
}

}  // namespace
}  // namespace tavrino::service

int main(int argc, char** argv) {
  using namespace tavrino::service;
  tavrino_service_register_resource();
  const ParsedOptions parsed = ParseOptions(std::vector<std::string>(argv, argv + argc));
  // Option errors exit with 2, --help exits with 0, and certificate making exits with 0 or 1
  // without starting the server.
  if (!parsed.options) {
    std::fprintf(stderr, "tavrino-service: %s (see --help)\n", parsed.error.c_str());
    return 2;
  }
  const Options& options = *parsed.options;
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.make_certificate) {
    const std::string failure = MakeCertificate(options.certificate, options.key, options.names);
    return failure.empty() ? 0 : Fail(failure);
  }
  return Run(options);
}
