/*
 * Turns a caught exception into a numbered Failure and carries out the program's end after one.
 * Skipped failures go to a single process-wide sink. A fatal one is shown or logged first, because
 * endProgram does not come back.
 */
#include "sysaccess/regimes.hpp"

#include <cstdlib>
#include <new>

#include "sysaccess/errorlog.hpp"

namespace tarvik {

namespace {

// Numbers the program has always given to failures that are not the system's.
constexpr int32_t kOutOfMemory = 7;
constexpr int32_t kInternalError = 51;

SkipSink skipSink = nullptr;

}  // namespace

Failure failureOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Failure& failure) {
        return failure;
    } catch (const std::bad_alloc&) {
        // This handler has to stand before the one for std::exception, its base class, or running
        // out of memory would be numbered 51 instead of 7.
        return Failure(kOutOfMemory, "内存不足");
    } catch (const std::exception& e) {
        return Failure(kInternalError, e.what());
    } catch (...) {
        return Failure(kInternalError, "内部错误");
    }
}

void setSkipSink(SkipSink sink) { skipSink = sink; }

void reportSkipped(const Failure& skipped) {
    if (skipSink) skipSink(skipped);
}

int exitCodeFor(const Failure& failure) {
    return failure.number() != 0 ? failure.number() : kInternalError;
}

void endAfterFailure(Session& os, const Failure& failure, const std::optional<EndBox>& box) {
    if (os.quiet || !box) {
        appendErrorLog(os, os.logHostText ? *os.logHostText : std::string(), failure);
    } else {
        os.system.messageBox(failure.description(), box->icon, box->title);
    }
    os.system.endProgram(exitCodeFor(failure));
    std::abort();  // an endProgram that returns has broken its promise
}

}  // namespace tarvik
