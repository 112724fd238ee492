// The CALibration subsystem on a simulated card with known errors: secured
// by the service's code, a two-point line per input range, the outputs on
// the loopback, stored for the card, and said in CAL:DATE? and QUES bit 8.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>

#include "card/calibration.h"
#include "card/ports.h"
#include "card/simulated_card.h"
#include "scpi/card_outputs.h"
#include "scpi/serialized_ports.h"
#include "scpi/session.h"
#include "tests/support/temp_folder.h"

namespace vantrel {
namespace {

// Puts sessions on a simulated card with known input and output errors, the security code being in
// a temporary file. The member order matters: codeFile is built from folder.path(), serialized
// wraps card and use takes serialized. Destruction runs the other way, so outputs goes first and
// the card outlives what refers to it.
class CalibrationCommandsTest : public ::testing::Test {
protected:
    CalibrationCommandsTest() {
        SimulatedImperfections errors;
        errors.inputs[0][0] = {0.004, 3.2, 0.3};
        errors.outputs[0] = {-0.0025, 2.6, 0.0};
        card.setImperfections(errors);
        // The file ends with a line feed that the commands do not send, so unlocking with
        // 's3cret-42' also shows that the line end is not part of the code.
        std::ofstream(codeFile) << "s3cret-42\n";
        ::chmod(codeFile.c_str(), 0600);
    }
    // Each call makes a separate store with its own lock, though all of them in one test name the
    // same cal.json. A store made with withCode false cannot be unlocked.
    std::shared_ptr<scpi::CardCalibration> Store(bool withCode) {
        auto store = std::make_shared<scpi::CardCalibration>("carte simulée 07", folder.path() + "/cal.json", false);
        if (withCode) store->readSecurityCode(codeFile);
        return store;
    }
    std::unique_ptr<scpi::Session> SessionWith(std::shared_ptr<scpi::CardCalibration> store) {
        scpi::Identity identity;
        identity.version = "1.2.3";
        identity.simulated = true;
        identity.calibration = std::move(store);
        return std::make_unique<scpi::Session>(outputs, identity);
    }
    static std::string Ask(scpi::Session& session, const std::string& line) {
        std::string answer = session.execute(line);
        if (!answer.empty() && answer.back() == '\n') answer.pop_back();
        return answer;
    }
    // Reading takes the oldest entry out of the queue, so "No error" here means that no command
    // has failed since the queue was last empty.
    static std::string Error(scpi::Session& session) { return Ask(session, "SYST:ERR?"); }

    test::TempFolder folder;
    std::string codeFile = folder.path() + "/code";
    SimulatedCard card{CardFault::none, [] { return 0.0; }};
    scpi::SerializedPorts serialized{card};
    ScopedPortBackend use{serialized};
    scpi::CardOutputs outputs;
};

TEST_F(CalibrationCommandsTest, EachCommandAndItsRefusals) {
    const auto session = SessionWith(Store(true));
    auto& s = *session;
    struct Case {
        const char* line;
        const char* answer;
        const char* error;  // SYST:ERR? after it
    };
    // The rows share one session and depend on their order: the refusals come while it is locked,
    // the right code opens it, and STAT ON locks it again for the last row. The two wrong codes
    // differ in the last character and in length, so neither a near match nor a prefix opens it.
    // An uncalibrated card answers 256, which is 1 << 8, and an empty block "#10": one length
    // digit, length 0.
    const Case cases[] = {
        {"CAL:SEC:STAT?", "1", "0,\"No error\""},
        {"CAL:VAL -9", "", "-203,\"Command protected;CAL:SEC:STAT OFF,<code> first\""},
        {"CAL:STOR", "", "-203,\"Command protected;CAL:SEC:STAT OFF,<code> first\""},
        {"*CAL?", "", "-203,\"Command protected;CAL:SEC:STAT OFF,<code> first\""},
        {"CAL:SEC:STAT OFF,'s3cret-43'", "", "-224,\"Illegal parameter value;wrong security code\""},
        {"CAL:SEC:STAT OFF,'s3cret-4'", "", "-224,\"Illegal parameter value;wrong security code\""},
        {"CAL:SEC:STAT OFF", "", "-109,\"Missing parameter;the security code\""},
        {"CAL:COUN?", "0", "0,\"No error\""},
        {"CAL:DATE?", "0,0,0", "0,\"No error\""},
        {"CAL:DATA?", "#10", "0,\"No error\""},
        {"STAT:QUES:COND?", "256", "0,\"No error\""},
        {"CAL:SEC:STAT OFF,'s3cret-42'", "", "0,\"No error\""},
        {"CAL:SEC:STAT?", "0", "0,\"No error\""},
        {"CAL:VAL 5", "", "-222,\"Data out of range;reading too far from the voltage given: the point is refused\""},
        {"CAL:VAL 12", "", "-222,\"Data out of range;within the input's range\""},
        {"CAL:STR 12", "", "-104,\"Data type error;a quoted note\""},
        {"CAL:SEC:STAT ON", "", "0,\"No error\""},
        {"CAL:VAL 0", "", "-203,\"Command protected;CAL:SEC:STAT OFF,<code> first\""},
    };
    // The error is read after every row, which also empties the queue, so a failure cannot show up
    // under the next command.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Ask(s, c.line), c.answer);
        EXPECT_EQ(Error(s), c.error);
    }
}

TEST_F(CalibrationCommandsTest, WithoutTheServicesCodeCalibrationStaysSecured) {
    const auto session = SessionWith(Store(false));
    EXPECT_EQ(Ask(*session, "CAL:SEC:STAT OFF,'s3cret-42'"), "");
    // Even the code that is right elsewhere gets -203 here, not the -224 of a wrong code, because
    // there is nothing to compare it with.
    EXPECT_EQ(Error(*session), "-203,\"Command protected;no security code set for this server\"");
    // A code file others may read is refused at start.
    ::chmod(codeFile.c_str(), 0644);
    auto store = std::make_shared<scpi::CardCalibration>("x", folder.path() + "/cal.json", false);
    EXPECT_THROW(store->readSecurityCode(codeFile), ECalibrationRefused);
}

TEST_F(CalibrationCommandsTest, ACalibratedCardReadsTrueStoredAndSaid) {
    const auto store = Store(true);
    const auto session = SessionWith(store);
    auto& s = *session;
    // Both commands must be silent. Any error they raise stays queued and fails the "No error"
    // check after CAL:STOR, as do errors from the commands in between.
    ASSERT_EQ(Ask(s, "CAL:SEC:STAT OFF,'s3cret-42';:ROUT:SCAN (@0)"), "");
    // Two known voltages on EA0 through SA1 (the card knows their truth).
    for (int code : {205, 3891}) {
        // 205 and 3891 lie 1843 codes either side of 2048, about 9 V each way at 20/4096 V per
        // code, so the line is fitted over nearly the whole range.
        Ask(s, "SOUR1:VOLT:CODE " + std::to_string(code));
        // The reference is the voltage the card really puts out, its output error included, not
        // the one the code stands for. Six decimals from to_string are far finer than a code of
        // about 0.0049 V.
        Ask(s, "CAL:VAL " + std::to_string(card.outputVolts(1)));
    }
    EXPECT_EQ(Ask(s, "*CAL?"), "0");
    Ask(s, "CAL:STR \"banc 3\";:CAL:STOR");
    EXPECT_EQ(Error(s), "0,\"No error\"");
    EXPECT_EQ(Ask(s, "CAL:COUN?"), "1");
    // Bit 8 was set before calibration (256 in the table of the first test) and has now dropped.
    EXPECT_EQ(Ask(s, "STAT:QUES:COND?"), "0");
    EXPECT_EQ(Ask(s, "CAL:STR?"), "\"banc 3\"");
    const std::string date = DayText(std::chrono::system_clock::now());
    // stoi removes the leading zeros, as CAL:DATE? gives plain numbers: a month "04" is expected
    // as 4.
    EXPECT_EQ(Ask(s, "CAL:DATE?"), std::to_string(std::stoi(date.substr(0, 4))) + "," +
                                       std::to_string(std::stoi(date.substr(5, 2))) + "," +
                                       std::to_string(std::stoi(date.substr(8, 2))));
    // The block: #<digits><length><the stored file's text>.
    const std::string block = Ask(s, "CAL:DATA?");
    // An assertion that stops the test, since the next lines index the first characters.
    ASSERT_GE(block.size(), 3u);
    ASSERT_EQ(block[0], '#');
    const std::size_t digits = static_cast<std::size_t>(block[1] - '0');
    // For "#3512..." digits is 3, length is 512, the text starts at index 5 and the whole block
    // has 517 bytes. Lengths count bytes, so the é in the card's name counts as two.
    const std::size_t length = std::stoul(block.substr(2, digits));
    ASSERT_EQ(block.size(), 2 + digits + length);
    const Calibration stored = ParseCalibration(block.substr(2 + digits));
    EXPECT_EQ(stored.card, "carte simulée 07");
    EXPECT_TRUE(stored.inputs[0][0].has_value());
    EXPECT_TRUE(stored.outputs[0].has_value());

    // Readings and sends in volts now true within a code; the raw count raw.
    card.setImperfections([] {
        // The first two values stay as they were during calibration, so the stored correction
        // still fits; only the third goes from 0.3 to 0.
        SimulatedImperfections errors;
        errors.inputs[0][0] = {0.004, 3.2, 0.0};
        errors.outputs[0] = {-0.0025, 2.6, 0.0};
        return errors;
    }());
    for (const char* volts : {"-7.5", "0", "3.3", "9"}) {
        SCOPED_TRACE(volts);
        Ask(s, std::string("SOUR1:VOLT ") + volts);
        // The output is compared with the request, then the reading with the real output, so an
        // input error cannot hide behind an opposite output error.
        EXPECT_NEAR(card.outputVolts(1), std::stod(volts), 20.0 / 4096.0);
        EXPECT_NEAR(std::stod(Ask(s, "MEAS? (@0)")), card.outputVolts(1), 20.0 / 4096.0);
    }
    // Another session, and the store read again as at a restart.
    scpi::CardCalibration restarted("carte simulée 07", store->path(), false);
    ASSERT_TRUE(restarted.current());
    EXPECT_EQ(*restarted.current(), *store->current());
    // Same file, other card name: the calibration is not taken up, and the refusal names the card
    // it belongs to.
    scpi::CardCalibration other("carte simulée 08", store->path(), false);
    EXPECT_FALSE(other.current());
    EXPECT_NE(other.refusal().find("est celui de la carte simulée 07"), std::string::npos);
}

TEST_F(CalibrationCommandsTest, RefusedWhileAWaveformUsesTheCard) {
    const auto session = SessionWith(Store(true));
    auto& s = *session;
    Ask(s, "CAL:SEC:STAT OFF,'s3cret-42'");
    Ask(s, "SOUR1:FUNC SIN;:SOUR1:FREQ 10;:SOUR1:VOLT 1;:OUTP1 ON");
    // Shows that the unlock and the waveform were both accepted, so the refusal that follows comes
    // from the running waveform and not from the lock.
    ASSERT_EQ(Error(s), "0,\"No error\"");
    Ask(s, "CAL:VAL 0");
    EXPECT_EQ(Error(s), "-221,\"Settings conflict;a run or a waveform uses the card\"");
    // Another client's waveform holds SA1: the outputs are not calibrated.
    const auto other = SessionWith(Store(true));
    // This session has its own store and must be unlocked too, or *CAL? would stop at -203. It
    // meets the waveform through the outputs object both sessions share.
    Ask(*other, "CAL:SEC:STAT OFF,'s3cret-42'");
    EXPECT_EQ(Ask(*other, "*CAL?"), "");
    // stoi stops at the comma, so only the error number is compared.
    EXPECT_EQ(std::stoi(Error(*other)), -221);
    Ask(s, "OUTP1 OFF");
}

}  // namespace
}  // namespace vantrel
