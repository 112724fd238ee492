/*
 * Serves one client on a worker thread and brings its end back to the socket's executor. When the
 * runner returns, the worker posts finished(), which joins it, closes the pump and only then
 * reports the end. close() just makes the runner return sooner.
 */
#include "server/connection.h"

namespace vantrel::server {

namespace {

// Takes the descriptor out of the asio socket, whose destructor then no longer closes it under the
// pump.
int Released(asio::ip::tcp::socket& socket) {
    std::error_code ignored;
    return socket.release(ignored);
}

}  // namespace

Connection::Connection(asio::ip::tcp::socket socket, std::string peer, scpi::CardOutputs& outputs,
                       scpi::Identity identity, ConnectionLimits limits,
                       std::function<void(Connection&, const std::string&)> ended)
    : executor_(socket.get_executor()),
      pump_(Released(socket)),
      peer_(std::move(peer)),
      limits_(limits),
      runner_(pump_, outputs, std::move(identity), limits),
      ended_(std::move(ended)) {}

Connection::~Connection() {
    if (worker_.joinable()) worker_.join();
}

void Connection::start() {
    worker_ = std::thread([this] {
        pump_.prepare(limits_.idleLimit);
        runner_.run();
        // The handler holds a reference, so the connection lives until finished() has run, even if
        // its other owners let go earlier.
        asio::post(executor_, [self = shared_from_this()] { self->finished(); });
    });
}

std::string Connection::state() const {
    if (runner_.busy()) return peer_ + " (occupée)";
    const auto silent =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - runner_.lastHeard());
    return peer_ + " (silencieuse depuis " + std::to_string(silent.count()) + " s)";
}

void Connection::close(const std::string& reason) {
    // Wakes the connection's thread wherever it waits on the socket; the
    // descriptor itself is closed once that thread has ended.
    if (runner_.stop(reason)) pump_.shutdown();
}

void Connection::finished() {
    if (worker_.joinable()) worker_.join();
    pump_.close();
    runner_.stop();
    ended_(*this, runner_.reason());
}

}  // namespace vantrel::server
