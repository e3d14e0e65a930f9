/*
 * Checks how ParseOptions turns a command line into Options or into a one-line error. The first
 * test reads every option, the defaults when only the certificate and key are given, the
 * certificate-making mode with and without names, and a public bind. The second feeds a table of
 * bad command lines and compares each error text word for word, so any change to a message's
 * wording must be made here too.
 */
#include "service/options.h"

#include <gtest/gtest.h>

namespace tavrino::service {
namespace {

// Puts a program name in front, as in argv, so the arguments under test start at the second item
// and none of them is taken for the program's name.
ParsedOptions Parse(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "tavrino-service");
  return ParseOptions(arguments);
}

TEST(Options, ReadsTheCommandLine) {
  const auto parsed =
      Parse({"--listen", "127.0.0.1:8443", "--listen=[::1]:9443", "--certificate", "c.pem", "--key",
             "k.pem", "--yt-dlp", "/opt/yt-dlp", "--ffmpeg", "ff", "--idle-exit", "600"});
  // On failure the parser's error line is printed with the assertion, so a broken case says why it
  // was refused.
  ASSERT_TRUE(parsed.options) << parsed.error;
  const Options& options = *parsed.options;
  ASSERT_EQ(options.listen.size(), 2u);
  EXPECT_EQ(options.listen[0].ip, "127.0.0.1");
  EXPECT_EQ(options.listen[0].port, 8443);
  EXPECT_EQ(options.listen[1].ip, "::1");
  EXPECT_EQ(options.listen[1].port, 9443);
  EXPECT_EQ(options.certificate, "c.pem");
  EXPECT_EQ(options.key, "k.pem");
  EXPECT_EQ(options.yt_dlp, "/opt/yt-dlp");
  EXPECT_EQ(options.ffmpeg, "ff");
  EXPECT_EQ(options.idle_exit, 600u);
  EXPECT_FALSE(options.make_certificate);

  // With only the two PEM paths, no listen address is set, yt-dlp defaults to the bare command
  // name and idle exit stays 0, a value the command line itself cannot give, as the loop below
  // shows.
  const auto defaults = Parse({"--certificate", "c.pem", "--key", "k.pem"});
  ASSERT_TRUE(defaults.options);
  EXPECT_TRUE(defaults.options->listen.empty());
  EXPECT_EQ(defaults.options->yt_dlp, "yt-dlp");
  EXPECT_EQ(defaults.options->idle_exit, 0u);
  // 86400 seconds, one day, is the highest idle exit accepted; 86401 is refused below.
  const auto day = Parse({"--idle-exit=86400", "--certificate", "c.pem", "--key", "k.pem"});
  ASSERT_TRUE(day.options) << day.error;
  EXPECT_EQ(day.options->idle_exit, 86400u);
  // Whatever listen addresses the service falls back to must all be loopback ones.
  for (const auto& address : DefaultListenAddresses()) EXPECT_TRUE(IsLoopback(address.ip));

  const auto made = Parse({"--make-certificate", "--certificate", "c", "--key", "k"});
  ASSERT_TRUE(made.options);
  EXPECT_EQ(made.options->names, DefaultCertificateNames());
  // The --name values replace the default names rather than adding to them, and keep their order;
  // an IP literal is accepted as a name.
  const auto named = Parse({"--make-certificate", "--certificate", "c", "--key", "k", "--name",
                            "media.example", "--name", "10.1.2.3"});
  ASSERT_TRUE(named.options);
  EXPECT_EQ(named.options->names, (std::vector<std::string>{"media.example", "10.1.2.3"}));

  const auto public_service =
      Parse({"--listen", "0.0.0.0:443", "--public", "--certificate", "c", "--key", "k"});
  EXPECT_TRUE(public_service.options) << public_service.error;
}

TEST(Options, SaysInOneLineWhatIsWrong) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  std::vector<Case> cases = {
      {{"--certificate", "c"}, "--key PEM is needed"},
      {{"--key", "k"}, "--certificate PEM is needed"},
      {{"--bogus"}, "unknown option --bogus"},
      {{"--certificate"}, "--certificate needs a value"},
      {{"--certificate=", "--key", "k"}, "--certificate needs a value"},
      {{"--public=yes"}, "--public takes no value"},
      {{"--listen", "localhost:80", "--certificate", "c", "--key", "k"},
       "--listen localhost:80: not an IP address and port (127.0.0.1:PORT, [::1]:PORT)"},
      {{"--listen", "127.0.0.1:70000", "--certificate", "c", "--key", "k"},
       "--listen 127.0.0.1:70000: not an IP address and port (127.0.0.1:PORT, [::1]:PORT)"},
      {{"--listen", "192.168.1.2:8443", "--certificate", "c", "--key", "k"},
       "--listen 192.168.1.2: not a loopback address; add --public to serve it"},
      {{"--listen", "[::]:8443", "--certificate", "c", "--key", "k"},
       "--listen ::: not a loopback address; add --public to serve it"},
      {{"--name", "x", "--certificate", "c", "--key", "k"}, "--name goes with --make-certificate"},
      {{"--make-certificate", "--listen", "127.0.0.1:1", "--certificate", "c", "--key", "k"},
       "--make-certificate takes only --certificate, --key and --name"},
      {{"--make-certificate", "--idle-exit", "60", "--certificate", "c", "--key", "k"},
       "--make-certificate takes only --certificate, --key and --name"},
      {{"--idle-exit"}, "--idle-exit needs a value"},
      {{"--idle-exit=", "--certificate", "c", "--key", "k"}, "--idle-exit needs a value"},
  };
  // Each of these gets the same message: zero, a sign, a unit suffix, one past a day, an
  // eleven-digit number, a leading space and a fraction, so only plain digits from 1 to 86400
  // pass.
  for (const char* seconds : {"0", "-5", "5m", "86401", "99999999999", " 60", "1.5"}) {
    cases.push_back(
        {{"--idle-exit", seconds, "--certificate", "c", "--key", "k"},
         std::string("--idle-exit ") + seconds + ": not a number of seconds from 1 to 86400"});
  }
  for (const Case& c : cases) {
    const auto parsed = Parse(c.arguments);
    EXPECT_FALSE(parsed.options);
    EXPECT_EQ(parsed.error, c.error);
    // No message may contain a line break.
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace tavrino::service
