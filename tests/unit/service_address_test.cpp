/*
 * Checks when IsServiceAddress treats a URI as the service's, using a table of URIs with expected
 * results, and that ServiceHostName drops the port and the IPv6 brackets from a host string.
 */
#include "playback/service_address.h"

#include <gtest/gtest.h>

namespace tavrino {
namespace {

TEST(ServiceAddress, BelongsToTheServiceOnlyOnItsHostAndPort) {
  struct Case {
    const char* uri;
    const char* host;
    bool service;
  };
  // Only https counts, and host matching ignores case; an explicit port 443 matches a host given
  // without a port; the host text appearing in the query does not count.
  const Case cases[] = {
      {"https://localhost:47443/webcloud/?v=x", "localhost:47443", true},
      {"https://LOCALHOST:47443/", "localhost:47443", true},
      {"https://localhost:47444/", "localhost:47443", false},
      {"http://localhost:47443/", "localhost:47443", false},
      {"https://localhost/", "localhost:47443", false},
      {"https://evil.example/?localhost:47443", "localhost:47443", false},
      {"https://media.example/webcloud/", "media.example", true},
      {"https://media.example:443/", "media.example", true},
      {"https://[::1]:47443/", "[::1]:47443", true},
      {"about:blank", "localhost:47443", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsServiceAddress(c.uri, c.host), c.service) << c.uri;
  EXPECT_EQ(ServiceHostName("localhost:47443"), "localhost");
  EXPECT_EQ(ServiceHostName("media.example"), "media.example");
  EXPECT_EQ(ServiceHostName("[::1]:47443"), "::1");
}

}  // namespace
}  // namespace tavrino
