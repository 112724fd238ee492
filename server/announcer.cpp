/*
 * Publishes the server's services through Avahi's client library and publishes them again when the
 * daemon returns. The constructor connects a client, then starts the thread that runs its
 * callbacks. OnClient() follows the daemon: once it runs, publish() fills one entry group with the
 * services and commits it, and OnGroup() hears whether the name held. A name already taken leads
 * to the next name and another attempt. They all share State, whose name outlasts a lost daemon.
 */
#include "server/announcer.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

namespace vantrel::server {

namespace {

constexpr std::uint16_t portmapperPort = 111;

}  // namespace

std::vector<std::string> LxiTxtRecords(const std::string& manufacturer, const std::string& model,
                                       const std::string& serialNumber, const std::string& firmware) {
    return {"txtvers=1", "Manufacturer=" + manufacturer, "Model=" + model, "SerialNumber=" + serialNumber,
            "FirmwareVersion=" + firmware};
}

struct Announcer::State {
    Announcement announcement;
    Log log;
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    // Belongs to the client and is freed with it, so it is cleared when the client is replaced.
    AvahiEntryGroup* group = nullptr;
    std::string name;  // empty until the daemon gives the host name
    bool absenceSaid = false;

    // Every callback below runs on Avahi's thread, or under its lock.
    static void OnClient(AvahiClient* client, AvahiClientState state, void* data);
    static void OnGroup(AvahiEntryGroup* group, AvahiEntryGroupState state, void* data);
    // The client is passed in because OnClient() can be called from within avahi_client_new(),
    // before the field of that name is set.
    void publish(AvahiClient* client);
    void takeAlternativeName();
    void connect();
};

void Announcer::State::connect() {
    int error = 0;
    // NO_FAIL: without a daemon, the client waits for one (CONNECTING).
    client = avahi_client_new(avahi_threaded_poll_get(poll), AVAHI_CLIENT_NO_FAIL, &State::OnClient, this, &error);
    // Without a system bus, no waiting either.
    if (!client)
        log(std::string("pas d'annonce mDNS : avahi-daemon ne répond pas (") + avahi_strerror(error) +
            ") ; le serveur continue");
}

void Announcer::State::OnClient(AvahiClient* client, AvahiClientState state, void* data) {
    State& self = *static_cast<State*>(data);
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        self.absenceSaid = false;
        self.publish(client);
        break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        // The host's own name is being settled: announced again afterwards.
        if (self.group) avahi_entry_group_reset(self.group);
        break;
    case AVAHI_CLIENT_CONNECTING:
        if (!self.absenceSaid) self.log("annonce mDNS en attente : avahi-daemon ne répond pas (le serveur continue)");
        self.absenceSaid = true;
        break;
    case AVAHI_CLIENT_FAILURE:
        if (avahi_client_errno(client) == AVAHI_ERR_DISCONNECTED) {
            // The daemon went away: a new client waits for its return.
            self.log("annonce mDNS en attente : avahi-daemon s'est arrêté (le serveur continue)");
            // Set before connect(), whose new client can report CONNECTING at once and would log
            // the wait a second time.
            self.absenceSaid = true;
            // Freeing the client frees its groups too; with the pointer cleared, publish() makes a
            // new group for the next client.
            self.group = nullptr;
            avahi_client_free(client);
            self.client = nullptr;
            self.connect();
        } else {
            self.log(std::string("annonce mDNS arrêtée : ") + avahi_strerror(avahi_client_errno(client)));
        }
        break;
    }
}

void Announcer::State::takeAlternativeName() {
    // The next name is derived from the current one, so repeated collisions count on: after "#2"
    // comes "#3". The string is allocated by Avahi and goes back through avahi_free().
    char* other = avahi_alternative_service_name(name.c_str());
    log("annonce mDNS : « " + name + " » est déjà pris sur le réseau, « " + other + " » à sa place");
    name = other;
    avahi_free(other);
}

void Announcer::State::OnGroup(AvahiEntryGroup* group, AvahiEntryGroupState state, void* data) {
    State& self = *static_cast<State*>(data);
    switch (state) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
        self.log("annoncé par mDNS sous « " + self.name + " »");
        break;
    case AVAHI_ENTRY_GROUP_COLLISION:
        self.takeAlternativeName();
        // Without the reset the group would not be empty, and publish() would return before adding
        // the new name.
        avahi_entry_group_reset(group);
        self.publish(avahi_entry_group_get_client(group));
        break;
    case AVAHI_ENTRY_GROUP_FAILURE:
        self.log(std::string("annonce mDNS impossible : ") +
                 avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(group))));
        break;
    default:
        break;
    }
}

void Announcer::State::publish(AvahiClient* client) {
    // Built only while the name is empty: one taken after a collision is kept for later
    // publications, even after a reconnection.
    if (name.empty()) name = std::string("Carte Vantrel sur ") + avahi_client_get_host_name(client);
    if (!group) group = avahi_entry_group_new(client, &State::OnGroup, this);
    if (!group) {
        log(std::string("annonce mDNS impossible : ") + avahi_strerror(avahi_client_errno(client)));
        return;
    }
    // A group that still holds services has been filled already; only a new or reset one goes on,
    // so a repeated running state adds nothing twice.
    if (!avahi_entry_group_is_empty(group)) return;
    AvahiStringList* txt = nullptr;
    // avahi_string_list_add() puts each string at the head, so going backwards keeps the order of
    // txt: for A, B, C it adds C, B, A.
    for (auto it = announcement.txt.rbegin(); it != announcement.txt.rend(); ++it)
        txt = avahi_string_list_add(txt, it->c_str());
    struct Service {
        const char* type;
        std::uint16_t port;
    };
    std::vector<Service> services;
    if (announcement.httpPort) services.push_back({"_lxi._tcp", announcement.httpPort});
    if (announcement.vxi11) services.push_back({"_vxi-11._tcp", portmapperPort});
    if (announcement.scpiPort) services.push_back({"_scpi-raw._tcp", announcement.scpiPort});
    for (;;) {
        int error = AVAHI_OK;
        for (const Service& service : services) {
            error = avahi_entry_group_add_service_strlst(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                         AvahiPublishFlags{}, name.c_str(), service.type, nullptr,
                                                         nullptr, service.port, txt);
            if (error < 0) break;
        }
        if (error == AVAHI_ERR_COLLISION) {
            // Taken by a local service: the next name.
            takeAlternativeName();
            // Services added before the collision carry the old name. The reset drops them, and
            // the whole list goes in again under the new one: if the second of three collides, the
            // first is added again too.
            avahi_entry_group_reset(group);
            continue;
        }
        // Nothing is announced before the commit; an error other than a collision skips it and is
        // logged.
        if (error >= 0) error = avahi_entry_group_commit(group);
        if (error < 0) log(std::string("annonce mDNS impossible : ") + avahi_strerror(error));
        break;
    }
    avahi_string_list_free(txt);
}

Announcer::Announcer(Announcement announcement, Log log) : state_(std::make_unique<State>()) {
    state_->announcement = std::move(announcement);
    state_->log = std::move(log);
    state_->poll = avahi_threaded_poll_new();
    if (!state_->poll) {
        state_->log("annonce mDNS impossible : pas de boucle Avahi");
        return;
    }
    // The client's callbacks before the thread runs are under no lock yet.
    state_->connect();
    if (avahi_threaded_poll_start(state_->poll) < 0) state_->log("annonce mDNS impossible : pas de fil Avahi");
}

Announcer::~Announcer() {
    if (!state_->poll) return;
    // The thread stops first so that no callback runs during the frees; the client goes before the
    // poll it is attached to.
    avahi_threaded_poll_stop(state_->poll);
    // Freeing the client withdraws the services.
    if (state_->client) avahi_client_free(state_->client);
    avahi_threaded_poll_free(state_->poll);
}

}  // namespace vantrel::server
