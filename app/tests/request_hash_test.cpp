// Which requests carry X-Talvexor-Request-Hash, and its value against one computed apart
// (openssl dgst -sha256 -hmac KEY over the URL).
#include "app/core/services/request_hash.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

const QByteArray kKey = "Tvx7-Qm2Lr9d-Ka4sPw8z-Hn3cUb6e-Yj5tRf0";

TEST(RequestHash, IsTheHmacOfTheUrlWithoutItsFragment) {
  // printf '%s' http://127.0.0.1:18932/exam/ABC12/viewform | openssl dgst -sha256 -hmac KEY
  const QByteArray expected = "4d27d6343f7858da95fcb137ecf7de282beeef5b659c2ba64302d8947687891c";
  EXPECT_EQ(requestHash(kKey, QUrl("http://127.0.0.1:18932/exam/ABC12/viewform")), expected);
  EXPECT_EQ(requestHash(kKey, QUrl("http://127.0.0.1:18932/exam/ABC12/viewform#soal-3")), expected);
  EXPECT_NE(requestHash(kKey, QUrl("http://127.0.0.1:18932/exam/ABC12/viewform?x=1")), expected);
}

struct HostCase {
  const char* name;
  const char* url;
  bool carries;
};
void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name << " " << c.url; }

class RequestHashHosts : public ::testing::TestWithParam<HostCase> {};

TEST_P(RequestHashHosts, OnlyTheExamHostAndTheServerHostGetIt) {
  const RequestHashPolicy policy(kKey, QUrl("https://Forms.Sekolah.sch.id/ujian/1"),
                                 QStringLiteral("ujian.orvanel.sch.id"));
  const QUrl url(QString::fromLatin1(GetParam().url));
  const std::optional<QByteArray> value = policy.headerFor(url);
  EXPECT_EQ(value.has_value(), GetParam().carries);
  if (value) EXPECT_EQ(*value, requestHash(kKey, url));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RequestHashHosts,
    ::testing::Values(
        HostCase{"exam_host", "https://forms.sekolah.sch.id/ujian/1/gambar.png", true},
        HostCase{"exam_host_any_case_and_port", "http://FORMS.sekolah.sch.id:8080/x", true},
        HostCase{"server_host", "https://ujian.orvanel.sch.id/api/resolve-exam", true},
        HostCase{"other_host", "https://cdn.example.com/app.js", false},
        HostCase{"subdomain_of_the_exam_host", "https://a.forms.sekolah.sch.id/x", false},
        HostCase{"parent_domain", "https://sekolah.sch.id/", false},
        HostCase{"look_alike_suffix", "https://forms.sekolah.sch.id.evil.example/x", false},
        HostCase{"websocket", "wss://forms.sekolah.sch.id/socket", true},
        HostCase{"data_url", "data:text/plain,forms.sekolah.sch.id", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv
