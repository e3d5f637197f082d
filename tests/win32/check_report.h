#pragma once

#include <string>

// Prints "PASS name" or "FAIL name: detail" per check and counts them; the stage script adds up the
// counts of every run.
class CheckReport {
public:
    // Installs a handler that reports a crash inside the check named last by step() and ends the
    // program with a failure.
    static void reportCrashes();
    static void step(const std::string& name);

    static void check(bool ok, const std::string& name, const std::string& detail = {});
    // Prints "checks: P F" and returns the program's exit code.
    static int finish();
};
