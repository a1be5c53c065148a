// Downloaded installers live in the student-writable temporary folder until they are checked.
// Before the check they are copied into a folder that only administrators (root on Linux)
// can write, and that copy is the one verified and started, so nobody can swap the file
// between its check and its start.
#pragma once

#include <QString>
#include <functional>
#include <variant>

#ifndef _WIN32
#include <sys/types.h>
#endif

#include "app/core/platform/paths.h"

namespace orv {

struct StagedFile {
  QString path;  // the copy inside the trusted folder
};
struct StagingError {
  QString reason;
};

// The trusted folder: a sub-folder of the machine-wide folder.
QString trustedStagingDir(const AppPaths& paths);

// Copies `source` into the trusted folder under its own file name, replacing an earlier copy;
// refuses when the folder cannot be made trusted or the copy would follow a link.
std::variant<StagedFile, StagingError> stageTrustedCopy(const AppPaths& paths,
                                                        const QString& source);

#ifndef _WIN32
// The same rules with the owner that counts as trusted given. The product trusts root only; a
// test that does not run as root trusts its own user, so that the folder rules (mode, links,
// the copy) are checked without root.
std::variant<StagedFile, StagingError> stageTrustedCopy(const AppPaths& paths,
                                                        const QString& source, uid_t trustedOwner);
#endif

// How a service stages a download; stageTrustedCopy unless a test says otherwise.
using TrustedStager =
    std::function<std::variant<StagedFile, StagingError>(const AppPaths&, const QString&)>;

}  // namespace orv
