/*
 * Carries sample blocks from the buffer to an MQTT broker, and the broker's commands to the
 * outputs. run() does this in one thread: it connects, lets mosquitto_loop call the callbacks,
 * then publishes while the window has room. A block moves from buffer_ to inflight_ when sent,
 * leaves on its acknowledgement, and returns to buffer_ if teardown() ends the connection first.
 * The callbacks share these members with run() without a lock because they run inside
 * mosquitto_loop. finish() comes after run() and says goodbye to the broker.
 */
#include "mqtt/bridge.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "card/failures.h"
#include "card/ranges.h"
#include "mqtt/commands.h"

namespace vantrel::mqtt {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int keepAliveSeconds = 10;
// Blocks sent and not yet acknowledged, at most.
constexpr std::size_t window = 16;
constexpr double longestBackoffSeconds = 30.0;
// Longest wait from a connection's start to the broker's answer.
constexpr std::chrono::seconds connectTimeout{10};

// Wall-clock time for the stamps inside messages. Delays use Clock, which does not jump when the
// system time is changed.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The codes are those of MQTT 3.1.1, the protocol version that connect() selects.
std::string ConnackText(int rc) {
    switch (rc) {
    case 1: return "version du protocole refusée";
    case 2: return "identifiant du client refusé";
    case 3: return "service indisponible";
    case 4: return "nom d'utilisateur ou mot de passe refusé";
    case 5: return "non autorisé (nom d'utilisateur, mot de passe ou certificat refusé)";
    default: return "refus " + std::to_string(rc);
    }
}

}  // namespace

Bridge::Bridge(const Options& options, std::optional<Credentials> credentials, BlockBuffer& buffer, Drive drive,
               std::FILE* log)
    : options_(options), credentials_(std::move(credentials)), buffer_(buffer), drive_(std::move(drive)),
      log_(log), topics_{options.group, options.node}, setup_{options.inputs, rangeFullScales[options.range]} {}

Bridge::~Bridge() {
    if (client_) mosquitto_destroy(client_);
}

std::string Bridge::brokerText() const {
    // Only an IPv6 address holds a colon, and it needs brackets to stand apart from the port: ::1
    // with port 1883 gives [::1]:1883.
    const bool v6 = options_.broker.host.find(':') != std::string::npos;
    return std::string(options_.broker.tls ? "mqtts://" : "mqtt://") +
           (v6 ? "[" + options_.broker.host + "]" : options_.broker.host) + ":" +
           std::to_string(options_.broker.port);
}

std::uint64_t Bridge::nextSeq() {
    // Gives the number before advancing it; 255 is followed by 0.
    const std::uint64_t seq = seq_;
    seq_ = (seq_ + 1) % 256;
    return seq;
}

// self is the pointer that connect() gives to mosquitto_new, so the bridge must not move while
// client_ exists.
void Bridge::ConnectCallback(mosquitto*, void* self, int rc) { static_cast<Bridge*>(self)->onConnect(rc); }
void Bridge::PublishCallback(mosquitto*, void* self, int mid) { static_cast<Bridge*>(self)->onPublish(mid); }
void Bridge::MessageCallback(mosquitto*, void* self, const mosquitto_message* message) {
    static_cast<Bridge*>(self)->onMessage(*message);
}

// Sends at QoS 1, so the broker acknowledges the message and onPublish() receives the same mid.
// True means that the library accepted the message, not that the broker has it.
bool Bridge::publish(const std::string& topic, const std::string& payload, bool retain, int* mid) {
    return mosquitto_publish(client_, mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1,
                             retain) == MOSQ_ERR_SUCCESS;
}

void Bridge::connect() {
    // One number serves a whole connection: its will, its births and its death all carry the same
    // bdSeq_, which ties a death to its birth.
    if (!firstAttempt_) bdSeq_ = (bdSeq_ + 1) % 256;
    firstAttempt_ = false;
    const std::string id = "vantrel-mqtt-" + options_.group + "-" + options_.node;
    // The true asks for a clean session: the broker keeps no subscription from before, so
    // onConnect() subscribes each time.
    client_ = mosquitto_new(id.c_str(), true, this);
    if (!client_) throw std::runtime_error("client MQTT impossible à créer");
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(client_, ConnectCallback);
    mosquitto_publish_callback_set(client_, PublishCallback);
    mosquitto_message_callback_set(client_, MessageCallback);
    if (credentials_)
        mosquitto_username_pw_set(client_, credentials_->user.c_str(), credentials_->password.c_str());
    if (options_.broker.tls) {
        const char* cafile = options_.cafile.empty() ? nullptr : options_.cafile.c_str();
        // Without a --cafile the system's certificate directory is used; the library needs one or
        // the other.
        const int rc = mosquitto_tls_set(client_, cafile, cafile ? nullptr : "/etc/ssl/certs",
                                         options_.cert.empty() ? nullptr : options_.cert.c_str(),
                                         options_.key.empty() ? nullptr : options_.key.c_str(), nullptr);
        // A bad TLS setting is not retried: the exception leaves run(), and the destructor frees
        // client_.
        if (rc != MOSQ_ERR_SUCCESS)
            throw std::runtime_error(std::string("TLS : ") + mosquitto_strerror(rc) +
                                     " (--cafile, --cert, --key)");
    }
    const std::string will = options_.payload == PayloadForm::sparkplug ? NodeDeath(bdSeq_, NowMs()) : "hors ligne";
    const std::string willTopic =
        options_.payload == PayloadForm::sparkplug ? topics_.node_("NDEATH") : topics_.jsonState();
    // The will travels in the connection request, so it must be set before connecting. It is
    // retained in JSON form only, where it replaces the retained "en ligne".
    mosquitto_will_set(client_, willTopic.c_str(), static_cast<int>(will.size()), will.data(), 1,
                       options_.payload == PayloadForm::json);
    // Without waiting: a broker that does not answer at all (its packets
    // dropped) costs the time-out below, not the system's minutes, so a
    // stop asked meanwhile is served.
    attemptStart_ = Clock::now();
    const int rc =
        mosquitto_connect_async(client_, options_.broker.host.c_str(), options_.broker.port, keepAliveSeconds);
    // errno means something only for MOSQ_ERR_ERRNO; the other codes have their own text.
    if (rc != MOSQ_ERR_SUCCESS) teardown(rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc));
}

// Ends the connection and plans the next attempt. It destroys the client, so it must not be called
// from a callback, which still runs inside that client.
void Bridge::teardown(const char* why) {
    std::vector<SampleBlock> unacknowledged;
    for (auto& [mid, block] : inflight_) unacknowledged.push_back(std::move(block));
    inflight_.clear();
    // Message ids wrap round, so they do not give the age of a block. Sorting by number gives the
    // oldest first, as giveBack() expects.
    std::sort(unacknowledged.begin(), unacknowledged.end(),
              [](const SampleBlock& a, const SampleBlock& b) { return a.number < b.number; });
    buffer_.giveBack(std::move(unacknowledged));
    if (client_) mosquitto_destroy(client_);
    // A null client_ is what makes run() wait and connect again.
    client_ = nullptr;
    if (!refusal_.empty())
        std::fprintf(log_, "%s : %s refuse la connexion : %s ; nouvel essai dans %g s\n", programName,
                     brokerText().c_str(), why, backoffSeconds_);
    else
        std::fprintf(log_, "%s : %s %s (%s) : nouvel essai dans %g s\n", programName,
                     connected_ ? "connexion perdue avec" : "courtier injoignable,", brokerText().c_str(), why,
                     backoffSeconds_);
    connected_ = false;
    nextAttempt_ = Clock::now() + std::chrono::milliseconds{static_cast<long long>(backoffSeconds_ * 1000)};
    // Once a connection has set the wait to 0.5 s, failures in a row wait 0.5, 1, 2, 4, 8, 16,
    // then 30 s each time.
    backoffSeconds_ = std::min(backoffSeconds_ * 2, longestBackoffSeconds);
}

void Bridge::births() {
    if (options_.payload == PayloadForm::json) {
        // Retained, so that a later subscriber learns the state at once.
        publish(topics_.jsonState(), "en ligne", true);
        return;
    }
    // Births restart the sequence: NBIRTH takes 0, DBIRTH 1, and the next DDATA 2. A Rebirth does
    // the same in the middle of a connection.
    seq_ = 0;
    const std::int64_t now = NowMs();
    publish(topics_.node_("NBIRTH"), NodeBirth(bdSeq_, nextSeq(), now));
    publish(topics_.device("DBIRTH"), DeviceBirth(setup_, sa1_, sa2_, buffer_.lost(), nextSeq(), now));
}

void Bridge::onConnect(int rc) {
    if (rc != 0) {
        // The client is torn down once its loop has returned.
        refusal_ = ConnackText(rc);
        return;
    }
    connected_ = true;
    // Reset only when the broker accepts, so one that answers and refuses still lengthens the
    // waits.
    backoffSeconds_ = 0.5;
    std::fprintf(log_, "%s : connecté à %s, nœud spBv1.0/%s/%s (bdSeq %llu)\n", programName, brokerText().c_str(),
                 options_.group.c_str(), options_.node.c_str(), static_cast<unsigned long long>(bdSeq_));
    if (options_.payload == PayloadForm::sparkplug) {
        mosquitto_subscribe(client_, nullptr, topics_.node_("NCMD").c_str(), 1);
        mosquitto_subscribe(client_, nullptr, topics_.device("DCMD").c_str(), 1);
    }
    births();
}

// The births are not in inflight_, so their acknowledgements erase nothing.
void Bridge::onPublish(int mid) { inflight_.erase(mid); }

// The reason leaves with the next block published; a second refusal before that replaces it.
void Bridge::refuse(const std::string& why) {
    std::fprintf(log_, "%s : commande refusée : %s\n", programName, why.c_str());
    pending_.error = why;
}

void Bridge::onMessage(const mosquitto_message& message) {
    // The payload has a length and no promised terminator. The library frees the message after the
    // callback, so this view must not be kept.
    const std::string_view payload(static_cast<const char*>(message.payload),
                                   static_cast<std::size_t>(message.payloadlen));
    const std::string topic = message.topic;
    if (topic == topics_.node_("NCMD")) {
        const NodeCommand command = ReadNodeCommand(payload);
        if (!command.refusal.empty()) refuse(command.refusal);
        else if (command.rebirth) {
            std::fprintf(log_, "%s : Rebirth demandé\n", programName);
            births();
        }
        return;
    }
    if (topic != topics_.device("DCMD")) return;
    const DeviceCommand command = ReadDeviceCommand(payload);
    // A refused command drives nothing, whatever writes it holds.
    if (!command.refusal.empty()) {
        refuse(command.refusal);
        return;
    }
    // Each write stands alone: if SA1 fails and SA2 is set to 2 V, sa1_ keeps its value, sa2_
    // becomes 2, and the next block reports both the error and the new SA2.
    for (const OutputWrite& write : command.writes) {
        try {
            drive_(write.output, write.code);
        } catch (const PanelFailure& failure) {
            refuse("SA" + std::to_string(write.output) + " : " + failure.what());
            continue;
        }
        drove_ = true;
        std::fprintf(log_, "%s : SA%d à %g V (DCMD)\n", programName, write.output, write.volts);
        (write.output == 1 ? sa1_ : sa2_) = write.volts;
        (write.output == 1 ? pending_.sa1 : pending_.sa2) = write.volts;
    }
}

void Bridge::publishBlocks() {
    // Stops at 16 unacknowledged blocks, so a slow broker leaves the rest in the buffer, where the
    // bound applies.
    while (connected_ && inflight_.size() < window) {
        std::optional<SampleBlock> block = buffer_.pop();
        if (!block) return;
        pending_.lost = buffer_.lost();
        // Said only when the count has grown: a loss of 500 is logged once, not again with each
        // block.
        if (pending_.lost > lostSaid_) {
            std::fprintf(log_, "%s : %llu échantillons perdus depuis le début (tampon plein)\n", programName,
                         static_cast<unsigned long long>(pending_.lost));
            lostSaid_ = pending_.lost;
        }
        const bool sparkplug = options_.payload == PayloadForm::sparkplug;
        // seq_ is read here but advanced only after a successful publish, so a failed one leaves
        // no gap in the sequence.
        const std::string payload =
            sparkplug ? DeviceData(*block, pending_, seq_, NowMs()) : JsonBlock(*block, pending_);
        int mid = 0;
        if (!publish(sparkplug ? topics_.device("DDATA") : topics_.jsonData(), payload, false, &mid)) {
            // The block goes back to the front and pending_ is kept, so the next try sends the
            // same content in the same order.
            buffer_.giveBack({std::move(*block)});
            return;
        }
        if (sparkplug) nextSeq();
        // The acknowledgement cannot come before this entry exists, since callbacks run only
        // inside mosquitto_loop.
        inflight_.emplace(mid, std::move(*block));
        pending_ = DataExtras{};
    }
}

void Bridge::run(const StopRequest& stop) {
    while (!stop.requested()) {
        if (!client_) {
            if (Clock::now() < nextAttempt_) {
                // Short naps instead of one long sleep, so a stop is noticed within about 10 ms
                // even during a 30 s wait.
                std::this_thread::sleep_for(std::chrono::milliseconds{10});
                continue;
            }
            connect();
            continue;
        }
        // A lost connection shows here, as the loop's failure.
        const int rc = mosquitto_loop(client_, 10, 1);
        // Looked at before rc: a refusal may make the loop fail as well, and its own text tells
        // more than the loop's error.
        if (!refusal_.empty()) {
            const std::string why = refusal_;
            teardown(why.c_str());
            // Cleared after teardown(), which chooses its message by it.
            refusal_.clear();
            continue;
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            teardown(rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc));
            continue;
        }
        // Covers a broker that never answers the connection request; once connected_, the
        // keep-alive takes over.
        if (!connected_ && Clock::now() - attemptStart_ > connectTimeout) {
            teardown("pas de réponse");
            continue;
        }
        publishBlocks();
    }
}

void Bridge::finish() {
    // Two seconds to empty the buffer and the window; the wait for the death's acknowledgement may
    // last until one second after that.
    const Clock::time_point end = Clock::now() + std::chrono::seconds{2};
    while (client_ && connected_ && (buffer_.blocks() > 0 || !inflight_.empty()) && Clock::now() < end) {
        if (mosquitto_loop(client_, 10, 1) != MOSQ_ERR_SUCCESS) break;
        publishBlocks();
    }
    if (client_ && connected_) {
        // A death said by the node itself: the will is only for a lost one.
        int mid = 0;
        if (options_.payload == PayloadForm::sparkplug)
            publish(topics_.node_("NDEATH"), NodeDeath(bdSeq_, NowMs()), false, &mid);
        else
            publish(topics_.jsonState(), "hors ligne", true, &mid);
        // An empty block stands for the death message: onPublish() erases it on acknowledgement,
        // which ends the loop below.
        inflight_.emplace(mid, SampleBlock{});
        while (inflight_.count(mid) && Clock::now() < end + std::chrono::seconds{1})
            if (mosquitto_loop(client_, 10, 1) != MOSQ_ERR_SUCCESS) break;
        inflight_.clear();
        // A proper disconnect makes the broker discard the will, so the death is not announced
        // twice. The last loop gives the packet a chance to leave.
        mosquitto_disconnect(client_);
        mosquitto_loop(client_, 10, 1);
    }
    // Counts what is still in the buffer, including blocks that a teardown gave back.
    const std::size_t left = buffer_.samples();
    if (left > 0)
        std::fprintf(log_, "%s : %zu échantillons non publiés à l'arrêt (courtier absent)\n", programName, left);
}

}  // namespace vantrel::mqtt
