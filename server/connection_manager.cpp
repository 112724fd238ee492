/*
 * Holds shared references to the connections, and counts, lists or ends them. Closing one does not
 * take it out of the set: it stays listed, though no longer counted as staying, until remove() is
 * called.
 */
#include "server/connection_manager.h"

#include "server/admission.h"

namespace vantrel::server {

void ConnectionManager::start(std::shared_ptr<Connection> connection) {
    connections_.insert(connection);
    connection->start();
}

bool ConnectionManager::remove(Connection& connection) {
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        if (it->get() != &connection) continue;
        connections_.erase(it);
        return true;
    }
    return false;
}

// The loop runs over a copy of the set, so a removal meanwhile cannot invalidate its iterator.
void ConnectionManager::closeAll() {
    // Each ends its acquisition and its thread, then reports its end.
    for (const auto& connection : std::set(connections_)) connection->close();
}

std::size_t ConnectionManager::staying() const {
    std::size_t count = 0;
    for (const auto& connection : connections_) count += connection->closing() ? 0 : 1;
    return count;
}

bool ConnectionManager::yieldTo(const std::string& newcomer) {
    // One already closing is passed over, since staying() counts its place as free. Of connections
    // silent for 2 s, 5 s and 9 s the last yields; with only the first, none does.
    const auto [idle, silent] = SilentLongest(connections_, [](const std::shared_ptr<Connection>& connection) {
        return connection->closing() ? std::nullopt : connection->silentFor();
    });
    if (idle == connections_.end()) return false;
    (*idle)->close(YieldReason(silent, newcomer));
    return true;
}

std::string ConnectionManager::list() const {
    std::string list;
    for (const auto& connection : connections_) list += (list.empty() ? "" : ", ") + connection->state();
    return list.empty() ? std::string("aucune") : list;
}

std::vector<std::string> ConnectionManager::peers() const {
    std::vector<std::string> list;
    for (const auto& connection : connections_) list.push_back(connection->peer());
    return list;
}

}  // namespace vantrel::server
