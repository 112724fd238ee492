// The vantrel module: the card from Python, on the family's acquisition
// core, with NumPy arrays. Names in English (PEP 8); the card's messages
// in French, as every program of the family says them.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "acquisition/generation.h"
#include "card/calibration.h"
#include "card/card_lock.h"
#include "card/output_reservation.h"
#include "card/shared_simulated_card.h"
#include "cli/values.h"
#include "cli/wave_arguments.h"
#include "python/arguments.h"
#include "python/block_stream.h"
#include "python/buffer_reading.h"
#include "python/card_session.h"
#include "python/exceptions.h"
#include "python/interruptible.h"
#include "python/wave_run.h"

namespace py = pybind11;
using namespace vantrel;
using namespace vantrel::python;

namespace {

using Name = std::variant<long long, std::string>;
// One input, or a list of them.
using Channels = std::variant<long long, std::string, std::vector<Name>>;

// A read shorter than this (values, back to back) runs on the caller's
// thread: it ends sooner than Ctrl-C would be looked at.
constexpr std::size_t shortReadValues = 4096;

// Brings the three forms Python may pass (a number, a name, a list mixing both) down to one list
// of names, in the caller's order. Numbers go through InputNameOf, so InputsOf has only text to
// check. A lone number or name gives a list of one, and an empty list stays empty.
std::vector<std::string> ChannelNames(const Channels& channels) {
    std::vector<std::string> names;
    const auto add = [&](const Name& name) {
        names.push_back(std::holds_alternative<long long>(name) ? InputNameOf(std::get<long long>(name))
                                                                : std::get<std::string>(name));
    };
    if (const auto* number = std::get_if<long long>(&channels)) add(*number);
    else if (const auto* name = std::get_if<std::string>(&channels)) add(*name);
    else for (const Name& name : std::get<std::vector<Name>>(channels)) add(name);
    return names;
}

// A string is handed on unchanged, which lets wave accept "SA1,SA2" through the same function as a
// single output. Only a number is turned into a name.
std::string OutputName(const Name& output) {
    return std::holds_alternative<long long>(output) ? OutputNameOf(std::get<long long>(output))
                                                     : std::get<std::string>(output);
}

// Checks and gathers what read, read_into and stream have in common. The command name begins each
// label, as in "read : calibre", so a refusal names the Python method that was called.
// Calibration, count and duration are left for the caller to fill in.
AcquisitionPlan PlanOf(const Channels& channels, double interval, double range,
                       const char* command) {
    const std::string what = command;
    AcquisitionPlan plan;
    // One range serves every input of the plan: it is looked up once and stored beside each
    // channel. The order InputsOf returns is the order of the columns in the arrays.
    const std::uint8_t rangeIndex = RangeOf(range, (what + " : calibre").c_str());
    for (const std::uint8_t channel : InputsOf(ChannelNames(channels), (what + " : entrée").c_str()))
        plan.inputs.push_back({channel, rangeIndex});
    // The last argument is true here and false for the duration in stream. The default interval of
    // read and read_into is 0.0, so zero has to get through this call.
    plan.interval = DurationOf(interval, (what + " : intervalle").c_str(), true);
    return plan;
}

class Card;

// The Python iterator over a scheduled acquisition. The BlockStream sits behind a unique_ptr, so
// this object can be moved out of Card::stream into Python while the run itself stays at one
// address.
class Stream {
public:
    Stream(std::shared_ptr<CardSession> session, AcquisitionPlan plan, std::size_t block, std::size_t buffer,
           bool raw)
        : session_(std::move(session)), raw_(raw), run_(std::make_unique<BlockStream>(*session_, std::move(plan), block, buffer)) {}

    // Waits for the next block in slices of signalCheckPeriod rather than in one long wait, so
    // that Ctrl-C is noticed even when blocks are far apart. The GIL is released during each slice
    // and held again for the signal check and for building the array.
    py::object next() {
        std::vector<std::uint16_t> counts;
        for (;;) {
            BlockStream::Next got;
            {
                py::gil_scoped_release release;
                got = run_->next(counts, signalCheckPeriod);
            }
            if (got == BlockStream::Next::block) break;
            if (got == BlockStream::Next::ended) {
                // A run that ended on an error raises that error here. Only an end without failure
                // becomes StopIteration, so a for loop cannot mistake a card fault for the normal
                // end of the data.
                if (const std::exception_ptr failure = run_->failure()) std::rethrow_exception(failure);
                throw py::stop_iteration();
            }
            // Reached only when the slice ran out with neither a block nor an end. Python runs its
            // signal handlers inside this call, and a nonzero result means that one of them
            // raised, as Ctrl-C normally does.
            if (PyErr_CheckSignals() != 0) {
                {
                    // The pending Python exception belongs to this thread's state, so it outlives
                    // the release, and error_already_set picks it up once the GIL is back. The
                    // interrupt goes to the session, not to run_ alone.
                    py::gil_scoped_release release;
                    session_->interrupt();
                }
                throw py::error_already_set();
            }
        }
        const std::vector<InputChoice>& inputs = run_->plan().inputs;
        const py::ssize_t columns = static_cast<py::ssize_t>(inputs.size());
        // Rows come from what was received, not from the block size asked for, so a shorter last
        // block gets a shorter array. With 3 inputs, 300 counts make 100 rows. The division needs
        // at least one input in the plan.
        const py::ssize_t rows = static_cast<py::ssize_t>(counts.size()) / columns;
        if (raw_) {
            py::array_t<std::uint16_t> block({rows, columns});
            std::copy(counts.begin(), counts.end(), block.mutable_data());
            return block;
        }
        py::array_t<double> block({rows, columns});
        double* out = block.mutable_data();
        const Calibration* calibration = run_->plan().calibration.get();
        // Counts are laid out tick by tick, one value per input, so the remainder of the index
        // gives the column. With 3 inputs, value 7 is row 2, column 1, and is converted with the
        // channel and range of inputs[1].
        for (std::size_t i = 0; i < counts.size(); ++i) {
            const InputChoice& input = inputs[i % inputs.size()];
            out[i] = CalibratedVolts(calibration, counts[i], input.channel, input.range);
        }
        return block;
    }

    void close() {
        py::gil_scoped_release release;
        run_->stopRun();
    }
    StreamCounters counters() const { return run_->counters(); }

private:
    // Declared before run_ for two reasons: run_ is built from *session_, and members are
    // destroyed in reverse order, so the run goes while the session it refers to still exists.
    std::shared_ptr<CardSession> session_;
    bool raw_;
    std::unique_ptr<BlockStream> run_;
};

// The Python face of a WaveRun, which it keeps behind a pointer: WaveRun attaches its own address
// to the session and cannot be copied or moved, while a Wave has to move from Card::wave into
// Python. Building one starts nothing.
class Wave {
public:
    Wave(std::shared_ptr<CardSession> session, GenerationPlan plan)
        : session_(std::move(session)), run_(std::make_unique<WaveRun>(*session_, std::move(plan))) {}
    void start() {
        py::gil_scoped_release release;
        run_->start();
    }
    // Stopping joins the update thread, so the GIL is released to let other Python threads go on
    // meanwhile. If the run failed, the exception leaves through this scope, and the GIL is held
    // again before it reaches Python.
    void stop() {
        py::gil_scoped_release release;
        run_->stop();
    }
    // This and summary keep the GIL: the mutex they take is held by the update thread only while
    // it copies its results, never during the run.
    bool running() const { return run_->running(); }
    GenerationSummary summary() const { return run_->summary(); }

private:
    std::shared_ptr<CardSession> session_;
    std::unique_ptr<WaveRun> run_;
};

// Owns the session and hands a share of it to each Stream and Wave it makes. Those objects can
// therefore outlive the Card in Python: the session is then closed, but its memory remains valid
// for them.
class Card {
public:
    Card(bool simulation, bool hold) {
        {
            py::gil_scoped_release release;
            session_ = std::make_shared<CardSession>(simulation, hold);
        }
        // As vantrel-acq says it: the file refused, the volts nominal.
        if (!session_->calibrationRefusal().empty()) {
            const std::string warning = std::string(programName) + " : " + session_->calibrationRefusal() +
                                        " ; volts nominaux.";
            // The warning needs the GIL, hence the scope closed above. A nonzero result means that
            // Python's filters turned the warning into an error; the constructor then throws, and
            // since the Card was never completed its destructor does not run.
            if (PyErr_WarnEx(PyExc_UserWarning, warning.c_str(), 1) != 0) throw py::error_already_set();
        }
    }
    // Also runs after an explicit close or the end of a with block, so closing the session a
    // second time is ordinary and CardSession::close has to accept it.
    ~Card() {
        py::gil_scoped_release release;
        session_->close();
    }

    void close() {
        py::gil_scoped_release release;
        session_->close();
    }
    bool closed() const { return !session_->open(); }
    bool simulation() const { return session_->simulation(); }
    bool hold() const { return session_->hold(); }
    // What the volts stand on, as vantrel-acq says it after "Volts : ".
    std::string calibration() const {
        // The day is taken at each call, not when the card opens, so the text can change while a
        // card stays open for long.
        return StandingText(session_->calibration().get(), DayText(std::chrono::system_clock::now()));
    }

    // Everything is checked before the array is allocated, so a refused argument costs no memory.
    // The array is not zeroed first: if fill throws, it is dropped and the caller never sees its
    // contents.
    py::object read(const Channels& channels, long long count, double interval,
                    double range, bool raw) {
        session_->requireOpen();
        AcquisitionPlan plan = PlanOf(channels, interval, range, "read");
        plan.calibration = session_->calibration();
        plan.count = CountOf(count, "read : nombre");
        const py::ssize_t rows = static_cast<py::ssize_t>(*plan.count);
        const py::ssize_t columns = static_cast<py::ssize_t>(plan.inputs.size());
        // The two branches differ in element type and in which pointer of the buffer is set,
        // counts or volts, never both. The size is in elements: 1000 ticks of 4 inputs make 4000.
        if (raw) {
            py::array_t<std::uint16_t> out({rows, columns});
            SampleBuffer buffer;
            buffer.counts = out.mutable_data();
            buffer.size = static_cast<std::size_t>(out.size());
            fill(plan, buffer);
            return out;
        }
        py::array_t<double> out({rows, columns});
        SampleBuffer buffer;
        buffer.volts = out.mutable_data();
        buffer.size = static_cast<std::size_t>(out.size());
        fill(plan, buffer);
        return out;
    }

    // Readings go straight into the caller's memory, with no copy in between, so after a failure
    // the old contents must not be assumed intact. The array's own shape gives the number of
    // ticks.
    py::array readInto(py::array array, const Channels& channels, double interval,
                       double range) {
        session_->requireOpen();
        AcquisitionPlan plan = PlanOf(channels, interval, range, "read_into");
        plan.calibration = session_->calibration();
        const auto columns = static_cast<py::ssize_t>(plan.inputs.size());
        // The buffer is described by a bare pointer and a size, which holds only for elements
        // packed row after row. A transposed or strided view would be filled in the wrong places.
        if (!(array.flags() & py::array::c_style) || !array.writeable())
            throw py::value_error("read_into : le tableau doit être contigu (ordre C) et modifiable");
        // The dtype is compared by identity with NumPy's own native one. A byte-swapped uint16 or
        // float64 array is thus refused instead of being filled with values in the wrong byte
        // order.
        const bool counts = py::isinstance<py::array_t<std::uint16_t>>(array) &&
                            array.dtype().is(py::dtype::of<std::uint16_t>());
        const bool volts = array.dtype().is(py::dtype::of<double>());
        if (!counts && !volts)
            throw py::type_error("read_into : le tableau doit être de float64 (volts) ou de uint16 (comptes)");
        // A flat array is accepted for a single input only, where it holds the same values as one
        // column. For 2 inputs, (500, 2) passes while (1000,) is refused.
        const bool shaped = (array.ndim() == 2 && array.shape(1) == columns) ||
                            (array.ndim() == 1 && columns == 1);
        // The order of the test matters: an array with no dimension is never shaped, so shape(0)
        // is not asked of it. Zero rows are refused too, as no tick would be read.
        if (!shaped || array.shape(0) == 0)
            throw py::value_error("read_into : le tableau doit avoir la forme (nombre, " +
                                  std::to_string(columns) + ") pour les entrées données");
        plan.count = static_cast<std::uint64_t>(array.shape(0));
        SampleBuffer buffer;
        if (volts) buffer.volts = static_cast<double*>(array.mutable_data());
        else buffer.counts = static_cast<std::uint16_t*>(array.mutable_data());
        buffer.size = static_cast<std::size_t>(array.size());
        fill(plan, buffer);
        return array;
    }

    // Count and duration are each optional and set independently in the plan, and giving both is
    // not refused here. The block is counted in ticks, not values: 100 ticks of 3 inputs make 300
    // values.
    Stream stream(const Channels& channels, double interval, long long block,
                  double range, bool raw, std::optional<long long> count, std::optional<double> duration,
                  long long buffer) {
        session_->requireOpen();
        AcquisitionPlan plan = PlanOf(channels, interval, range, "stream");
        plan.calibration = session_->calibration();
        const std::uint64_t blockTicks = CountOf(block, "stream : bloc");
        const std::uint64_t depth = CountOf(buffer, "stream : tampon");
        if (count) plan.count = CountOf(*count, "stream : nombre");
        if (duration) plan.duration = DurationOf(*duration, "stream : durée", false);
        return Stream(session_, std::move(plan), blockTicks, depth, raw);
    }

    void send(const Name& output, std::optional<double> volts, std::optional<long long> code) {
        const int channel = OutputOf(OutputName(output), "send : sortie");
        // The two are equal when both are given or neither is, so one test refuses both cases. A
        // value of 0 still counts as given, because presence is compared and not the value.
        if (volts.has_value() == code.has_value())
            throw py::type_error("send : donner soit la tension en volts, soit code=");
        std::uint16_t value = 0;
        if (volts) {
            // Within the output's bounds, then to a code through its calibration.
            CodeOfVolts(*volts, "send : valeur");
            // The result of CodeOfVolts above is dropped: that call is there for its refusal, and
            // the code sent is this one. The calibration pointer is used within the same
            // expression that obtains it, so a temporary owner would last long enough.
            value = CalibratedCode(session_->calibration().get(), channel, *volts);
        } else {
            value = CodeOf(*code, "send : valeur");
        }
        py::gil_scoped_release release;
        session_->send(channel, value);
    }

    void reset() {
        py::gil_scoped_release release;
        session_->reset();
    }

    // Rewrites the Python arguments as the texts of the command line and lets ParseWave judge
    // them, so both ways in share one set of rules. An argument left at None leaves its text
    // untouched, and the parser sees it as not given.
    Wave wave(const Name& outputs, const std::string& shape, std::optional<double> frequency,
              std::optional<double> amplitude, std::optional<double> offset, std::optional<double> phase,
              std::optional<double> duty, std::optional<std::string> file, double interval,
              std::optional<long long> periods, std::optional<double> duration, std::optional<bool> hold) {
        session_->requireOpen();
        cli::WaveTexts texts;
        texts.outputs = OutputName(outputs);
        texts.shape = shape;
        // The unit is appended because the texts carry it: Hz, V and s here, while phase and duty
        // go as bare numbers.
        if (frequency) texts.frequency = NumberText(*frequency) + "Hz";
        if (amplitude) texts.amplitude = NumberText(*amplitude) + "V";
        if (offset) texts.offset = NumberText(*offset) + "V";
        if (phase) texts.phase = NumberText(*phase);
        if (duty) texts.duty = NumberText(*duty);
        if (file) texts.file = *file;
        // Zero is written without a unit, unlike the other intervals.
        texts.interval = interval == 0.0 ? "0" : NumberText(interval) + "s";
        if (periods) texts.periods = std::to_string(*periods);
        if (duration) texts.duration = NumberText(*duration) + "s";
        // An explicit hold=False overrides a card opened with hold=True; only None falls back to
        // the card's setting.
        texts.hold = hold.value_or(session_->hold());
        GenerationPlan plan = cli::ParseWave(texts);
        plan.calibration = session_->calibration();
        return Wave(session_, std::move(plan));
    }

private:
    // Shared by read and read_into. The plan must already have its count, which is dereferenced
    // here without a test, and the buffer must have room for count times inputs values.
    void fill(const AcquisitionPlan& plan, SampleBuffer buffer) {
        // Declared outside the inner scope so that the session stays in use until the read is
        // over, on both paths below. Getting the lock may have to wait, so the GIL is released for
        // that step alone.
        std::shared_lock<std::shared_mutex> inUse;
        {
            py::gil_scoped_release release;
            inUse = session_->use();
        }
        const auto values = static_cast<std::size_t>(*plan.count) * plan.inputs.size();
        // With 4 inputs, 1024 ticks make 4096 values and stay on this thread; 1025 ticks make 4100
        // and do not. Any interval other than zero takes the longer path, even for one value,
        // since the waiting could last. Nothing requests the local stop.
        if (plan.interval.count() == 0 && values <= shortReadValues) {
            py::gil_scoped_release release;
            StopRequest stop;
            ReadIntoBuffer(plan, buffer, stop);
            return;
        }
        CardSession& session = *session_;
        // Both callbacks capture locals by reference, so RunInterruptibly must be done with them
        // before it returns. The second one releases the GIL and so has to be entered with the GIL
        // held.
        RunInterruptibly([&](StopRequest& stop) { ReadIntoBuffer(plan, buffer, stop); },
                         [&] {
                             py::gil_scoped_release release;
                             session.interrupt();
                         });
    }

    std::shared_ptr<CardSession> session_;
};

}  // namespace

PYBIND11_MODULE(vantrel, m) {
    m.doc() = R"(The Vantrel data-acquisition card from Python.

Open the card with :class:`Card` (``simulation=True`` for the shared
simulated card), read inputs into NumPy arrays, stream them in blocks,
drive the outputs and their waveforms. The rules are those of every
program of the family (vantrel-acq, the panel, the recorder): the same
bounds, refusals, reservations and resets, and the card's faults raised
with their French messages.)";
    m.attr("__version__") = VANTREL_VERSION;

    RegisterExceptions(m);


    // Each counter property takes a fresh snapshot, so two of them read in a row during a run may
    // not describe the same moment. __exit__ returns None, which lets an exception raised in the
    // with block carry on.
    py::class_<Stream>(m, "Stream", R"(Blocks of readings taken on a schedule (see :meth:`Card.stream`).

Iterate over it for arrays of shape (ticks, inputs); it ends with the
count or duration given, or with :meth:`close` (or the ``with`` block).
The queue between the card and the reader is bounded: a reader that falls
behind makes the acquisition wait, and the ticks it could not take on time
are counted in :attr:`late` and :attr:`skipped`; nothing taken is lost.)")
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", &Stream::next)
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](Stream& s, py::args) { s.close(); })
        .def("close", &Stream::close, "Stops the acquisition at once (the blocks not read are dropped).")
        .def_property_readonly("ticks", [](const Stream& s) { return s.counters().ticks; },
                               "Ticks taken so far (as of the last block handed over).")
        .def_property_readonly("samples", [](const Stream& s) { return s.counters().samples; },
                               "Readings taken so far.")
        .def_property_readonly("late", [](const Stream& s) { return s.counters().late; },
                               "Ticks taken after their deadline.")
        .def_property_readonly("skipped", [](const Stream& s) { return s.counters().skipped; },
                               "Ticks passed over: their deadline had gone by before the previous tick ended.")
        .def_property_readonly("blocks", [](const Stream& s) { return s.counters().blocks; },
                               "Blocks handed to the reader.");

    // __enter__ goes through the Python object so that it can return that same object after
    // starting it. If start throws, Python neither runs the body nor calls __exit__. Leaving the
    // block calls stop, which may itself raise the failure that ended the run.
    py::class_<Wave>(m, "Wave", R"(A waveform on one or both outputs (see :meth:`Card.wave`).

Started by :meth:`start` or by entering a ``with`` block; stopped by
:meth:`stop` or at the block's end. While it runs its outputs are
reserved: another program's send to them is refused. At its end its
outputs go back to 0 V unless it holds them.)")
        .def("start", &Wave::start, "Reserves the outputs and starts the updates (OutputReserved when another program has one).")
        .def("stop", &Wave::stop, "Stops the updates; the outputs go back to 0 V unless held.")
        .def("__enter__", [](py::object self) { self.cast<Wave&>().start(); return self; })
        .def("__exit__", [](Wave& w, py::args) { w.stop(); })
        .def_property_readonly("running", &Wave::running, "Whether the updates go on.")
        .def_property_readonly("updates", [](const Wave& w) { return w.summary().updates; },
                               "Updates sent by the last run, once it has ended.")
        .def_property_readonly("late", [](const Wave& w) { return w.summary().late; },
                               "Updates of the last run sent after their time.")
        .def_property_readonly("skipped", [](const Wave& w) { return w.summary().skipped; },
                               "Updates of the last run passed over.")
        .def_property_readonly("worst_lateness", [](const Wave& w) {
            // The count is in nanoseconds: 2500000 gives 0.0025 s.
            return static_cast<double>(w.summary().worstLateness.count()) * 1e-9; },
                               "The longest delay of the last run, in seconds, from an update's time to its value on the output.");

    // Options that are easily confused are keyword-only: Card(True) is refused, and a second
    // positional argument of send is always volts, never a code.
    py::class_<Card>(m, "Card", R"(The card, as every program of the family holds it.

``Card(simulation=True)`` is the shared simulated card of the user (the one
``vantrel-acq --simulation`` and the panel use); ``Card()`` is the real card,
through its I/O ports, under its lock. A guardian process resets the
outputs this program drove if it dies without doing so. Leaving the
``with`` block (or :meth:`close`) stops the streams and waveforms and
returns the outputs this program drove to 0 V, unless opened with
``hold=True``. One card may be open at a time in a program.)")
        .def(py::init<bool, bool>(), py::kw_only(), py::arg("simulation") = false, py::arg("hold") = false)
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](Card& c, py::args) { c.close(); })
        .def("close", &Card::close, "Stops the runs, resets the outputs driven (unless held) and gives the card back.")
        .def_property_readonly("closed", &Card::closed, "Whether the card was given back.")
        .def_property_readonly("simulation", &Card::simulation, "Whether it is the shared simulated card.")
        .def_property_readonly("hold", &Card::hold, "Whether the outputs keep their values at the end.")
        .def_property_readonly("calibration", &Card::calibration,
                               R"(What the volts stand on, in French as vantrel-acq says it: "sans étalonnage",
"étalonnage du 2026-12-31, échéance 2027-12-31" or "étalonnage échu depuis
le 2027-12-31". The card's calibration is found when it opens; a file
refused gives a warning saying why, and nominal volts.)")
        .def("read", &Card::read, py::arg("channels"), py::arg("count") = 1, py::arg("interval") = 0.0,
             py::arg("range") = 10.0, py::kw_only(), py::arg("raw") = false,
             R"(Reads the inputs count times, interval seconds apart (0: back to back).

channels: an input (0..7 or "EA0".."EA7") or a list of them, each once.
range: the full scale in volts, 10, 5, 2.5, 1.25 or 1.
Returns an array of shape (count, len(channels)): volts (float64), or the
raw 12-bit counts (uint16) with raw=True. Ctrl-C ends it at once.)")
        .def("read_into", &Card::readInto, py::arg("array"), py::arg("channels"), py::arg("interval") = 0.0,
             py::arg("range") = 10.0,
             R"(Fills array, of shape (count, len(channels)), with readings: volts into
float64, counts into uint16. Returns the array.)")
        .def("stream", &Card::stream, py::arg("channels"), py::arg("interval"), py::kw_only(),
             py::arg("block") = 100, py::arg("range") = 10.0, py::arg("raw") = false,
             py::arg("count") = py::none(), py::arg("duration") = py::none(), py::arg("buffer") = 16,
             R"(Reads the inputs every interval seconds, in blocks of block ticks.

Returns a :class:`Stream`: iterate over it for arrays of shape
(block, len(channels)) (the last one may be shorter). It runs for count
ticks, for duration seconds, or until closed. buffer: the blocks held
for a reader that falls behind.)")
        .def("send", &Card::send, py::arg("output"), py::arg("volts") = py::none(), py::kw_only(),
             py::arg("code") = py::none(),
             R"(Sets an output: card.send("SA1", 2.5) in volts (-10 to 9.995, to the
nearest code), or card.send(1, code=0xA00). Refused on an output another
program reserved (OutputReserved).)")
        .def("reset", &Card::reset, "Both outputs to 0 V.")
        .def("wave", &Card::wave, py::arg("outputs"), py::arg("shape"), py::kw_only(),
             py::arg("frequency") = py::none(), py::arg("amplitude") = py::none(), py::arg("offset") = py::none(),
             py::arg("phase") = py::none(), py::arg("duty") = py::none(), py::arg("file") = py::none(),
             py::arg("interval") = 0.001, py::arg("periods") = py::none(), py::arg("duration") = py::none(),
             py::arg("hold") = py::none(),
             R"(A waveform on "SA1", "SA2" or "SA1,SA2", as vantrel-acq wave makes it.

shape: sine, square, triangle, ramp-up, ramp-down, dc or arb (file: a CSV
table of volts). frequency in Hz, amplitude (the peak) and offset in
volts, phase in degrees, duty (square) as a share of the period, interval
between updates in seconds (1 ms at least), periods or duration (seconds)
for its length. hold: the last values stay at its end (by default, as the
card). Returns a :class:`Wave`, not started: use it in a with block, or
call start() and stop().)");
}
