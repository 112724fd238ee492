// Commands and their answers on the simulated card, whose inputs are fixed:
// EA0 = SA1, EA1 = SA2, EA2 = +5 V, EA3 = 0 V, EA4 = -2.5 V.
#include "session_fixture.h"

#include <algorithm>
#include <chrono>
#include <string>

#include <thread>

#include "card/card_lock.h"
#include "scpi/data_format.h"

namespace vantrel::test {
namespace {

using namespace std::chrono_literals;

// Aggregate rows fill these in declaration order. Strings in separate elements go to the session
// as separate lines, each parsed from the root, while commands joined by ";" share one line and
// its header path. A row that leaves error out still checks something: 0 demands an empty queue.
struct Exchange {
    std::vector<std::string> lines;  // sent in order; the answer is the last one's
    // Without the LF, which ask() strips; "" stands for a line that answered nothing.
    std::string answer;
    int error = 0;  // the only error queued, 0 for none
};

// GoogleTest finds this by argument-dependent lookup and shows the result beside a failing case. A
// row needs at least one line, since back() on an empty vector is undefined.
void PrintTo(const Exchange& e, std::ostream* os) { *os << e.lines.back(); }

// Holds no state: the test body builds the card and the session, so no row sees settings or errors
// left by another.
class Commands : public testing::TestWithParam<Exchange> {};

// Plays one row on a fresh card. Answers of the earlier lines are overwritten and so go unchecked;
// a row that cares about them must join the commands into its last line.
TEST_P(Commands, AnswerAndQueueAsExpected) {
    SimulatedCard card(CardFault::none);
    SessionOn on(card);
    const Exchange& e = GetParam();
    std::string answer;
    for (const std::string& line : e.lines) answer = on.ask(line);
    EXPECT_EQ(answer, e.answer);
    // Comes after the last line because reading the errors empties the queue through further
    // SYST:ERR? queries. The code is the number before the comma of the entry, and a second queued
    // error fails the row too.
    EXPECT_EQ(on.onlyErrorCode(), e.error);
}

// Registers here are sums of bits. *SRE 255 reads back as 191 because bit 6 (64) cannot be
// enabled: 255 - 64. After *ESE 32 an unknown header gives *STB? 36, the event summary (32) plus
// the waiting error (4). Reading *ESR? clears it, hence "32;0". An unknown header sets 32 (command
// error), and a value out of range sets 16 (execution error). The *CLS row expects error 0 because
// clearing also empties the error queue.
INSTANTIATE_TEST_SUITE_P(
    Ieee4882, Commands,
    testing::Values(
        Exchange{{"*IDN?"}, "Vantrel,vantrel-scpi,SIMULATION,1.2.3"},
        Exchange{{"*idn?\r"}, "Vantrel,vantrel-scpi,SIMULATION,1.2.3"},
        Exchange{{"*ESE 36;*ESE?;*SRE 255;*SRE?"}, "36;191"},
        Exchange{{"*ESE 256"}, "", -222},
        Exchange{{"*ESE 32", "NOPE", "*STB?"}, "36", -113},
        Exchange{{"NOPE", "*ESR?;*ESR?"}, "32;0", -113},
        Exchange{{"SOUR1:VOLT 20", "*ESR?"}, "16", -222},
        Exchange{{"*OPC;*ESR?"}, "1"},
        Exchange{{"*OPC?;*WAI"}, "1"},
        Exchange{{"NOPE", "*CLS;*ESR?;SYST:ERR:COUN?"}, "0;0"},
        Exchange{{"*TST?"}, "0"},
        Exchange{{"*IDN? 1"}, "", -108},
        Exchange{{"*ESE"}, "", -109},
        Exchange{{"*FOO"}, "", -113}));

// The status byte and its request for service, decided from the whole byte:
// MAV (16) while an answer of the line waits, with the summaries.
INSTANTIATE_TEST_SUITE_P(
    StatusByte, Commands,
    testing::Values(Exchange{{"*STB?"}, "0"},
                    Exchange{{"*SRE 16;*IDN?;*STB?"}, "Vantrel,vantrel-scpi,SIMULATION,1.2.3;80"},
                    Exchange{{"*SRE 16", "*STB?"}, "0"},
                    Exchange{{"*SRE 32;*IDN?;*STB?"}, "Vantrel,vantrel-scpi,SIMULATION,1.2.3;16"},
                    Exchange{{"*SRE 4", "NOPE", "*STB?"}, "68", -113},
                    Exchange{{"*SRE 20", "NOPE", "*SRE?;*STB?"}, "20;84", -113},
                    Exchange{{"*ESE 32;*SRE 32", "NOPE", "*STB?"}, "100", -113}));

// "NOPE;NOPE" queues one error and not two, since an unknown header drops the rest of its line.
// SYST:ERR exists only as a query, so without "?" it is an undefined header (-113).
INSTANTIATE_TEST_SUITE_P(
    System, Commands,
    testing::Values(Exchange{{"SYST:ERR?"}, "0,\"No error\""},
                    Exchange{{"SYSTEM:ERROR:NEXT?"}, "0,\"No error\""},
                    Exchange{{"SYST:VERS?"}, "1999.0"},
                    Exchange{{"NOPE;NOPE", "SYST:ERR:COUN?"}, "1", -113},
                    Exchange{{"SYST:ERR"}, "", -113}));

// A code is worth 20 V / 4096 = 0.0048828125 V, counted from -10 V. So 1.234 V is 11.234 /
// 0.0048828125 = 2300.7, rounded to code 2301, and reads back as 1.2353515625; the answer is what
// the output gives, not what was asked. Until a value is sent, VOLT? answers 9.91E37, SCPI's
// not-a-number. VOLT:LEV 1;CODE? works because the path is then SOUR1:VOLT, whereas VOLT 1;CODE?
// looks for CODE under SOUR1 and fails. In the last row VOLT 5 is dropped with the rest of its
// line.
INSTANTIATE_TEST_SUITE_P(
    Outputs, Commands,
    testing::Values(
        Exchange{{"SOUR1:VOLT 2.5;VOLT?"}, "2.5"},
        Exchange{{"sour2:volt:lev 2500mV;:SOUR2:VOLT?"}, "2.5"},
        Exchange{{"SOURCE1:VOLTAGE:LEVEL:IMMEDIATE:AMPLITUDE -10;:SOUR1:VOLT:CODE?"}, "0"},
        Exchange{{"SOUR1:VOLT 1.234;VOLT?"}, "1.2353515625"},
        Exchange{{"SOUR1:VOLT MAX;VOLT:CODE?"}, "4095"},
        Exchange{{"SOUR1:VOLT:LEV 1;CODE?"}, "2253"},
        Exchange{{"SOUR1:VOLT 1;CODE?"}, "", -113},
        // Every line starts from the root.
        Exchange{{"SOUR1:VOLT 1", "VOLT?"}, "", -113},
        Exchange{{"SOUR2:VOLT:CODE #H400;:SOUR2:VOLT?"}, "-5"},
        Exchange{{"SOUR:VOLT:CODE 0;:SOUR1:VOLT?"}, "-10"},
        Exchange{{"SOUR1:VOLT? MIN;VOLT? max;VOLT? DEF"}, "-10;9.9951171875;0"},
        // The top code's volts, as VOLTage? gives them, can be sent back.
        Exchange{{"SOUR1:VOLT MAX;VOLT?"}, "9.9951171875"},
        Exchange{{"SOUR1:VOLT 9.9951171875;VOLT:CODE?"}, "4095"},
        Exchange{{"SOUR1:VOLT 9.9952"}, "", -222},
        Exchange{{"SOUR1:VOLT?"}, "9.91E37"},
        Exchange{{"SOUR1:VOLT 3", "OUTP:RES", "SOUR1:VOLT?;:SOUR2:VOLT:CODE?"}, "0;2048"},
        Exchange{{"SOUR1:VOLT 2.5", "SOUR1:VOLT 9.996", "SOUR1:VOLT?"}, "2.5", -222},
        Exchange{{"SOUR1:VOLT -10.001"}, "", -222},
        Exchange{{"SOUR1:VOLT:CODE 4096"}, "", -222},
        Exchange{{"SOUR1:VOLT:CODE 1.5"}, "", -222},
        Exchange{{"SOUR3:VOLT 1"}, "", -114},
        Exchange{{"SOUR0:VOLT 1"}, "", -114},
        Exchange{{"SOUR1:VOLT"}, "", -109},
        Exchange{{"SOUR1:VOLT 1,2"}, "", -108},
        Exchange{{"SOUR1:VOLT 1 A"}, "", -131},
        Exchange{{"SOUR1:VOLT 1 OHM"}, "", -131},
        Exchange{{"SOUR1:VOLT 'one'"}, "", -158},
        Exchange{{"SOUR1:VOLT (@1)"}, "", -104},
        Exchange{{"SOUR1:VOLT FIVE"}, "", -224},
        Exchange{{"SOUR1:VOLT? FIVE"}, "", -224},
        Exchange{{"SOUR1:VOLT 2.5;NOPE;:SOUR1:VOLT 5", "SOUR1:VOLT?"}, "2.5", -113}));

// Codes span the range in 4096 steps: +5 V on the 10 V range is 15 / 20 * 4096 = 3072, and on the
// 5 V range it is held at 4095. A range asked for is raised to the next one that exists (1.1 gives
// 1.25), and the one given to MEAS? stays set. Scaling works on the code: 3072 * 0.00488 - 10 =
// 4.99136. Binary answers contain zero bytes, so their strings carry an explicit length: "#18" and
// 8 bytes make 11. INT,16 serves RAW? but is refused with -221 for volts.
INSTANTIATE_TEST_SUITE_P(
    Inputs, Commands,
    testing::Values(
        Exchange{{"MEAS:VOLT:DC? 10,(@2)"}, "5"},
        Exchange{{"MEAS? (@3,4,2)"}, "0,-2.5,5"},
        Exchange{{"SOUR1:VOLT 2.5;:SOUR2:VOLT -5;:MEAS? (@0:1)"}, "2.5,-5"},
        Exchange{{"MEAS:VOLT:DC:RAW? (@2,3)"}, "3072,2048"},
        Exchange{{"MEAS:RAW? 5,(@2)"}, "4095"},
        Exchange{{"MEAS? 2.5,(@4)"}, "-2.5"},
        Exchange{{"MEAS? AUTO,1E-3,(@2)"}, "5"},
        Exchange{{"VOLT:RANG 2.5,(@4);RANG? (@4,2)"}, "2.5,10"},
        Exchange{{"SENS:VOLT:DC:RANG 1.1,(@3);RANG? (@3)"}, "1.25"},
        Exchange{{"VOLT:RANG MIN,(@3);RANG? (@3)"}, "1"},
        Exchange{{"MEAS? 1,(@3)", "VOLT:RANG? (@3)"}, "1"},
        Exchange{{"CALC:SCAL:GAIN 0.00488;OFFS -10;STAT ON", "MEAS? (@2)"}, "4.99136"},
        Exchange{{"CALC:SCAL:GAIN?;OFFS?;STAT?"}, "0.00488;-10;0"},
        Exchange{{"CALC:SCAL:GAIN 2;OFFS 1", "CALC:SCAL:GAIN? DEF;OFFS? DEF;GAIN?"}, "0.00488;-10;2"},
        Exchange{{"VOLT:RANG? MAX,(@2,3);RANG? MIN,(@3);RANG? DEF,(@3)"}, "10,10;1;10"},
        Exchange{{"VOLT:RANG? 2,(@3)"}, "", -224},
        Exchange{{"CALC:SCAL:GAIN 1E305;GAIN?"}, "0.00488", -222},
        Exchange{{"FORM REAL,64;:MEAS? (@2)"}, std::string("#18\x40\x14\0\0\0\0\0\0", 11)},
        Exchange{{"FORM REAL,32;:FORM:BORD SWAP;:MEAS? (@4)"}, std::string("#14\0\0\x20\xc0", 7)},
        Exchange{{"FORM:DATA INT,16;:MEAS:RAW? (@2)"}, std::string("#12\x0c\0", 5)},
        Exchange{{"FORM INT;:FORM?;:FORM:BORD?"}, "INT,16;NORM"},
        Exchange{{"FORM REAL;:FORM?"}, "REAL,64"},
        Exchange{{"FORM INT,16;:MEAS? (@2)"}, "", -221},
        Exchange{{"FORM REAL,16"}, "", -224},
        Exchange{{"FORM FOO"}, "", -224},
        Exchange{{"MEAS? 11,(@2)"}, "", -222},
        Exchange{{"MEAS? (@8)"}, "", -222},
        Exchange{{"MEAS? 10"}, "", -109},
        Exchange{{"MEAS?"}, "", -109}));

// Readings come scan by scan: 3 triggers of EA2 and EA3 give "5,0" three times. FETC? leaves the
// readings in memory, while R? removes what it returns, so 5 taken less 2 leaves 3. R? wraps even
// text in a block: "#135,5" is one length digit, length 3, then "5,5", and "#10" is an empty one.
// Asking for more than there is (1E300) returns what is there. Rows that use R? wait first with
// *WAI or *OPC?, as R? itself would return early. Waiting on an endless run is refused with -221,
// as it could not finish.
INSTANTIATE_TEST_SUITE_P(
    Acquisition, Commands,
    testing::Values(
        Exchange{{"ROUT:SCAN (@2,3);:TRIG:COUN 3;TIM 0", "READ?"}, "5,0,5,0,5,0"},
        Exchange{{"ROUT:SCAN (@2);:TRIG:COUN 4", "INIT", "*WAI;:DATA:POIN?;:FETC?"}, "4;5,5,5,5"},
        Exchange{{"ROUT:SCAN (@2);:TRIG:COUN 5", "INIT;*OPC?", "R? 2", "DATA:POIN?"}, "3"},
        Exchange{{"ROUT:SCAN (@3);:TRIG:COUN 2", "READ:RAW?"}, "2048,2048"},
        Exchange{{"ROUT:SCAN (@0,2:3);SCAN?;:TRIG:COUN?;TIM?"}, "(@0,2,3);1;0"},
        Exchange{{"TRIG:TIM 10ms;TIM?;COUN INF;COUN?"}, "0.01;9.9E37"},
        Exchange{{"TRIG:COUN INF", "READ?"}, "", -221},
        Exchange{{"TRIG:COUN INF", "INIT", "INIT"}, "", -213},
        // The bus trigger starts the run as set up, as INIT does.
        Exchange{{"ROUT:SCAN (@2);:TRIG:COUN 3", "*TRG", "*WAI;:FETC?"}, "5,5,5"},
        Exchange{{"TRIG:COUN INF", "*TRG", "*TRG"}, "", -213},
        Exchange{{"TRIG:COUN INF", "INIT", "*WAI"}, "", -221},
        // The run going is endless, whatever the count set since.
        Exchange{{"TRIG:COUN INF", "INIT", "TRIG:COUN 5;*OPC?"}, "", -221},
        Exchange{{"TRIG:COUN 0"}, "", -222},
        Exchange{{"TRIG:COUN? MAX;COUN? MIN;COUN? DEF;TIM? MAX;TIM? MIN;TIM? DEF"}, "1000000000;1;1;3600;0;0"},
        // SCPI's infinity, as TRIGger:COUNt? answers it, sent back.
        Exchange{{"TRIG:COUN 9.9E37;COUN?"}, "9.9E37"},
        Exchange{{"TRIG:COUN 1E38;COUN?"}, "9.9E37"},
        Exchange{{"TRIG:COUN 1.5E9"}, "", -222},
        Exchange{{"TRIG:TIM -1"}, "", -222},
        Exchange{{"FETC?"}, "", -230},
        // FETCh? waits for the run; R? takes what is there, always as a block.
        Exchange{{"ROUT:SCAN (@2);:TRIG:COUN 3;TIM 0.01;:INIT;:FETC?"}, "5,5,5"},
        Exchange{{"ROUT:SCAN (@2);:TRIG:COUN 3", "INIT;*WAI", "R? 2;R?;R?"}, "#135,5;#115;#10"},
        Exchange{{"ROUT:SCAN (@2);:TRIG:COUN 3", "INIT;*WAI", "R? 1E300;:DATA:POIN?"}, "#155,5,5;0"},
        Exchange{{"ROUT:SCAN (@2);:TRIG:COUN 2;:FORM REAL,32", "INIT;*WAI", "R?"},
                 std::string("#18\x40\xa0\0\0\x40\xa0\0\0", 11)},
        Exchange{{"R? 0"}, "", -222},
        Exchange{{"ROUT:SCAN (@2);:TRIG:COUN 3", "INIT;*WAI", "*RST;:DATA:POIN?"}, "0"},
        Exchange{{"ROUT:SCAN (@2);:TRIG:COUN 3", "INIT;*WAI", "*RST;:FETC?"}, "", -230}));

// EA2 = +5 V read on the 1 V range is at the converter's top.
INSTANTIATE_TEST_SUITE_P(
    Status, Commands,
    testing::Values(
        Exchange{{"*OPT?"}, "0"},
        Exchange{{"STAT:OPER:ENAB 48;ENAB?;:STAT:QUES:ENAB 513;ENAB?"}, "48;513"},
        Exchange{{"STAT:OPER:ENAB 40000"}, "", -222},
        Exchange{{"STAT:OPER:ENAB 16;:STAT:QUES:ENAB 1;:STAT:PRES;:STAT:OPER:ENAB?;:STAT:QUES:ENAB?"}, "0;0"},
        Exchange{{"ROUT:SCAN (@2);:TRIG:COUN 2;TIM 0.01", "INIT;*WAI;:STAT:OPER?;:STAT:OPER?;:STAT:OPER:COND?"},
                 "48;0;0"},
        Exchange{{"ROUT:SCAN (@2);:TRIG:COUN INF", "INIT;:STAT:OPER:COND?;:STAT:OPER?"}, "16;16"},
        Exchange{{"MEAS:RAW? 1,(@2);:STAT:QUES:COND?;:STAT:QUES?;:STAT:QUES?"}, "4095;1;1;0"},
        Exchange{{"MEAS? 1,(@2)", "MEAS? 10,(@2);:STAT:QUES:COND?;:STAT:QUES?"}, "5;0;1"},
        Exchange{{"ROUT:SCAN (@3,2);:VOLT:RANG 1,(@2);:TRIG:COUN 2", "READ:RAW?;:STAT:QUES?;:STAT:QUES:COND?"},
                 "2048,4095,2048,4095;1;1"},
        // The answer of MEAS? waits: MAV beside the questionable summary.
        Exchange{{"STAT:QUES:ENAB 1;:STAT:OPER:ENAB 16;:MEAS? 1,(@2);*STB?"}, "0.99951171875;24"},
        Exchange{{"STAT:OPER:ENAB 16;:ROUT:SCAN (@2);:INIT;*WAI;*STB?"}, "128"},
        Exchange{{"MEAS? 1,(@2);*CLS;:STAT:QUES?"}, "0.99951171875;0"}));

// The function generator's settings, answered as set, and its refusals.
INSTANTIATE_TEST_SUITE_P(
    Generator, Commands,
    testing::Values(
        Exchange{{"SOUR1:FUNC SIN;FREQ 10;VOLT 4;PHAS 90;VOLT:OFFS 1;:SOUR1:FUNC?;FREQ?;VOLT?;PHAS?;VOLT:OFFS?"},
                 "SIN;10;4;90;1"},
        // The amplitude in VPP by default, kept as the peak.
        Exchange{{"SOUR2:FUNC SQU;VOLT 4;VOLT:UNIT VPK;:SOUR2:VOLT?;FUNC:SQU:DCYC 25;DCYC?"}, "2;25"},
        Exchange{{"SOUR1:FUNC RAMP;FUNC:RAMP:SYMM 50;:SOUR1:FUNC?;FUNC:RAMP:SYMM?"}, "RAMP;50"},
        Exchange{{"SOUR1:FUNC:RAMP:SYMM 30"}, "", -222},
        Exchange{{"SOUR1:FUNC SAW"}, "", -224},
        Exchange{{"SOUR1:FREQ 501"}, "", -222},
        Exchange{{"SOUR1:FREQ? MAX;:SOUR1:VOLT:OFFS? MIN"}, "499.999;-10"},
        // A sine of 9 V peak about 2 V cannot be sent: refused at the start.
        Exchange{{"SOUR1:FUNC SIN;VOLT 18;VOLT:OFFS 2;:OUTP1 ON;:OUTP1?"}, "0", -221},
        Exchange{{"SOUR2:DATA:ARB 1,2,-3.5;:SOUR2:DATA:ARB:POIN?"}, "3"},
        Exchange{{"SOUR2:DATA:ARB 1,11"}, "", -222},
        // FUNCtion DC: VOLTage is the level, sent at once, as always.
        Exchange{{"SOUR1:FUNC SIN;FUNC DC;VOLT 2.5;VOLT?;:OUTP1?"}, "2.5;0"}));

// The generator's units, IEEE 488.2's suffixes in any case: MHZ and MAHZ are
// megahertz (read, and out of range but for tiny values).
INSTANTIATE_TEST_SUITE_P(
    GeneratorUnits, Commands,
    testing::Values(Exchange{{"SOUR1:FREQ 2 HZ;FREQ?"}, "2"},
                    Exchange{{"SOUR1:FREQ 0.002 KHZ;FREQ?"}, "2"},
                    Exchange{{"SOUR1:FREQ 0.25khz;FREQ?"}, "250"},
                    Exchange{{"SOUR1:FREQ 2.5E1 Hz;FREQ?"}, "25"},
                    Exchange{{"SOUR1:FREQ 1 MHZ"}, "", -222},
                    Exchange{{"SOUR1:FREQ 1 MAHZ"}, "", -222},
                    Exchange{{"SOUR1:FREQ 1E-7 MHZ;FREQ?"}, "0.1"},
                    Exchange{{"SOUR1:FREQ 2 GHZ"}, "", -131},
                    Exchange{{"SOUR1:FREQ 2 V"}, "", -131},
                    Exchange{{"SOUR1:PHAS 90 DEG;PHAS?"}, "90"},
                    Exchange{{"SOUR1:PHAS -45deg;PHAS?"}, "-45"},
                    Exchange{{"SOUR1:PHAS 90 PCT"}, "", -131},
                    Exchange{{"SOUR1:FUNC:SQU:DCYC 25 PCT;DCYC?"}, "25"},
                    Exchange{{"SOUR1:FUNC:RAMP:SYMM 50 PCT;SYMM?"}, "50"},
                    Exchange{{"SOUR1:FUNC:SQU:DCYC 25 DEG"}, "", -131},
                    Exchange{{"TRIG:COUN 5 PCT"}, "", -138}));

// What the 1 ms updates cannot draw is refused: a frequency at or above
// half their rate, 500 Hz.
INSTANTIATE_TEST_SUITE_P(
    GeneratorUpdateRate, Commands,
    testing::Values(Exchange{{"SOUR1:FREQ 499.999;FREQ?"}, "499.999"},
                    Exchange{{"SOUR1:FREQ 500"}, "", -222},
                    Exchange{{"SOUR1:FREQ 0.5 KHZ"}, "", -222},
                    Exchange{{"SOUR1:FREQ 1 KHZ"}, "", -222},
                    Exchange{{"SOUR1:FREQ MAX;FREQ?"}, "499.999"},
                    Exchange{{"SOUR1:FREQ 500;FREQ?"}, "1", -222},
                    Exchange{{"SOUR1:FREQ 0.0001"}, "", -222}));

// Uses errors() rather than onlyErrorCode() because the detail after the ";" matters here: it must
// name the refused frequency, the limit and the update period.
TEST(Session, AFrequencyTheUpdatesCannotDrawIsRefusedNamingTheLimit) {
    SimulatedCard card(CardFault::none);
    SessionOn on(card);
    // The output is switched on first, so the refusal meets a waveform already running.
    on.ask("SOUR1:FUNC SIN;VOLT 2;:OUTP1 ON;:SOUR1:FREQ 999");
    EXPECT_EQ(on.errors(), (std::vector<std::string>{
                               "-222,\"Data out of range;frequence de 999 Hz : elle doit rester sous 500 Hz, la moitie "
                               "de la cadence des mises a jour (une toutes les 1 ms)\""}));
    // The refusal changed nothing: the frequency is still the default 1 Hz and the output is still
    // on.
    EXPECT_EQ(on.ask("SOUR1:FREQ?;:OUTP1?"), "1;1");
    on.ask("OUTP1 OFF");
}

// A sine started and stopped: the output moves while it runs, the operation
// status says so, and OUTPut OFF (or *RST) leaves the output at 0 V.
TEST(Session, AWaveformRunsOnItsOutputUntilSwitchedOff) {
    // Both endings get their own card and session, so the second round does not inherit a stopped
    // generator.
    for (const char* ending : {"OUTP1 OFF", "*RST"}) {
        SCOPED_TRACE(ending);
        SimulatedCard card(CardFault::none);
        SessionOn on(card);
        // 10 V peak to peak is 5 V either side of zero, which leaves the 4 V thresholds below some
        // margin. Output 2 holds a steady level so that the end can show whether it was disturbed.
        EXPECT_EQ(on.ask("SOUR2:VOLT 1;:SOUR1:FUNC SIN;FREQ 20;VOLT 10;:OUTP1 ON;:OUTP1?"), "1");
        // Each starts at the far end of the span, so the first look replaces both unless it sits
        // exactly there.
        double lowest = 10.0, highest = -10.0;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // The waveform advances on its own while this loop looks about once a millisecond, some 50
        // looks in the 50 ms period of 20 Hz. It goes on until both peaks have been seen; the
        // deadline only turns a dead output into a failure instead of a hang.
        while ((lowest > -4.0 || highest < 4.0) && std::chrono::steady_clock::now() < deadline) {
            lowest = std::min(lowest, card.outputVolts(1));
            highest = std::max(highest, card.outputVolts(1));
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_LE(lowest, -4.0);
        EXPECT_GE(highest, 4.0);
        // Bit 8 of the operation condition is set while a waveform runs; nothing else is going, so
        // the value is exactly 256.
        EXPECT_EQ(on.ask("STAT:OPER:COND?"), "256");
        on.ask(ending);
        // An exact comparison works because 0 V is code 2048 with no rounding.
        EXPECT_EQ(card.outputVolts(1), 0.0);
        EXPECT_EQ(on.ask("STAT:OPER:COND?;:OUTP1?"), "0;0");
        // Only OUTP1 OFF spares the other output, as *RST puts both at 0 V. The 1 V asked for is
        // code 2253, and 2253 * 0.0048828125 - 10 = 1.0009765625.
        if (std::string(ending) == "OUTP1 OFF") EXPECT_DOUBLE_EQ(card.outputVolts(2), 1.0009765625);
        EXPECT_TRUE(on.errors().empty());
    }
}

// Moves each setting away from its default first, so a setting that *RST forgot would show in the
// answer below.
TEST(Session, ResetPutsOutputsAndSettingsBack) {
    SimulatedCard card(CardFault::none);
    SessionOn on(card);
    on.ask("SOUR1:VOLT 3;:SOUR2:VOLT -3;:VOLT:RANG 1,(@2);:FORM REAL;:CALC:SCAL:STAT ON");
    // Left running on purpose: *RST has to end an endless run as well as restore values.
    on.ask("TRIG:COUN INF;:INIT");
    on.ask("*RST");
    EXPECT_EQ(card.outputVolts(1), 0.0);
    EXPECT_EQ(card.outputVolts(2), 0.0);
    // SOUR1:VOLT? answers 0 and not 9.91E37, because the reset really sends 0 V and so the
    // output's value is known.
    EXPECT_EQ(on.ask("VOLT:RANG? (@2);:FORM?;:CALC:SCAL:STAT?;:TRIG:COUN?;:SOUR1:VOLT?"), "10;ASC;0;1;0");
    // Tells on the old run in two ways: INIT would be refused with -213 if it were still going,
    // and *OPC? with -221 if the count were still infinite.
    EXPECT_EQ(on.ask("INIT;*OPC?"), "1");  // the endless run is over
    EXPECT_TRUE(on.errors().empty());
}

// The check is made on the card itself and not through VOLT?. 2.5 V is exactly code 2560, so the
// first value can be compared without tolerance.
TEST(Session, AValueTheDacCannotGiveSendsNothing) {
    SimulatedCard card(CardFault::none);
    SessionOn on(card);
    on.ask("SOUR1:VOLT 2.5");
    on.ask("SOUR1:VOLT 12");
    EXPECT_EQ(card.outputVolts(1), 2.5);
    EXPECT_EQ(on.onlyErrorCode(), -222);
}

// The answer is a definite-length block: "#", one digit saying how many digits follow, those
// digits giving the length, then the bytes. With "#41234" the payload starts at offset 6 and the
// whole is 1240 characters.
TEST(Session, HelpListsEveryHeaderAsABlock) {
    SimulatedCard card(CardFault::none);
    SessionOn on(card);
    const std::string block = on.ask("SYST:HELP:HEAD?");
    // Fatal checks, because the lines after them index into the block and would read nonsense from
    // a short or plain answer.
    ASSERT_GT(block.size(), 3u);
    ASSERT_EQ(block[0], '#');
    const std::size_t digits = static_cast<std::size_t>(block[1] - '0');
    // ask() has already removed the LF that ends the answer, so whatever follows the length digits
    // is payload.
    EXPECT_EQ(std::stoul(block.substr(2, digits)), block.size() - 2 - digits);
    // Each header is searched with its LF, so a longer header that merely begins the same way does
    // not count as a match.
    for (const char* header : {"*IDN?\n", "SOURce#:VOLTage[:LEVel][:IMMediate][:AMPLitude]\n",
                               "MEASure[:VOLTage][:DC]?\n", "SYSTem:HELP:HEADers?\n", "INITiate[:IMMediate]\n"})
        EXPECT_NE(block.find(header), std::string::npos) << header;
}

// 20 unknown headers against a queue of 16. The count stays at 16, and the newest entry becomes
// the overflow notice, so a reader learns that errors were lost. SYST:ERR:COUN? removes nothing,
// which lets errors() still read all of them.
TEST(Session, ErrorsPastSixteenEndInQueueOverflow) {
    SimulatedCard card(CardFault::none);
    SessionOn on(card);
    for (int i = 0; i < 20; ++i) on.ask("NOPE");
    EXPECT_EQ(on.ask("SYST:ERR:COUN?"), "16");
    const std::vector<std::string> errors = on.errors();
    ASSERT_EQ(errors.size(), 16u);
    EXPECT_EQ(errors.back(), "-350,\"Queue overflow\"");
}

// The overrun is told to the session by a direct call, without any line executed, and must still
// be readable through SYST:ERR?.
TEST(Session, AnOverrunLineIsReported) {
    SimulatedCard card(CardFault::none);
    SessionOn on(card);
    on.session().inputOverrun();
    EXPECT_EQ(on.errors(), (std::vector<std::string>{"-363,\"Input buffer overrun\""}));
}

// One row: the fault built into the card, the line that runs into it, and the whole queue entry
// expected, text included.
struct FailureCase {
    CardFault fault;
    std::string line;
    std::string error;
};

// Codes from the card are positive, which keeps them apart from SCPI's own negative ones.
class CardFailures : public testing::TestWithParam<FailureCase> {};

// Compares the complete list of errors, so a failure that was reported twice would fail as well.
// The answer of the line is not looked at.
TEST_P(CardFailures, ArePositiveCodesWithThePanelsTexts) {
    SimulatedCard card(GetParam().fault);
    SessionOn on(card);
    on.ask(GetParam().line);
    EXPECT_EQ(on.errors(), (std::vector<std::string>{GetParam().error}));
}

// *TST? is the exception to the positive codes: it turns the refused access into the standard
// -330. The noCard rows go through a measurement, a run, an output and an output reset, to show
// that the same entry comes out of each path.
INSTANTIATE_TEST_SUITE_P(
    Faults, CardFailures,
    testing::Values(FailureCase{CardFault::refused, "MEAS? (@2)", "3,\"Instruction privilegiee\""},
                    FailureCase{CardFault::refused, "SOUR1:VOLT 1", "3,\"Instruction privilegiee\""},
                    FailureCase{CardFault::refused, "*TST?", "-330,\"Self-test failed\""},
                    FailureCase{CardFault::noCard, "MEAS? (@2)", "5,\"Aucune carte ne repond au port 0x250 : verifier qu'elle est bien enfoncee dans son connecteur et que son adresse est reglee sur 0x250\""},
                    FailureCase{CardFault::noCard, "READ?", "5,\"Aucune carte ne repond au port 0x250 : verifier qu'elle est bien enfoncee dans son connecteur et que son adresse est reglee sur 0x250\""},
                    FailureCase{CardFault::noCard, "SOUR1:VOLT 1", "5,\"Aucune carte ne repond au port 0x250 : verifier qu'elle est bien enfoncee dans son connecteur et que son adresse est reglee sur 0x250\""},
                    FailureCase{CardFault::noCard, "OUTP:RES", "5,\"Aucune carte ne repond au port 0x250 : verifier qu'elle est bien enfoncee dans son connecteur et que son adresse est reglee sur 0x250\""}));

// A card kept by another program: every operation is refused by its lock.
class KeptCard final : public PortBackend {
public:
    // Accesses are only counted; nothing is stored.
    void writeByte(Port, std::uint8_t) override { ++accesses; }
    // The comma operator counts the access and then returns 0.
    std::uint8_t readByte(Port) override { return ++accesses, 0; }
    void writeWord(Port, std::uint16_t) override { ++accesses; }
    std::uint16_t readWord(Port) override { return ++accesses, 0; }
    // Throws before any port is touched, so an operation that takes the lock first leaves the
    // count at 0.
    void lockCard() override { throw ECardBusy(); }
    int accesses = 0;
};

// The parameterized suite registers as Faults/CardFailures, so plain tests can use the same name
// beside it. A failed access sets bit 9 (512) of the questionable event register, and reading the
// register clears it, hence "512;0".
TEST(CardFailures, AreQuestionableEvents) {
    SimulatedCard card(CardFault::refused);
    SessionOn on(card);
    EXPECT_EQ(on.ask("STAT:QUES?"), "0");
    on.ask("MEAS? (@2)");
    EXPECT_EQ(on.ask("STAT:QUES?;:STAT:QUES?"), "512;0");
}

// The order matters here: the lock must be taken before the first byte goes out, and the new value
// recorded only after it was sent.
TEST(CardFailures, ABusyCardLeavesTheOutputsAsTheyWereAndSaysSo) {
    KeptCard card;
    SessionOn on(card);
    on.ask("SOUR1:VOLT 1");
    // Still the not-a-number of an output to which nothing was sent: the failed setting was not
    // remembered.
    EXPECT_EQ(on.ask("SOUR1:VOLT?"), "9.91E37");
    EXPECT_EQ(on.errors(), (std::vector<std::string>{"2,\"La carte est occupee par un autre programme\""}));
    EXPECT_EQ(card.accesses, 0);
}

// INIT accepts a run of 1000 readings although the session keeps 100, unlike READ?, which refuses
// at once. The run then stops by itself at the limit, the readings taken stay available, and *OPC?
// answers because the run is over.
TEST(Acquisition, FillingTheReadingsMemoryStopsTheRunWithOutOfMemory) {
    SimulatedCard card(CardFault::none);
    SessionOn on(card, 100);
    on.ask("ROUT:SCAN (@2);:TRIG:COUN 1000;:INIT");
    EXPECT_EQ(on.ask("*OPC?;:DATA:POIN?"), "1;100");
    EXPECT_EQ(on.onlyErrorCode(), -225);
}

// A READ? whose answer could not hold every reading is refused before any
// is taken, naming the limit.
TEST(Acquisition, AReadBeyondTheReadingsMemoryIsRefusedBeforeItRuns) {
    SimulatedCard card(CardFault::none);
    SessionOn on(card, 100);
    // 51 scans of 2 channels are 102 readings, just over the 100 allowed.
    EXPECT_EQ(on.ask("ROUT:SCAN (@2,3);:TRIG:COUN 51;:READ?"), "");
    EXPECT_EQ(on.errors(), (std::vector<std::string>{
                               "-225,\"Out of memory;READ? of 102 readings: a session keeps 100 at most\""}));
    // The 0 shows that the refused READ? took nothing. 50 scans make exactly 100 readings, so the
    // limit itself is accepted. The expected text is one pair of codes followed by 49 more.
    EXPECT_EQ(on.ask("DATA:POIN?;:TRIG:COUN 50;:READ:RAW?"), "0;" + [] {
        std::string counts = "3072,2048";
        for (int i = 1; i < 50; ++i) counts += ",3072,2048";
        return counts;
    }());
}

// Sessions share one memory: a run that would not fit in what the others
// leave is refused at once, and a session's end gives its part back.
TEST(Acquisition, SessionsShareOneReadingsMemory) {
    SimulatedCard card(CardFault::none);
    // 150 is less than the two sessions' limits of 100 together, so the second can be refused
    // while within its own limit.
    const auto shared = std::make_shared<scpi::ReadingsMemory>(150);
    // Built outside the inner block so that it outlives the other session and can see the memory
    // come back.
    SessionOn second(card, 100, shared);
    {
        SessionOn first(card, 100, shared);
        // Takes 100 of the 150 and holds them after the run, because the readings are still kept.
        EXPECT_EQ(first.ask("ROUT:SCAN (@2);:TRIG:COUN 100;:INIT;*OPC?;:DATA:POIN?"), "1;100");
        // 60 would pass the session's own limit of 100 but not the 50 left. The refusal comes at
        // INIT, so no reading is taken.
        EXPECT_EQ(second.ask("ROUT:SCAN (@2);:TRIG:COUN 60;:INIT;:DATA:POIN?"), "0");
        const std::vector<std::string> errors = second.errors();
        // Fatal, since the next line reads the first entry.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], "-225,\"Out of memory;60 readings do not fit: 50 free of the 150 all sessions share "
                             "(vantrel-scpi --memory)\"");
        // Exactly what is left fits, which brings the free memory to 0.
        EXPECT_EQ(second.ask("TRIG:COUN 50;:INIT;*OPC?;:DATA:POIN?"), "1;50");
        EXPECT_EQ(shared->free(), 0u);
        // Fetched readings are kept; a new run forgets them first.
        EXPECT_EQ(first.ask("TRIG:COUN 10;:INIT;*OPC?;:DATA:POIN?"), "1;10");
        // The new run gave back its 100 and took 10: 150 - 50 - 10 = 90.
        EXPECT_EQ(shared->free(), 90u);
    }
    // The first session has ended and returned its 10; only the 50 of the other are still held.
    EXPECT_EQ(shared->free(), 100u);
    EXPECT_EQ(second.ask("*RST"), "");
    // *RST forgets the readings and returns their memory too, without ending the session.
    EXPECT_EQ(shared->free(), 150u);
}

// A run that only a stop ends takes the shared memory a step at a time, and
// stops with -225 once none is left.
TEST(Acquisition, AnEndlessRunStopsWhenTheSharedMemoryIsFull) {
    SimulatedCard card(CardFault::none);
    // Room for one step and 10 readings more: the second step cannot be had, and the 10 are too
    // few to be used.
    const auto shared = std::make_shared<scpi::ReadingsMemory>(scpi::BackgroundRun::reservationStep + 10);
    SessionOn on(card, scpi::BackgroundRun::defaultCapacity, shared);
    on.ask("ROUT:SCAN (@2);:TRIG:COUN INF;TIM 0;:INIT");
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Polls the status because *WAI and *OPC? are refused on an endless run.
    while (on.ask("STAT:OPER:COND?") != "0" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    // The run used up its first step entirely before it stopped, and the 10 left over were not
    // taken.
    EXPECT_EQ(on.ask("DATA:POIN?"), std::to_string(scpi::BackgroundRun::reservationStep));
    EXPECT_EQ(on.errors(),
              (std::vector<std::string>{"-225,\"Out of memory;readings memory of all sessions full\""}));
    EXPECT_EQ(shared->free(), 10u);
}

TEST(Acquisition, ABORtStopsAnEndlessRunAndKeepsItsReadings) {
    SimulatedCard card(CardFault::none);
    SessionOn on(card);
    on.ask("ROUT:SCAN (@3);:TRIG:COUN INF;:INIT");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (on.ask("DATA:POIN?") == "0") ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no reading taken";
    // The loop above makes sure at least one reading exists, so there is something for the abort
    // to keep.
    on.ask("ABOR");
    const std::string kept = on.ask("DATA:POIN?");
    // Asked twice: a run still going could add readings between the two answers.
    EXPECT_EQ(on.ask("DATA:POIN?"), kept);
    EXPECT_GT(std::stoul(kept), 0u);
    EXPECT_EQ(on.errors(), std::vector<std::string>{});
}

// Takes the answers a piece at a time, and gives them up after some.
class PieceSink final : public scpi::AnswerSink {
public:
    // The limit is on the sum of all pieces, not on one piece.
    explicit PieceSink(std::size_t acceptedBytes) : acceptedBytes_(acceptedBytes) {}
    // The check comes before the count, so a piece that would pass the limit is refused whole and
    // received stays within it.
    void write(std::string_view bytes) override {
        if (received + bytes.size() > acceptedBytes_) throw scpi::AnswersAbandoned();
        received += bytes.size();
        largest = std::max(largest, bytes.size());
    }
    std::size_t received = 0;
    // The largest single piece, which tells an answer sent in parts from one built whole and then
    // sent.
    std::size_t largest = 0;

private:
    std::size_t acceptedBytes_;
};

TEST(Acquisition, ALargeAnswerLeavesInPiecesAsItIsMade) {
    SimulatedCard card(CardFault::none);
    SessionOn on(card);
    on.ask("ROUT:SCAN (@2,4);:TRIG:COUN 50000;:INIT;*WAI");
    // Far above the 700,000 bytes expected, so this sink does not give up.
    PieceSink sink(1 << 30);
    on.session().execute("FETC?;FETC?", sink);
    // "5,-2.5," 50,000 times per FETCh?, without the last comma; ";" and LF.
    EXPECT_EQ(sink.received, 2 * (7 * 50000 - 1) + 2);
    // One FETC? answer is 349,999 bytes, so a session that handed it over in one piece would fail
    // here.
    EXPECT_LE(sink.largest, 200000u);
    EXPECT_TRUE(on.errors().empty());
}

TEST(Acquisition, ALineWhoseAnswersAreGivenUpStopsWithQueryInterrupted) {
    SimulatedCard card(CardFault::none);
    SessionOn on(card);
    on.ask("ROUT:SCAN (@2);:TRIG:COUN 50000;:INIT;*WAI");
    // The answer to FETC? is 99,999 bytes, so the sink gives up early in it.
    PieceSink sink(1000);
    on.session().execute("FETC?;:SOUR1:VOLT 2", sink);
    EXPECT_EQ(on.errors(), (std::vector<std::string>{"-410,\"Query INTERRUPTED;answers not delivered\""}));
    EXPECT_EQ(on.ask("SOUR1:VOLT?"), "9.91E37");  // the rest of the line was dropped
}

// The server's stop is looked at between the commands of a line.
TEST(Session, ALineEndsAtTheCommandDuringWhichTheServerStops) {
    SimulatedCard card(CardFault::none);
    SessionOn on(card);
    // Local sink that discards the answers and answers "not ended" to the first look and "ended"
    // to the later ones.
    struct Stopping final : scpi::AnswerSink {
        int asked = 0;
        void write(std::string_view) override {}
        bool ended() override { return ++asked > 1; }  // stopped during the first command
    } sink;
    // Each dropped command would leave its own trace: the second would replace the 5 V on output
    // 1, the third would move output 2 off 0 V.
    on.session().execute("SOUR1:VOLT 5;:SOUR1:VOLT 2;:SOUR2:VOLT 3", sink);
    EXPECT_EQ(card.outputVolts(1), 5.0);
    EXPECT_EQ(card.outputVolts(2), 0.0);
}

TEST(Acquisition, InterruptEndsAWaitFromAnotherThread) {
    SimulatedCard card(CardFault::none);
    SessionOn on(card);
    // 1E9 scans at 1 ms would last over eleven days, so *OPC? can only return because of the
    // interrupt. The count is finite because *OPC? refuses an endless run.
    on.ask("ROUT:SCAN (@3);:TRIG:COUN 1E9;TIM 1ms;:INIT");
    std::thread other([&] {
        // Gives this thread time to enter the wait of *OPC? before the interrupt comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        on.session().interrupt();
    });
    EXPECT_EQ(on.ask("*OPC?"), "1");
    // Needed before the end of the scope: the thread refers to the session, and destroying a
    // std::thread that is still joinable terminates the program.
    other.join();
}

TEST(Acquisition, ASessionEndedDuringARunLeavesNothingRunning) {
    SimulatedCard card(CardFault::none);
    {
        // The session is destroyed with its endless run still going, and the card outlives it. A
        // new session on the same card must then be able to measure.
        SessionOn on(card);
        on.ask("ROUT:SCAN (@0);:TRIG:COUN INF;:INIT");
    }
    SessionOn after(card);
    EXPECT_EQ(after.ask("MEAS? (@2)"), "5");
}

}  // namespace
}  // namespace vantrel::test

namespace vantrel::test {
namespace {

// What may run on the caller's thread: lines of status and identity common
// commands only, while no run is going.
TEST(Session, OnlyStatusAndIdentityLinesAnswerAtOnce) {
    SimulatedCard card(CardFault::none);
    SessionOn on(card);
    // One command outside the set is enough to refuse the whole line, as in "*IDN?;:READ?". An
    // empty line and one that does not parse are refused as well.
    const struct {
        const char* line;
        bool atOnce;
    } cases[] = {
        {"*IDN?", true},
        {"*idn?;*STB?;*ESR?", true},
        {"*CLS;*ESE 1;*SRE 16;*OPT?", true},
        {"*IDN?;:READ?", false},
        {"*OPC?", false},
        {"*WAI", false},
        {"*TST?", false},
        {"*RST", false},
        {"SYST:ERR?", false},
        {"MEAS? (@2)", false},
        {"", false},
        {"*IDN?;(", false},
    };
    // Only the decision is checked; the lines are not passed to execute().
    for (const auto& c : cases) EXPECT_EQ(on.session().answersAtOnce(c.line), c.atOnce) << c.line;

    // 1000 scans at 10 ms take about 10 s, so the run is still going when the next line asks.
    on.ask("ROUT:SCAN (@2);:TRIG:COUN 1000;TIM 0.01;:INIT");
    EXPECT_FALSE(on.session().answersAtOnce("*IDN?")) << "a run is going";
    // Ends the run instead of waiting out its 10 s.
    on.ask("ABOR");
}

}  // namespace
}  // namespace vantrel::test
