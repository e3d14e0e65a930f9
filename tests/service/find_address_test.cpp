#include "service/find_address.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrino::service {
namespace {

TEST(FindAddress, TakesTheFirstWebAddressOfTheRawText) {
  struct Case {
    std::string query;  // as the engine sends it
    std::string address;
  };
  const Case cases[] = {
      // The whole rest of the query is the text, '&' and all.
      {"v=https://site.example/watch?a=1&b=2", "https://site.example/watch?a=1&b=2"},
      {"v=http://site.example/x", "http://site.example/x"},
      {"v=HTTPS://Site.example/X", "HTTPS://Site.example/X"},
      // A shared title in brackets, escaped by the engine, then the address.
      {"v=%E3%80%90%E6%A0%87%E9%A2%98%E3%80%91%20https://b.example/v/1%20%E5%A4%8D%E5%88%B6",
       "https://b.example/v/1"},
      {"v=%E7%9C%8Bhttps://b.example/v/1%EF%BC%8C%E5%A5%BD", "https://b.example/v/1"},
      {"v=%E2%80%9Chttps://b.example/v/1%E2%80%9D", "https://b.example/v/1"},
      // Non-ASCII inside the address stays escaped as it came.
      {"v=https://wiki.example/%E8%A7%86%E9%A2%91?x=%26",
       "https://wiki.example/%E8%A7%86%E9%A2%91?x=%26"},
      // Sentence punctuation after it is not part of it; a bracket it opened is.
      {"v=see%20https://a.example/x.", "https://a.example/x"},
      {"v=(https://a.example/x)", "https://a.example/x"},
      {"v=https://a.example/wiki/A_(b)", "https://a.example/wiki/A_(b)"},
      // Words before it, an ftp address, a bare scheme: the first real web address wins.
      {"v=ftp://a.example/%20https://b.example/", "https://b.example/"},
      {"v=http://%20https://b.example/", "https://b.example/"},
      // An address escaped whole by whoever wrote the text.
      {"v=https%3A%2F%2Fa.example%2Fx%3Fa%3D1%26b%3D%E8%A7%86",
       "https://a.example/x?a=1&b=%E8%A7%86"},
      {"x=1&v=https://a.example/", "https://a.example/"},
      {"v=100%25%20https://a.example/", "https://a.example/"},
  };
  for (const Case& c : cases) {
    const FoundAddress found = FindAddress(c.query);
    EXPECT_EQ(found.kind, FoundAddress::Kind::kAddress) << c.query;
    EXPECT_EQ(found.address, c.address) << c.query;
  }
}

TEST(FindAddress, FindsNothingWithoutAWebAddress) {
  for (const char* query :
       {"", "v=", "v=hello", "v=%E4%BD%A0%E5%A5%BD", "v=https://", "v=https:///path",
        "v=www.example.com", "v=file:///etc/passwd", "v=javascript:alert(1)",
        "w=https://a.example/", "v=%", "v=%E4%BD", "v=https://a.example/%zz"}) {
    EXPECT_EQ(FindAddress(query).kind, FoundAddress::Kind::kNone) << query;
  }
}

TEST(FindAddress, RefusesAnAddressLongerThanTheExtractorTakes) {
  const std::string long_path(kMaxAddressLength, 'a');
  EXPECT_EQ(FindAddress("v=https://a.example/" + long_path).kind, FoundAddress::Kind::kTooLong);
  // A megabyte of text around a short address still finds it.
  const std::string noise(1 << 20, 'x');
  const FoundAddress found = FindAddress("v=" + noise + "%20https://a.example/v%20" + noise);
  EXPECT_EQ(found.address, "https://a.example/v");
}

}  // namespace
}  // namespace tavrino::service
