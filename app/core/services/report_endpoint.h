// The exam server's problem report endpoint, shared by the error reports and the one-hour
// activity report. The two kinds judge the same reply differently.
#pragma once

#include <QString>
#include <optional>

#include "app/core/app_config.h"
#include "app/core/platform/http_client.h"
#include "app/core/services/operation_result.h"

namespace orv {

inline constexpr char kReportErrorPath[] = "/api/report-error";

// The HTTP client of a report sender: the exam server's base URL, JSON in both directions,
// "TalvexorExamBrowser/<version> (<sender>)" as user agent, one time-out for both phases.
HttpClient::Options reportClientOptions(const AppConfig& config, const QByteArray& sender,
                                        std::chrono::milliseconds timeout);

// The reply body as a JSON object, decoding it when it came as text. Nothing (and `error`
// set) when the body is not a JSON object.
std::optional<Json> replyBodyAsObject(const HttpResponse& response, QString* error);

// Error report: accepted only for a 200 whose body says "success": true. `failure` gets
// the text of a transport failure or an undecodable body (nothing for a plain refusal).
bool isErrorReportAccepted(const HttpResult& result, std::optional<QString>* failure);

// Activity report: any 200 with a body is a success, whatever the body says.
OperationResult activityReportOutcome(const HttpResult& result);

// The text form of a JSON value: a string as it is, anything else as compact JSON.
QString jsonText(const Json& value);

}  // namespace orv
