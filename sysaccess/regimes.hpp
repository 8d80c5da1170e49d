// The three ways a step can fail: skipped, trapped by the command that started
// it, or the end of the program after a message. Every layer above uses these,
// so a failure is told the same way wherever it arises.
#pragma once

#include <exception>
#include <optional>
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

// How an end is shown to a person: a message box with this icon and title.
struct EndBox {
    int icon = kIconInformation;
    std::string title = "Tarvik";
};

// The program's one end after a failure: the failure is told once, then the
// process ends with exitCodeFor(failure); nothing after it runs. It is told in the
// box when one is given and somebody may answer it; quiet (os.quiet), or without
// a box, it is appended to the error log instead, with the failure's description
// (a box's lines joined by blanks) and os.logHostText as the system line.
[[noreturn]] void endAfterFailure(Session& os, const Failure& failure, const std::optional<EndBox>& box);

// The three ends that the design shows as messages: endAfterFailure with a box.
[[noreturn]] inline void endAfterMessage(Session& os, int32_t number, const std::string& text, int icon,
                                         const std::string& title) {
    endAfterFailure(os, Failure(number, text), EndBox{icon, title});
}

}  // namespace tarvik
