// The edge node's side of the broker, on libmosquitto, in the program's
// main thread: connects (the NDEATH, or in the plain form the state
// "hors ligne", as the will), births, publishes the buffer's blocks with
// QoS 1 while the broker acknowledges them, takes the commands, and when the
// connection is lost gives the unacknowledged blocks back to the buffer and
// connects again after a back-off (0.5 s, doubled up to 30 s).
//
// Each connection is a client of its own, with its own bdSeq (0, 1, 2 ...
// modulo 256), which its NBIRTH and its will carry; seq goes 0 (NBIRTH),
// 1 (DBIRTH), then on for every DBIRTH and DDATA, modulo 256. A block whose
// acknowledgement was lost is published again, with the next seq: a
// consumer may see a block twice (its number tells), never miss one the
// buffer still held.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "acquisition/stop_request.h"
#include "mqtt/block_buffer.h"
#include "mqtt/options.h"
#include "mqtt/payloads.h"

struct mosquitto;
struct mosquitto_message;

namespace vantrel::mqtt {

class Bridge {
public:
    // Drives an output; throws a PanelFailure when refused.
    using Drive = std::function<void(int output, std::uint16_t code)>;

    Bridge(const Options& options, std::optional<Credentials> credentials, BlockBuffer& buffer, Drive drive,
           std::FILE* log);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Until stop is requested.
    void run(const StopRequest& stop);
    // Once the sampling has stopped: what the buffer still holds is sent for
    // up to two seconds, then the NDEATH, and the disconnection.
    void finish();
    bool drove() const { return drove_; }

private:
    void connect();
    void teardown(const char* why);
    void births();
    void publishBlocks();
    void flushAndLeave();
    bool publish(const std::string& topic, const std::string& payload, bool retain = false, int* mid = nullptr);
    void onConnect(int rc);
    void onPublish(int mid);
    void onMessage(const mosquitto_message& message);
    void refuse(const std::string& why);
    std::uint64_t nextSeq();
    std::string brokerText() const;

    static void ConnectCallback(mosquitto*, void* self, int rc);
    static void PublishCallback(mosquitto*, void* self, int mid);
    static void MessageCallback(mosquitto*, void* self, const mosquitto_message* message);

    const Options& options_;
    std::optional<Credentials> credentials_;
    BlockBuffer& buffer_;
    Drive drive_;
    std::FILE* log_;
    Topics topics_;
    DeviceSetup setup_;

    mosquitto* client_ = nullptr;
    bool connected_ = false;
    std::string refusal_;  // the broker's, until the loop returns
    std::uint64_t bdSeq_ = 0;  // of the connection being made
    bool firstAttempt_ = true;
    std::uint64_t seq_ = 0;
    double backoffSeconds_ = 0.5;
    std::chrono::steady_clock::time_point nextAttempt_{};
    std::chrono::steady_clock::time_point attemptStart_{};
    std::map<int, SampleBlock> inflight_;  // by message id
    std::uint64_t lostSaid_ = 0;
    // Since the last DDATA.
    DataExtras pending_;
    std::optional<double> sa1_, sa2_;
    bool drove_ = false;
};

}  // namespace vantrel::mqtt
