#pragma once

// Gateway connections for the database benchmarks, as the run's test logins.

#include "common/gateway_unit.h"
#include "testing/test_environment.h"

#include <memory>

namespace quillchart::testing {

// An open connection of the login, without the work a logon adds after connecting.
inline std::unique_ptr<gateway_connection> connect_as(const TestLogin& login) {
    auto connection = std::make_unique<gateway_connection>();
    connection->alias = test_environment().dsn;
    connection->set_login(login.login, login.password);
    connection->open();
    return connection;
}

} // namespace quillchart::testing
