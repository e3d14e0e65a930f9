/*
 * Turns the service's argv into an Options value or a single error line, checking each option's
 * value as it is met and the combinations only after the whole line is read. A value comes either
 * as "--option=value" or as the next argument, and only the options TakesValue names accept one.
 * Listen addresses must be IP literals with a port, and loopback ones unless --public is given.
 * --make-certificate is a separate mode that allows only --certificate, --key and --name and fills
 * in the default names.
 */
#include "service/options.h"

#include <gio/gio.h>

#include <charconv>

#include "ownership/gobject_ptr.h"

#ifndef TAVRINO_SERVICE_DEFAULT_PORT
#error "TAVRINO_SERVICE_DEFAULT_PORT must name the port the service listens on by default"
#endif

namespace tavrino::service {

const char kUsage[] =
    "usage: tavrino-service [--listen ADDRESS:PORT]... [--public] --certificate PEM --key PEM\n"
    "                       [--yt-dlp PROGRAM] [--ffmpeg PROGRAM] [--idle-exit SECONDS]\n"
    "       tavrino-service --make-certificate --certificate PEM --key PEM [--name HOST]...\n";

namespace {

// Every option not listed here, such as --public, --make-certificate or --help, must come without
// a value.
bool TakesValue(const std::string& option) {
  return option == "--listen" || option == "--certificate" || option == "--key" ||
         option == "--yt-dlp" || option == "--ffmpeg" || option == "--name" ||
         option == "--idle-exit";
}

// Leaves `options` empty, which is how a caller tells a failure from a result.
ParsedOptions Fail(std::string error) { return {std::nullopt, std::move(error)}; }

// A day at most: longer is no idle exit at all.
constexpr unsigned kMaxIdleExit = 24 * 60 * 60;

// The whole text must be the number: "30s" fails because from_chars stops before the end, "-5"
// fails because an unsigned parse takes no sign, and "0" and "86401" fall outside 1 to
// kMaxIdleExit.
std::optional<unsigned> ParseSeconds(const std::string& text) {
  unsigned seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size() || seconds < 1 ||
      seconds > kMaxIdleExit)
    return std::nullopt;
  return seconds;
}

}  // namespace

std::optional<ListenAddress> ParseListenAddress(const std::string& text) {
  std::string host;
  std::string port;
  // Bracketed form: for "[::1]:8443", close is 4, so host is "::1" and port is "8443".
  if (text.starts_with('[')) {
    const auto close = text.find("]:");
    if (close == std::string::npos) return std::nullopt;
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    const auto colon = text.rfind(':');
    // Exactly one colon is allowed unbracketed, so an IPv6 literal such as "::1:80" is rejected
    // instead of being split at its last colon.
    if (colon == std::string::npos || text.find(':') != colon) return std::nullopt;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  int number = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  // Port 0 and anything above 65535 are refused, as is a port with trailing characters such as
  // "80x".
  if (port.empty() || error != std::errc() || end != port.data() + port.size() || number < 1 ||
      number > 65535)
    return std::nullopt;
  // Host names such as "localhost" fail here; only numeric literals are listen addresses.
  if (!g_hostname_is_ip_address(host.c_str())) return std::nullopt;
  return ListenAddress{host, number};
}

bool IsLoopback(const std::string& ip) {
  // A string GLib cannot parse gives a null address, which counts as not loopback.
  auto address = GObjectPtr<GInetAddress>::Adopt(g_inet_address_new_from_string(ip.c_str()));
  return address && g_inet_address_get_is_loopback(address.get());
}

std::vector<ListenAddress> DefaultListenAddresses() {
  // Both loopback families on the one build-time port.
  return {{"127.0.0.1", TAVRINO_SERVICE_DEFAULT_PORT}, {"::1", TAVRINO_SERVICE_DEFAULT_PORT}};
}

std::vector<std::string> DefaultCertificateNames() { return {"localhost", "127.0.0.1", "::1"}; }

ParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
  Options options;
  // Starts at 1 to skip the program name.
  for (size_t i = 1; i < arguments.size(); ++i) {
    std::string option = arguments[i];
    std::optional<std::string> value;
    // Only "--" options are split, at the first '=': "--listen=[::1]:80" becomes "--listen" with
    // value "[::1]:80", so a value may itself hold '='.
    if (const auto equals = option.find('='); option.starts_with("--") && equals != option.npos) {
      value = option.substr(equals + 1);
      option.resize(equals);
    }
    if (TakesValue(option) && !value) {
      if (i + 1 == arguments.size()) return Fail(option + " needs a value");
      // The next argument is taken as the value whatever it looks like: "--key --public" makes
      // "--public" the key path.
      value = arguments[++i];
    } else if (!TakesValue(option) && value) {
      return Fail(option + " takes no value");
    }
    if (option == "--listen") {
      auto address = ParseListenAddress(*value);
      if (!address)
        return Fail("--listen " + *value +
                    ": not an IP address and port (127.0.0.1:PORT, [::1]:PORT)");
      options.listen.push_back(*address);
    } else if (option == "--certificate") {
      options.certificate = *value;
    } else if (option == "--key") {
      options.key = *value;
    } else if (option == "--yt-dlp") {
      options.yt_dlp = *value;
    } else if (option == "--ffmpeg") {
      options.ffmpeg = *value;
    } else if (option == "--idle-exit") {
      // Checked before ParseSeconds so that "--idle-exit=" reports a missing value rather than a
      // bad number.
      if (value->empty()) return Fail(option + " needs a value");
      const auto seconds = ParseSeconds(*value);
      if (!seconds)
        return Fail("--idle-exit " + *value + ": not a number of seconds from 1 to " +
                    std::to_string(kMaxIdleExit));
      options.idle_exit = *seconds;
    } else if (option == "--name") {
      options.names.push_back(*value);
    } else if (option == "--public") {
      options.is_public = true;
    } else if (option == "--make-certificate") {
      options.make_certificate = true;
    } else if (option == "--help" || option == "-h") {
      options.help = true;
      // Returns at once: later arguments are not read and the certificate and key checks below do
      // not apply.
      return {options, {}};
    } else {
      return Fail("unknown option " + option);
    }
    // Catches "--certificate=" and the like; a repeated --certificate or --key overwrites, while
    // --listen and --name accumulate.
    if (value && value->empty()) return Fail(option + " needs a value");
  }
  if (options.certificate.empty()) return Fail("--certificate PEM is needed");
  if (options.key.empty()) return Fail("--key PEM is needed");
  if (options.make_certificate) {
    // A certificate run serves nothing, so listen addresses, --public and an idle exit are refused
    // with it.
    if (!options.listen.empty() || options.is_public || options.idle_exit != 0)
      return Fail("--make-certificate takes only --certificate, --key and --name");
    if (options.names.empty()) options.names = DefaultCertificateNames();
    return {options, {}};
  }
  if (!options.names.empty()) return Fail("--name goes with --make-certificate");
  // An empty listen list passes, since the defaults are loopback.
  if (!options.is_public) {
    for (const auto& address : options.listen) {
      if (!IsLoopback(address.ip))
        return Fail("--listen " + address.ip +
                    ": not a loopback address; add --public to serve it");
    }
  }
  return {options, {}};
}

}  // namespace tavrino::service
