// A whole reading on the simulated card: conversion, coefficients, texts.
#include <benchmark/benchmark.h>

#include "actions/reading.h"
#include "card/ports.h"
#include "card/simulated_card.h"

namespace {

void TakeReadingOnSimulatedCard(benchmark::State& state) {
    vantrel::SimulatedCard card(vantrel::CardFault::none, [] { return 0.0; });
    vantrel::ScopedPortBackend use(card);
    vantrel::PlainReadingFields fields;
    int channel = 0;
    for (auto _ : state) {
        vantrel::TakeReading(0, channel, fields, '.');
        channel = (channel + 1) & 7;
        benchmark::DoNotOptimize(fields.valX.data());
    }
}
BENCHMARK(TakeReadingOnSimulatedCard);

}  // namespace
