// Waiting for the card without the GIL, and Ctrl-C honoured at once: the
// work runs on a thread of its own while the caller's thread, the GIL
// released, looks at Python's signals every few milliseconds. On
// KeyboardInterrupt (or any signal handler's exception) the work is asked
// to stop, waited for, and the exception raised.
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "acquisition/stop_request.h"

namespace vantrel::python {

// How often a wait looks at the signals.
inline constexpr std::chrono::milliseconds signalCheckPeriod{20};

// Runs work(stop) to its end; onInterrupt runs (with the GIL) before the
// signal's exception is raised. The work's own exception is rethrown.
inline void RunInterruptibly(const std::function<void(StopRequest&)>& work,
                             const std::function<void()>& onInterrupt) {
    StopRequest stop;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work(stop);
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard lock(mutex);
        finished = true;
        done.notify_all();
    });
    for (;;) {
        bool over = false;
        {
            pybind11::gil_scoped_release release;
            std::unique_lock lock(mutex);
            over = done.wait_for(lock, signalCheckPeriod, [&] { return finished; });
        }
        if (over) break;
        if (PyErr_CheckSignals() != 0) {
            stop.request();
            {
                pybind11::gil_scoped_release release;
                worker.join();
            }
            onInterrupt();
            throw pybind11::error_already_set();
        }
    }
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace vantrel::python
