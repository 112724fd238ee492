// IEEE 488.2 common commands and the SYSTem subsystem.
#include <cstdio>

#include "actions/self_test.h"
#include "scpi/data_format.h"
#include "scpi/session.h"
#include "scpi/values.h"

namespace vantrel::scpi {

// Ends in one of two ways: a normal return once the run is over, or AnswersAbandoned when nobody
// wants the answers any more. Without a sink the wait cannot be given up.
void Session::waitForRun() {
    const auto unwanted = [this] { return sink_ != nullptr && sink_->abandoned(); };
    run_.wait(unwanted);
    // Asked again because the wait itself does not tell which of the two ended it; the throw keeps
    // callers from answering.
    if (unwanted()) throw AnswersAbandoned();
}

void Session::waitForFiniteRun() {
    // Tested before waiting, since an endless run would keep the session blocked; the client gets
    // -221 instead.
    if (run_.runningEndless()) throw ScpiError(code::settingsConflict, "endless acquisition");
    waitForRun();
    noteRunEnd();
}

// The handlers capture this and live in the session's own tree, so a Session that was copied or
// moved would carry handlers pointing at the old object.
void Session::addCommonCommands() {
    tree_.add("*IDN", true, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        // The third of the four fields tells a simulated card (SIMULATION) from a real one (0).
        return "Vantrel,vantrel-scpi," + std::string(identity_.simulated ? "SIMULATION" : "0") + "," +
               identity_.version;
    });
    // No option installed.
    tree_.add("*OPT", true, [](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        return "0";
    });
    tree_.add("*RST", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        run_.clear();
        // Drops an *OPC still waiting for the run just cleared, so that it cannot report
        // completion after the reset.
        completionPending_ = false;
        resetSettings();
        wave_.reset();
        function_ = {dcFunction, dcFunction};
        rampSymmetry_ = {100.0, 100.0};
        peakToPeak_ = {true, true};
        // The card comes last: if it fails or an output is held elsewhere, the session's own
        // settings are already back at their defaults. The release and the reset lock separately,
        // so another session may claim an output in between; resetFree then leaves it alone and
        // names the holder.
        outputs_.releaseAll(this);
        // Another client's waveform runs on: its output is left alone, and
        // the client told by whom it is held.
        if (const std::optional<std::string> held = outputs_.resetFree(this))
            throw ScpiError(code::settingsConflict, *held);
        return std::nullopt;
    });
    tree_.add("*CLS", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        status_.clearEvents();
        // Cancels a waiting *OPC but leaves the run itself going.
        completionPending_ = false;
        return std::nullopt;
    });
    tree_.add("*ESE", false, [this](const Call& call) -> std::optional<std::string> {
        status_.eventEnable = static_cast<std::uint8_t>(RegisterValue(call, 255));
        return std::nullopt;
    });
    tree_.add("*ESE", true, [this](const Call& call) {
        ExpectParameters(call, 0, 0);
        return Number(status_.eventEnable);
    });
    tree_.add("*ESR", true, [this](const Call& call) {
        ExpectParameters(call, 0, 0);
        // Reading clears the register, so the value is copied first; a second *ESR? gives 0 unless
        // a new event came in between.
        const unsigned value = status_.eventStatus;
        status_.eventStatus = 0;
        return Number(value);
    });
    tree_.add("*SRE", false, [this](const Call& call) -> std::optional<std::string> {
        // The request-service bit cannot be enabled: it is masked out, so *SRE 255 reads back as
        // 255 less that bit.
        status_.serviceEnable = static_cast<std::uint8_t>(RegisterValue(call, 255) & ~stb::requestService);
        return std::nullopt;
    });
    tree_.add("*SRE", true, [this](const Call& call) {
        ExpectParameters(call, 0, 0);
        return Number(status_.serviceEnable);
    });
    tree_.add("*STB", true, [this](const Call& call) {
        ExpectParameters(call, 0, 0);
        return Number(statusByte());
    });
    tree_.add("*OPC", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        // Never blocks: during a run the completion is only noted as pending, and with no run the
        // event bit is set at once. The query form below waits instead.
        if (run_.running()) completionPending_ = true;
        else status_.eventStatus |= esr::operationComplete;
        return std::nullopt;
    });
    tree_.add("*OPC", true, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        waitForFiniteRun();
        return "1";
    });
    tree_.add("*WAI", false, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        waitForFiniteRun();
        return std::nullopt;
    });
    tree_.add("*TST", true, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        // The test needs the card to itself, so this session's run is stopped before the outputs
        // are locked.
        run_.abort();
        int status = 1;
        // Refused while another client holds an output: the test drives both.
        outputs_.whileHeld(
            [&] {
                std::FILE* sink = std::fopen("/dev/null", "w");
                if (!sink) throw ScpiError(code::executionError, "no /dev/null");
                status = RunLoopbackSelfTest(sink, '.', identity_.refusedAdvice);
                std::fclose(sink);
            },
            this);
        // The error is queued rather than thrown, so a failed test gives both the answer 1 and a
        // -330 entry.
        if (status != 0) pushError(ScpiError(code::selfTestFailed));
        return status == 0 ? "0" : "1";
    });
}

void Session::addSystemCommands() {
    const auto nextError = [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        // Removes the entry it returns, so a client reads until it gets code 0 to empty the queue.
        return status_.errors.next();
    };
    tree_.add("SYSTem:ERRor[:NEXT]", true, nextError);
    tree_.add("SYSTem:ERRor:COUNt", true, [this](const Call& call) {
        ExpectParameters(call, 0, 0);
        return Number(static_cast<unsigned>(status_.errors.count()));
    });
    tree_.add("SYSTem:VERSion", true, [](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        return "1999.0";
    });
    tree_.add("SYSTem:HELP:HEADers", true, [this](const Call& call) -> std::optional<std::string> {
        ExpectParameters(call, 0, 0);
        std::string list;
        // The tree is read when the query arrives, not when this handler is added, so commands
        // added later are listed too.
        for (const std::string& header : tree_.headers()) list += header + "\n";
        // The list holds newlines, which would end a plain answer early; a block gives its length
        // first. A list of 1234 bytes starts with #41234.
        return DefiniteBlock(list);
    });
}

}  // namespace vantrel::scpi
