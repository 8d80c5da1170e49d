// The ways a step can fail: skipped, or trapped by the command that started it
// (the third, the end of the program, is ending.hpp). Every layer above uses
// these, so a failure is told the same way wherever it arises.
#pragma once

#include <exception>
#include <string>

#include "sysaccess/session.hpp"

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

// The numbers of the three ends, which the error log and the exit code give:
// the program's own, beside 70 and 1001.
inline constexpr int32_t kEndUnsupportedHost = 1002;  // 不支持您的操作系统！
inline constexpr int32_t kEndProfileWrite = 1003;     // 写入失败
inline constexpr int32_t kEndProfileRead = 1004;      // 分析配置文件时错误！

// The exit code that tells a script this failure: its number, or 51 for one
// that came without a number, which would read as success.
int exitCodeFor(const Failure& failure);

}  // namespace tarvik
