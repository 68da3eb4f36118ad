#pragma once

#include <QString>

namespace quillchart::testing {

struct TestLogin {
    QString login;
    QString password;
};

// The throwaway server that the test run started (scripts/test-db.sh), read from
// the file named by QUILLCHART_TEST_ENV.
struct TestEnvironment {
    QString dsn;
    int port = 0;
    QString data_dir;
    QString socket_dir;
    TestLogin sysadmin;
    TestLogin medical;  // a doctor
    TestLogin medical2; // a second doctor
    TestLogin office;
};

// Throws std::runtime_error when the run has no test server.
const TestEnvironment& test_environment();

} // namespace quillchart::testing
