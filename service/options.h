// The service's command line, read into plain data and checked before anything starts.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavrino::service {

// One address to listen on: an IP literal and a port.
struct ListenAddress {
  std::string ip;
  int port = 0;
};

struct Options {
  std::vector<ListenAddress> listen;  // empty: the default port on the loopback addresses
  bool is_public = false;
  std::string certificate;
  std::string key;
  std::string yt_dlp = "yt-dlp";
  std::string ffmpeg = "ffmpeg";
  unsigned idle_exit = 0;  // seconds without a request before it ends; 0: never
  bool make_certificate = false;
  std::vector<std::string> names;  // for --make-certificate; empty: the default names
  bool help = false;
};

// The parsed command line, or the one line that says what is wrong with it.
struct ParsedOptions {
  std::optional<Options> options;
  std::string error;
};

// argv as main() received it, program name first.
ParsedOptions ParseOptions(const std::vector<std::string>& arguments);

// "127.0.0.1:8443", "[::1]:8443": nullopt when it is not an IP literal with a port.
std::optional<ListenAddress> ParseListenAddress(const std::string& text);

bool IsLoopback(const std::string& ip);

// What the service listens on when no --listen is given.
std::vector<ListenAddress> DefaultListenAddresses();

// The names a certificate made without --name is valid for.
std::vector<std::string> DefaultCertificateNames();

extern const char kUsage[];

}  // namespace tavrino::service
