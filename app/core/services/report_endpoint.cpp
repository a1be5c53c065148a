#include "app/core/services/report_endpoint.h"

#include "app/core/json_nesting.h"

namespace orv {

HttpClient::Options reportClientOptions(const AppConfig& config, const QByteArray& sender,
                                        std::chrono::milliseconds timeout) {
  HttpClient::Options options;
  options.baseUrl = config.serverBaseUrl;
  options.defaultHeaders = {
      {"Accept", "application/json"},
      {"Content-Type", "application/json"},
      {"User-Agent", "TalvexorExamBrowser/" + config.versionName.toUtf8() + " (" + sender + ")"}};
  options.connectTimeout = timeout;
  options.receiveTimeout = timeout;
  return options;
}

QString jsonText(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<Json> replyBodyAsObject(const HttpResponse& response, QString* error) {
  Json body;
  if (response.json) {
    body = *response.json;
  } else if (jsonTextNestingWithin(response.body)) {
    body = Json::parse(response.body.constData(), response.body.constData() + response.body.size(),
                       nullptr, /*allow_exceptions=*/false);
    if (body.is_discarded()) {
      if (error) *error = QStringLiteral("reply body is not JSON");
      return std::nullopt;
    }
  } else {
    if (error) *error = QStringLiteral("reply body is nested too deep");
    return std::nullopt;
  }
  if (!body.is_object()) {
    if (error) *error = QStringLiteral("reply body is not a JSON object");
    return std::nullopt;
  }
  return body;
}

bool isErrorReportAccepted(const HttpResult& result, std::optional<QString>* failure) {
  if (!result.ok()) {
    if (failure) *failure = result.failure().text();
    return false;
  }
  const HttpResponse& response = result.response();
  if (response.status != 200 || response.body.isEmpty()) return false;
  QString error;
  const std::optional<Json> body = replyBodyAsObject(response, &error);
  if (!body) {
    if (failure) *failure = error;
    return false;
  }
  const auto it = body->find("success");
  return it != body->end() && it->is_boolean() && it->get<bool>();
}

OperationResult activityReportOutcome(const HttpResult& result) {
  if (!result.ok())
    return {false, QStringLiteral("Gagal mengirim laporan: ") + result.failure().text()};
  const HttpResponse& response = result.response();
  if (response.status != 200 || response.body.isEmpty())
    return {false, QStringLiteral("Server merespon dengan status %1").arg(response.status)};
  QString error;
  const std::optional<Json> body = replyBodyAsObject(response, &error);
  if (!body) return {false, QStringLiteral("Gagal mengirim laporan: ") + error};
  const auto it = body->find("message");
  if (it == body->end() || it->is_null())
    return {true, QStringLiteral("Laporan berhasil terkirim ke server Orvanel.")};
  return {true, jsonText(*it)};
}

}  // namespace orv
