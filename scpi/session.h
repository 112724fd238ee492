// One client of the instrument: its parser state, error queue, status
// registers, settings and acquisition. Lines are executed one at a time on
// the client's own thread; only interrupt() may be called from another.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/sample.h"
#include "scpi/answer_sink.h"
#include "scpi/background_run.h"
#include "scpi/card_outputs.h"
#include "scpi/command_tree.h"
#include "scpi/data_format.h"
#include "scpi/errors.h"
#include "scpi/readings_memory.h"
#include "scpi/status_model.h"
#include "scpi/values.h"
#include "scpi/wave_generator.h"

namespace vantrel::scpi {

struct Identity {
    std::string version = "0";
    bool simulated = false;
    // What the self-test says after a refused port access.
    std::string refusedAdvice;
    // Told of every failure of the card, with the panel's own text (called
    // on the client's thread).
    std::function<void(const std::string& entry)> onCardFailure;
    // The memory the readings of every session of the server share; none:
    // each session's own capacity alone bounds them.
    std::shared_ptr<ReadingsMemory> readingsMemory;
    // The client's address, as another client refused an output it holds
    // is told ("127.0.0.1:45678").
    std::string client;
    // The waveforms' and the timed runs' threads in real time, their lines
    // told there; none: the ordinary scheduling.
    std::optional<RealtimeReport> realtime;
};

// What starts the scans of a run: IMMediate, at once (INITiate, READ?,
// *TRG); INTernal, an edge of a channel's readings at a level, each
// trigger keeping a window of samples scans, preTrigger of them before it.
struct RunTrigger {
    bool internal = false;
    std::optional<std::uint8_t> channel;  // none: the scan list's first
    double level = 0.0;                   // as the readings are given: volts, or X when scaled
    TriggerSlope slope = TriggerSlope::rising;
    std::uint64_t samples = 1;     // SAMPle:COUNt: scans per trigger
    std::uint64_t preTrigger = 0;  // SAMPle:COUNt:PRETrigger
};

class Session {
public:
    Session(CardOutputs& outputs, Identity identity, std::size_t readingsCapacity = BackgroundRun::defaultCapacity);
    // The waveforms stopped, the outputs held given back.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Executes one line (its LF removed; a CR is ignored). The responses of
    // its queries go to the sink as they are made, joined by ";", with a
    // final LF; nothing when it had none. When the sink gives the answers up,
    // the rest of the line is dropped with -410. While a query waits for the
    // acquisition, the sink is asked whether its answer is still wanted; when
    // it is not, the acquisition is stopped.
    void execute(std::string_view line, AnswerSink& sink);
    // The same, the responses returned whole.
    std::string execute(std::string_view line);
    // The client's line went beyond the limit: -363.
    void inputOverrun() { pushError(ScpiError(code::inputBufferOverrun)); }
    // From any thread: the acquisition stops (a READ? or *WAI waiting for it
    // returns).
    void interrupt() noexcept { run_.requestStop(); }
    // Stops the acquisition and waits for it (the client's thread).
    void abortAcquisition() { run_.abort(); }
    // The status byte as *STB? answers it, for a serial poll between lines
    // (the client's thread, or another while no line runs), with MAV as
    // the one holding the answers says.
    std::uint8_t serialPoll(bool messageAvailable) { return statusSummary().byte(messageAvailable); }
    // The same without MAV, to be completed by the one holding the answers.
    StatusSummary statusSummary();
    // An acquisition or a waveform of this session is going (any thread).
    bool runningInBackground() const { return run_.running() || wave_.running(); }
    // The line holds only common queries and commands of the status and the
    // identity (*IDN?, *STB?, *ESR?, *CLS, *ESE, *SRE, *OPT?) and no run is
    // going: it neither waits nor touches the card, and its answers are short.
    bool answersAtOnce(std::string_view line) const;

private:
    void addCommonCommands();
    void addSystemCommands();
    void addOutputCommands();
    void addInputCommands();
    void addAcquisitionCommands();
    void addStatusCommands();
    void addWaveCommands();
    void addTriggerCommands();
    void changeWave(int output, const std::function<void(Waveform&)>& change);
    // OUTPut ON|OFF: the output held while its waveform runs.
    void switchWave(int output, bool on);
    std::uint16_t operationCondition() const;
    // Readings taken: the questionable bits follow their saturation.
    void noteReadings(const ReadingsNote& note);
    // Those of the run, taken since last asked.
    void noteRunReadings();

    void pushError(const ScpiError& error);
    void noteRunEnd();
    // *STB? within a line: MAV while answers of the line wait, or the
    // sink's answers of earlier lines.
    std::uint8_t statusByte();
    void resetSettings();
    // Waits for the acquisition to end; AnswersAbandoned (the run stopped)
    // when the answer stops being wanted meanwhile.
    void waitForRun();
    // *WAI and *OPC?: -221 for a run that only a stop ends.
    void waitForFiniteRun();
    std::optional<Coefficients> activeCoefficients() const;
    // Starts the next response of the line (after a ";" for the second).
    void beginAnswer();
    using ReadingsSlice = std::function<std::vector<StoredReading>(std::size_t first, std::size_t count)>;
    // count readings as one response, volts or raw counts in the data
    // format, made and written a piece at a time. block: a definite-length
    // block in ASCii too.
    void sendReadings(std::size_t count, bool raw, bool block, const std::optional<Coefficients>& coefficients,
                      const ReadingsSlice& slice);
    void startRun();

    CardOutputs& outputs_;
    Identity identity_;
    CommandTree tree_;
    StatusModel status_;
    std::vector<std::string> path_;

    bool completionPending_ = false;
    // During execute().
    AnswerSink* sink_ = nullptr;
    bool answered_ = false;

    std::array<std::uint8_t, 8> ranges_{};
    Coefficients coefficients_;
    bool scaled_ = false;
    std::vector<std::uint8_t> scan_;
    std::chrono::nanoseconds interval_{0};
    std::optional<std::uint64_t> count_;
    RunTrigger trigger_;
    DataFormat format_ = DataFormat::ascii;
    ByteOrder order_ = ByteOrder::normal;
    BackgroundRun run_;
    // Waveforms: each output's function (an index of the table in
    // wave_commands.cpp; 4 is DC), the ramp's symmetry, the amplitude's unit.
    static constexpr std::size_t dcFunction = 4;
    std::array<std::size_t, 2> function_{dcFunction, dcFunction};
    std::array<double, 2> rampSymmetry_{100.0, 100.0};
    std::array<bool, 2> peakToPeak_{true, true};
    WaveGenerator wave_;
};

// Checks the number of parameters: -109 when fewer than least, -108 when
// more than most.
void ExpectParameters(const Call& call, std::size_t least, std::size_t most);
// A register's value, 0 to most (a number is rounded): -222 beyond.
unsigned RegisterValue(const Call& call, unsigned most);
// A register's value as a query answers it.
std::optional<std::string> Number(unsigned value);
// The optional MINimum | MAXimum | DEFault of a setting's query, as the
// limits say; nothing without a parameter.
std::optional<double> QueriedLimit(const Call& call, const NumericLimits& limits);

}  // namespace vantrel::scpi
