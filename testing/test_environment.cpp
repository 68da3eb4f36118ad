/*
 * Reads the test server description once, on the first call, from the INI file that
 * QUILLCHART_TEST_ENV names, and returns the same TestEnvironment from then on; a missing variable
 * or an unreadable file throws std::runtime_error.
 */
#include "testing/test_environment.h"

#include <QSettings>

#include <stdexcept>

namespace quillchart::testing {

const TestEnvironment& test_environment() {
    // The function-local static is built on first use; when the lambda throws, the static stays
    // unbuilt and the next call tries the file again.
    static const TestEnvironment environment = [] {
        const QString path = qEnvironmentVariable("QUILLCHART_TEST_ENV");
        if (path.isEmpty())
            throw std::runtime_error("QUILLCHART_TEST_ENV is not set: run this test through ctest");
        QSettings file(path, QSettings::IniFormat);
        if (file.status() != QSettings::NoError || !file.contains(QStringLiteral("database/dsn")))
            throw std::runtime_error("cannot read the test server description");
        TestEnvironment result;
        result.dsn = file.value(QStringLiteral("database/dsn")).toString();
        result.port = file.value(QStringLiteral("database/port")).toInt();
        result.data_dir = file.value(QStringLiteral("database/data_dir")).toString();
        result.socket_dir = file.value(QStringLiteral("database/socket_dir")).toString();
        // Each login group, such as "office", holds the keys login and password; a key that is
        // absent reads as an empty string.
        const auto login = [&file](const char* group) {
            const QString name = QString::fromLatin1(group);
            return TestLogin{file.value(name + QStringLiteral("/login")).toString(),
                             file.value(name + QStringLiteral("/password")).toString()};
        };
        result.sysadmin = login("sysadmin");
        result.medical = login("medical");
        result.medical2 = login("medical2");
        result.office = login("office");
        return result;
    }();
    return environment;
}

} // namespace quillchart::testing
