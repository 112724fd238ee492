/*
 * Tries to bind one httplib server per listening address, gives them all the same routes and
 * answers from the state held in WebServer. start() does all the binding first, records the port,
 * and only then starts one listening thread per server; stop() ends the listening and joins those
 * threads. A request passes the address filter, then reaches its handler, which calls on the page,
 * the readings or the control. The handlers capture this, so the object must stay in place while
 * its threads run.
 */
#include "server/web_server.h"

#include <httplib.h>

#include "server/web_page.h"

namespace vantrel::server {

namespace {

// The address the client reached, without an IPv4-mapped prefix.
std::string ReachedAddress(const httplib::Request& request) {
    std::string address = request.local_addr;
    // The prefix is seven characters long. The dot is required so that only the dotted IPv4 form
    // is cut; an address written wholly in hexadecimal groups is left as it is.
    if (address.starts_with("::ffff:") && address.find('.') != std::string::npos) address = address.substr(7);
    return address;
}

bool Allowed(const PeerFilter& allow, const std::string& remote) {
    // The filter is given the plain IPv4 form, so a rule need not foresee that a dual-stack socket
    // reports the same client with a prefix.
    std::string address = remote;
    if (address.starts_with("::ffff:") && address.find('.') != std::string::npos) address = address.substr(7);
    return allow.allows(address);
}

}  // namespace

// options is kept by reference and read again on each request: it must outlive the server.
WebServer::WebServer(const Options& options, DeviceFacts facts, std::unique_ptr<WebReadings> readings,
                     std::unique_ptr<WebControl> control, Log log)
    : options_(options), facts_(std::move(facts)), readings_(std::move(readings)), control_(std::move(control)),
      log_(std::move(log)) {}

WebServer::~WebServer() { stop(); }

void WebServer::route(httplib::Server& server) {
    server.set_payload_max_length(webBodyLimit);
    server.set_read_timeout(5, 0);
    server.set_write_timeout(5, 0);
    // One request per connection: see web_server.h.
    server.set_keep_alive_max_count(1);
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        // Unhandled lets the routing go on to the handlers below; Handled, further down, ends the
        // request with the 403.
        if (Allowed(options_.allow, request.remote_addr)) return httplib::Server::HandlerResponse::Unhandled;
        log_("HTTP : " + request.remote_addr + " refusé : adresse hors de --allow");
        response.status = 403;
        response.set_header("Connection", "close");
        response.set_content("Accès refusé\n", "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    });
    server.set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
        // Nothing of the page comes from elsewhere, nor is it framed.
        response.set_header("Content-Security-Policy",
                            "default-src 'self'; style-src 'self' 'unsafe-inline'; frame-ancestors 'none'");
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_header("Cache-Control", "no-store");
    });
    server.Get("/", [this](const httplib::Request& request, httplib::Response& response) {
        response.set_content(WelcomePage(facts_, ReachedAddress(request), control_ ? control_->token() : ""),
                             "text/html; charset=utf-8");
    });
    server.Get("/vantrel.js", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(pageScript, "text/javascript; charset=utf-8");
    });
    // readings_ is used without a test, so it must not be null; control_ may be.
    server.Get("/mesures", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(readings_->json(), "application/json");
    });
    server.Post("/commande", [this](const httplib::Request& request, httplib::Response& response) {
        // This answer stands when there is no control_; otherwise handle() replaces it.
        ControlAnswer answer{404, "commande des sorties non servie (--web-control)"};
        if (control_) {
            answer = control_->handle({request.remote_addr, request.get_header_value("Authorization"),
                                       request.get_header_value("Origin"), request.get_header_value("Host"),
                                       request.get_header_value("X-Jeton"), request.get_param_value("sortie"),
                                       request.get_param_value("volts")});
            log_("HTTP : commande de " + request.remote_addr + " : " + answer.text);
        }
        response.status = answer.status;
        // HTTP requires this header with a 401; it is what makes a browser ask for the name and
        // password.
        if (answer.status == 401) response.set_header("WWW-Authenticate", "Basic realm=\"vantrel-scpi\"");
        response.set_content(answer.text + "\n", "text/plain; charset=utf-8");
    });
    server.Get("/lxi/identification", [this](const httplib::Request& request, httplib::Response& response) {
        response.set_content(IdentificationDocument(facts_, ReachedAddress(request)), "text/xml; charset=utf-8");
    });
}

// httpPort must hold a value here: it is dereferenced unchecked.
bool WebServer::start() {
    std::uint16_t port = *options_.httpPort;
    for (const ListenAddress& address : options_.listen) {
        auto server = std::make_unique<httplib::Server>();
        route(*server);
        // With 0, the port the system gives the first: the others take it too.
        const int bound = port == 0 ? server->bind_to_any_port(address.address)
                                    : (server->bind_to_port(address.address, port) ? port : -1);
        // Both binding calls give -1 on failure. An address named by the user then fails the whole
        // start; otherwise it is passed over, and with port 0 the next address asks the system for
        // one.
        if (bound <= 0) {
            log_("HTTP : écoute impossible sur " + AddressText({address.address, port}));
            if (options_.listenNamed) return false;
            continue;
        }
        port = static_cast<std::uint16_t>(bound);
        log_("HTTP sur " + AddressText({address.address, port}));
        servers_.push_back(std::move(server));
    }
    if (servers_.empty()) return false;
    // Written before any thread exists, since the handlers read facts_ without a lock.
    facts_.httpPort = port;
    for (auto& server : servers_) threads_.emplace_back([s = server.get()] { s->listen_after_bind(); });
    return true;
}

// The servers are stopped first, or join() would wait for a listen that does not return. Clearing
// threads_ lets the destructor call this again after an explicit stop.
void WebServer::stop() {
    for (auto& server : servers_) server->stop();
    for (auto& thread : threads_) thread.join();
    threads_.clear();
}

}  // namespace vantrel::server
