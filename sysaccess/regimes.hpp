// The three ways a step can fail: skipped, trapped by the command that started
// it, or the end of the program after a message. Every layer above uses these,
// so a failure is told the same way wherever it arises.
#pragma once

#include <exception>
#include <string>

#include "platform/platform.hpp"

namespace tarvik {

// The number and description that any exception caught by a regime stands for:
// a Failure as it is, out of memory 7, anything else 51.
Failure failureOf(std::exception_ptr error);

// Where skipped failures are told (the debugger output in the real program);
// nothing is told until one is set.
using SkipSink = void (*)(const Failure& skipped);
void setSkipSink(SkipSink sink);
void reportSkipped(const Failure& skipped);

// Skip: the step runs on its own; a failure is told to the sink and swallowed.
// ProgramEnded is no failure and passes through.
template <class Step>
bool attempt(Step&& step) {
    try {
        step();
        return true;
    } catch (const std::exception&) {
        reportSkipped(failureOf(std::current_exception()));
        return false;
    }
}

// Trap: the first failure ends the steps and reaches the handler.
template <class Steps, class Handler>
void trap(Steps&& steps, Handler&& handler) {
    Failure caught(0, {});
    try {
        steps();
        return;
    } catch (const std::exception&) {
        caught = failureOf(std::current_exception());
    }
    handler(caught);
}

// End: the message, then the process ends; nothing after it runs.
[[noreturn]] void endAfterMessage(Services& os, const std::string& text, int icon,
                                  const std::string& title);

}  // namespace tarvik
