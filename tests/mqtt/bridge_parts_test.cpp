// The bridge's parts that need no broker: the bounded buffer, the commands
// as the bridge reads them, the broker's address.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mqtt/block_buffer.h"
#include "mqtt/commands.h"
#include "mqtt/options.h"
#include "mqtt/payloads.h"
#include "mqtt/sparkplug_b.pb.h"

namespace vantrel::mqtt {
namespace {

// The samples are value-initialised: these tests look only at a block's number and at how many
// samples it holds.
SampleBlock Block(std::uint64_t number, std::size_t samples) {
    return SampleBlock{number, std::vector<TimedSample>(samples)};
}

TEST(BlockBuffer, DropsTheOldestBeyondItsBoundAndCountsThem) {
    BlockBuffer buffer(10);
    // The bound counts samples, but whole blocks are dropped. The third push makes 12 samples,
    // over 10, so block 0 goes and 8 remain; the pushes of blocks 3 and 4 each drop one more,
    // which gives 3 × 4 = 12 lost.
    for (std::uint64_t n = 0; n < 5; ++n) buffer.push(Block(n, 4));
    EXPECT_EQ(buffer.lost(), 12u);  // blocks 0, 1, 2
    EXPECT_EQ(buffer.samples(), 8u);
    EXPECT_EQ(buffer.pop()->number, 3u);
}

TEST(BlockBuffer, BlocksGivenBackComeFirstInTheirOrder) {
    BlockBuffer buffer(100);
    buffer.push(Block(5, 1));
    std::optional<SampleBlock> five = buffer.pop();
    buffer.push(Block(6, 1));
    // Block 6 arrived while 5 was out. The blocks given back must still come out before it, or the
    // order of the numbers would break: 3, 4, 5, then 6.
    buffer.giveBack({Block(3, 1), Block(4, 1), std::move(*five)});
    for (std::uint64_t n = 3; n <= 6; ++n) EXPECT_EQ(buffer.pop()->number, n);
    // An empty buffer answers with an empty optional.
    EXPECT_FALSE(buffer.pop());
}

TEST(BlockBuffer, KeepsTheNewestBlockEvenAloneBeyondTheBound) {
    BlockBuffer buffer(2);
    // Five samples exceed the bound of 2, but there is no older block to drop, so the block stays
    // whole and nothing counts as lost.
    buffer.push(Block(0, 5));
    EXPECT_EQ(buffer.lost(), 0u);
    EXPECT_EQ(buffer.pop()->samples.size(), 5u);
}

// Builds the serialized bytes of a payload with a single metric. asFloat chooses the 32-bit field
// instead of the double one, so that a test can check that both are read.
std::string Command(const std::string& name, double volts, bool asFloat = false) {
    sparkplug::Payload payload;
    sparkplug::Payload::Metric* metric = payload.add_metrics();
    metric->set_name(name);
    if (asFloat) metric->set_float_value(static_cast<float>(volts));
    else metric->set_double_value(volts);
    return payload.SerializeAsString();
}

TEST(DeviceCommand, ReadsTheOutputsVoltsWithinTheirScale) {
    struct Case {
        std::string name;
        double volts;
        bool asFloat;
        int output;           // 0: refused
        std::uint16_t code;
        const char* refusal;  // part of it
    };
    // The codes fit steps of 20 V / 4096 from -10 V: 2.5 V gives 12.5 / 20 × 4096 = 2560, or
    // 0xA00. 9.995 V gives 4094.98, rounded to 0xFFF. 9.996 V would round to the same code and is
    // refused all the same, so the limit applies to the volts and not to the code. NaN compares
    // false with both ends of the range, yet it must be refused too. Names are case-sensitive.
    const Case cases[] = {
        {"SA1", 2.5, false, 1, 0xA00, ""},
        {"SA2", -10.0, true, 2, 0x000, ""},
        {"SA1", 9.995, false, 1, 0xFFF, ""},
        {"SA1", 9.996, false, 0, 0, "9.996 V hors de -10 V à 9.995 V"},
        {"SA2", -10.001, false, 0, 0, "hors de -10 V"},
        {"SA1", std::nan(""), false, 0, 0, "hors de"},
        {"sa1", 1.0, false, 0, 0, "« sa1 » : métrique inconnue"},
        {"EA0", 1.0, false, 0, 0, "« EA0 » : métrique inconnue"},
    };
    for (const Case& c : cases) {
        const DeviceCommand command = ReadDeviceCommand(Command(c.name, c.volts, c.asFloat));
        if (c.output == 0) {
            // Only a part of the message is searched for, and a refused command must also leave no
            // write behind.
            EXPECT_NE(command.refusal.find(c.refusal), std::string::npos) << c.name << " " << command.refusal;
            EXPECT_TRUE(command.writes.empty());
        } else {
            // An assertion that stops the test here, because the next lines read writes[0].
            ASSERT_EQ(command.writes.size(), 1u) << c.name << " " << command.refusal;
            EXPECT_EQ(command.writes[0].output, c.output);
            EXPECT_EQ(command.writes[0].code, c.code) << c.volts;
        }
    }
}

TEST(DeviceCommand, OneWrongMetricRefusesTheWholeCommand) {
    sparkplug::Payload payload;
    // Starts from a command that is valid by itself, then adds the faulty metric after it: the
    // write for SA1 must not survive the refusal of SA2.
    payload.ParseFromString(Command("SA1", 1.0));
    payload.add_metrics()->set_name("SA2");  // no value
    const DeviceCommand command = ReadDeviceCommand(payload.SerializeAsString());
    EXPECT_TRUE(command.writes.empty());
    EXPECT_NE(command.refusal.find("SA2 : valeur qui n'est pas une tension"), std::string::npos) << command.refusal;
    // Each of these bytes announces that another follows, so the field tag never ends and the
    // payload can't be parsed.
    EXPECT_NE(ReadDeviceCommand("\xff\xff\xff").refusal.find("illisible"), std::string::npos);
}

TEST(NodeCommand, RebirthOnlyWhenTrue) {
    sparkplug::Payload payload;
    sparkplug::Payload::Metric* metric = payload.add_metrics();
    metric->set_name(rebirthMetric);
    metric->set_boolean_value(false);
    EXPECT_FALSE(ReadNodeCommand(payload.SerializeAsString()).rebirth);
    // The metric's presence is not enough: the same metric, set to true and serialized again, now
    // asks for the rebirth.
    metric->set_boolean_value(true);
    EXPECT_TRUE(ReadNodeCommand(payload.SerializeAsString()).rebirth);
    sparkplug::Payload::Metric* unknown = payload.add_metrics();
    unknown->set_name("Node Control/Reboot");
    unknown->set_boolean_value(true);
    const NodeCommand refused = ReadNodeCommand(payload.SerializeAsString());
    EXPECT_FALSE(refused.refusal.empty());
    EXPECT_FALSE(refused.rebirth) << "refused whole, the rebirth before the unknown metric included";
}

TEST(Broker, AddressesAndTheirDefaultPorts) {
    struct Case {
        const char* text;
        bool good;
        const char* host;
        std::uint16_t port;
        bool tls;
    };
    // Without a port, mqtt takes 1883 and mqtts 8883. The brackets of an IPv6 address are removed
    // from the host, and a colon inside them doesn't start a port. Refused are another scheme, an
    // empty host, an empty port, one above 65535, a user name and a path.
    const Case cases[] = {
        {"mqtt://localhost", true, "localhost", 1883, false},
        {"mqtts://courtier.labo:8884", true, "courtier.labo", 8884, true},
        {"mqtts://[::1]", true, "::1", 8883, true},
        {"mqtt://[::1]:1884", true, "::1", 1884, false},
        {"tcp://localhost:1883", false, "", 0, false},
        {"mqtt://", false, "", 0, false},
        {"mqtt://host:", false, "", 0, false},
        {"mqtt://host:70000", false, "", 0, false},
        {"mqtt://user@host", false, "", 0, false},
        {"mqtt://host/path", false, "", 0, false},
    };
    for (const Case& c : cases) {
        const std::optional<Broker> broker = ParseBroker(c.text);
        // Stops at a wrong verdict; a row that is rightly refused has no broker to compare, hence
        // the continue.
        ASSERT_EQ(broker.has_value(), c.good) << c.text;
        if (!broker) continue;
        EXPECT_EQ(broker->host, c.host) << c.text;
        EXPECT_EQ(broker->port, c.port) << c.text;
        EXPECT_EQ(broker->tls, c.tls) << c.text;
    }
}

TEST(TopicName, RefusesWhatWouldChangeTheTopic) {
    EXPECT_TRUE(IsTopicName("banc-3"));
    // In MQTT "/" separates topic levels while "+" and "#" are wildcards, so a name holding one of
    // them would no longer be a single plain level.
    for (const char* name : {"", "a/b", "+", "#", "banc#"}) EXPECT_FALSE(IsTopicName(name)) << name;
}

}  // namespace
}  // namespace vantrel::mqtt

namespace vantrel::mqtt {

TEST(Options, NumbersWithOrWithoutTheirUnit) {
    struct Case {
        std::vector<const char*> args;
        const char* error;  // empty: taken
        unsigned rate;
        long long blockMs;
    };
    // The unit may touch the number or follow a blank. Rows without --block expect the default of
    // 100 ms. A number too large for 32 bits is still reported as out of range, not as unreadable,
    // and the message quotes the text as typed.
    const Case cases[] = {
        {{"--rate", "250"}, "", 250, 100},
        {{"--rate", "1000Hz"}, "", 1000, 100},
        {{"--rate", "50 Hz", "--block", "20ms"}, "", 50, 20},
        {{"--rate", "2000Hz"}, "--rate : « 2000Hz » hors de 1 à 1000 mesures par seconde", 0, 0},
        {{"--rate", "1kHz"}, "--rate : « 1kHz » n'est pas un nombre entier (1 à 1000 mesures par seconde)", 0, 0},
        {{"--rate", "Hz"}, "--rate : « Hz » n'est pas un nombre entier (1 à 1000 mesures par seconde)", 0, 0},
        {{"--block", "99999999999ms"}, "--block : « 99999999999ms » hors de 10 à 10000 ms", 0, 0},
    };
    for (const Case& c : cases) {
        // The line is already valid before a row's own arguments are added, so an error can come
        // only from them.
        std::vector<const char*> argv{"vantrel-mqtt", "--simulation", "--broker", "mqtt://localhost"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ParsedOptions parsed = ParseOptions(static_cast<int>(argv.size()), argv.data());
        const std::string what = std::string(c.args[0]) + " " + c.args[1];
        // Refused rows stop after the message; their rate and blockMs are placeholders that
        // nothing compares.
        if (*c.error) {
            EXPECT_EQ(parsed.outcome, ParsedOptions::Outcome::error) << what;
            EXPECT_EQ(parsed.error, c.error) << what;
            continue;
        }
        ASSERT_EQ(parsed.outcome, ParsedOptions::Outcome::run) << what << " : " << parsed.error;
        EXPECT_EQ(parsed.options.rate, c.rate) << what;
        EXPECT_EQ(parsed.options.block.count(), c.blockMs) << what;
    }
}

}  // namespace vantrel::mqtt
