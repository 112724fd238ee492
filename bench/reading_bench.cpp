// A whole reading on the simulated card: conversion, coefficients, texts;
// on a private card, and on the shared card (a flock taken and released,
// and the state in a mapped file, for each conversion).
#include <stdlib.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "panel/actions/reading.h"
#include "card/ports.h"
#include "card/shared_simulated_card.h"
#include "card/simulated_card.h"

namespace {

// Readings of each input in turn, on card.
void TakeReadings(benchmark::State& state, vantrel::PortBackend& card) {
    vantrel::ScopedPortBackend use(card);
    vantrel::PlainReadingFields fields;
    int channel = 0;
    for (auto _ : state) {
        vantrel::TakeReading(0, channel, fields, '.');
        channel = (channel + 1) & 7;
        benchmark::DoNotOptimize(fields.valX.data());
    }
}

void TakeReadingOnSimulatedCard(benchmark::State& state) {
    vantrel::SimulatedCard card(vantrel::CardFault::none, [] { return 0.0; });
    TakeReadings(state, card);
}
BENCHMARK(TakeReadingOnSimulatedCard);

void TakeReadingOnSharedSimulatedCard(benchmark::State& state) {
    char pattern[] = "/tmp/vantrel-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("mkdtemp");
        return;
    }
    {
        vantrel::SharedSimulatedCard card(vantrel::CardFault::none, pattern);
        TakeReadings(state, card);
    }
    std::filesystem::remove_all(pattern);
}
BENCHMARK(TakeReadingOnSharedSimulatedCard);

}  // namespace
