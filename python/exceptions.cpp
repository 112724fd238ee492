/*
 * Creates the module's Python exception classes and turns C++ failures into them.
 * RegisterExceptions first fills the file-wide classes table, then registers a translator that
 * pybind11 calls when a C++ exception leaves a bound function. The translator rethrows the
 * failure, lets the catch clauses pick the class, and sets the Python error with the failure's own
 * text.
 */
#include "python/exceptions.h"

#include <string>

#include "acquisition/waveform.h"
#include "card/card_lock.h"
#include "card/failures.h"
#include "card/output_guardian.h"
#include "card/output_reservation.h"
#include "card/shared_simulated_card.h"
#include "cli/values.h"
#include "python/card_session.h"

namespace py = pybind11;

namespace vantrel::python {
namespace {

// Each pointer holds a reference that is not released, so the classes stay valid for the
// translator even if a script deletes the module's attributes.
struct Classes {
    PyObject* cardError;
    PyObject* busy;
    PyObject* lockFile;
    PyObject* noCard;
    PyObject* refused;
    PyObject* timeout;
    PyObject* sharedRefused;
    PyObject* reserved;
    PyObject* outputsReset;
    PyObject* waveform;
    PyObject* value;
    PyObject* guardian;
    PyObject* alreadyOpen;
    PyObject* closed;
};
// At namespace scope because pybind11 takes the translator as a plain function pointer, so the
// lambda cannot capture the table.
Classes classes{};

PyObject* Make(py::module_& module, const char* name, const char* doc, PyObject* base,
               PyObject* second = nullptr) {
    // Python requires the dotted form "module.Class" here and refuses a name without a dot.
    const std::string full = std::string("vantrel.") + name;
    PyObject* bases = second ? PyTuple_Pack(2, base, second) : PyTuple_Pack(1, base);
    PyObject* cls = PyErr_NewExceptionWithDoc(full.c_str(), doc, bases, nullptr);
    // The tuple took its own references to the base classes, so this frees the tuple alone.
    Py_DECREF(bases);
    if (!cls) throw py::error_already_set();
    // add_object takes a reference of its own; the one from the creation goes to the caller.
    module.add_object(name, py::handle(cls));
    return cls;
}

}  // namespace

void RegisterExceptions(py::module_& m) {
    Classes& c = classes;
    // Made first, since the classes below take it as their base.
    c.cardError = Make(m, "CardError", "A failure of the card or of its use; its text is the family's French message.",
                       PyExc_Exception);
    c.busy = Make(m, "CardBusy", "Another program kept the card for longer than a program waits.", c.cardError);
    c.lockFile = Make(m, "CardLockError", "The card's lock file could not be opened.", c.cardError);
    c.noCard = Make(m, "NoCard", "No card answers at its address.", c.cardError);
    c.refused = Make(m, "PortAccessRefused", "The process may not reach the card's ports.", c.cardError);
    c.timeout = Make(m, "CardTimeout", "A conversion never ended within its wait.", c.cardError);
    c.sharedRefused = Make(m, "SharedCardRefused", "The shared simulated card's file cannot be trusted or used.",
                           c.cardError);
    c.reserved = Make(m, "OutputReserved", "The output is reserved by another program (its waveform).",
                      c.cardError);
    c.outputsReset = Make(m, "OutputsReset", "Another program reset an output this program drives.", c.cardError);
    // With ValueError as second base, a script can catch this either as a CardError or as an
    // ordinary ValueError.
    c.waveform = Make(m, "WaveformError", "A waveform that cannot be sent.", c.cardError, PyExc_ValueError);
    c.value = Make(m, "ValueRefused", "A value outside what the family takes (an output, an input, a range...).",
                   c.cardError, PyExc_ValueError);
    c.guardian = Make(m, "GuardianError", "The guardian of the outputs could not be started.", c.cardError);
    c.alreadyOpen = Make(m, "CardAlreadyOpen", "A card is open in this program already.", c.cardError);
    c.closed = Make(m, "CardClosed", "The card was closed.", c.cardError);

    // An exception that matches none of the clauses leaves the lambda, and pybind11 offers it to
    // the translators registered before this one.
    py::register_exception_translator([](std::exception_ptr failure) {
        // PyErr_SetString reads the text as UTF-8, so the accented messages must be in that
        // encoding.
        const auto raise = [](PyObject* cls, const std::exception& e) { PyErr_SetString(cls, e.what()); };
        try {
            // Rethrowing a null exception_ptr is undefined, hence the test.
            if (failure) std::rethrow_exception(failure);
        } catch (const ECardBusy& e) {
            raise(classes.busy, e);
        } catch (const ECardLockFile& e) {
            raise(classes.lockFile, e);
        } catch (const ENoCard& e) {
            raise(classes.noCard, e);
        } catch (const EPrivilege& e) {
            raise(classes.refused, e);
        } catch (const ECardTimeout& e) {
            raise(classes.timeout, e);
        } catch (const ESharedCardRefused& e) {
            raise(classes.sharedRefused, e);
        } catch (const EOutputReserved& e) {
            raise(classes.reserved, e);
        } catch (const EOutputsReset& e) {
            raise(classes.outputsReset, e);
        } catch (const EWaveform& e) {
            raise(classes.waveform, e);
        } catch (const EGuardianFailure& e) {
            raise(classes.guardian, e);
        } catch (const ECardAlreadyOpen& e) {
            raise(classes.alreadyOpen, e);
        } catch (const ECardClosed& e) {
            raise(classes.closed, e);
        } catch (const PanelFailure& e) {
            // Clauses are tried from the top, so this base of ECardAlreadyOpen and ECardClosed
            // must stay below them; placed higher, it would turn both into a plain CardError.
            raise(classes.cardError, e);
        } catch (const cli::EBadArgument& e) {
            raise(classes.value, e);
        }
    });
}

}  // namespace vantrel::python
