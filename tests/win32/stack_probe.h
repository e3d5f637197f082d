#pragma once

#include <cstdint>

// What one probed call left behind: how far ESP moved across it (0 when balanced) and which of the
// callee-saved registers came back changed (bit 0 EBX, 1 ESI, 2 EDI, 3 EBP).
struct ProbeOutcome {
    int32_t espDrift;
    uint32_t clobbered;
};

extern "C" void travik_probe_call(void (*body)(void*), void* context, ProbeOutcome* outcome);

// Runs call() from hand-written code that notes ESP and the callee-saved registers before and
// compares them after. A library function with another calling convention than the loader assumes
// removes too many or too few argument bytes, which shows here as drift (or, when it wrecks a
// return address first, as a crash the program reports).
template <typename Call>
ProbeOutcome probeCall(Call& call)
{
    ProbeOutcome outcome{};
    travik_probe_call([](void* context) { (*static_cast<Call*>(context))(); }, &call, &outcome);
    return outcome;
}
