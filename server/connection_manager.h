// The raw socket's connections, held by one owner on the network thread, as
// Asio's server examples hold theirs: started, ended, closed all at once.
#pragma once

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "server/connection.h"

namespace vantrel::server {

class ConnectionManager {
public:
    void start(std::shared_ptr<Connection> connection);
    // The connection has reported its end: it goes. False when it was not
    // held.
    bool remove(Connection& connection);
    void closeAll();
    bool empty() const { return connections_.empty(); }
    // The connections that stay (not closing).
    std::size_t staying() const;
    // The connection silent longest with nothing running, when silent
    // enough, closed so that newcomer takes its place; false when none may
    // go.
    bool yieldTo(const std::string& newcomer);
    // "127.0.0.1:40000 (silencieuse depuis 12 s), ..." or "aucune".
    std::string list() const;
    // Their addresses ("127.0.0.1:40000").
    std::vector<std::string> peers() const;

private:
    std::set<std::shared_ptr<Connection>> connections_;
};

}  // namespace vantrel::server
