// The three failure regimes and the one mapping of foreign exceptions.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <vector>

#include "fakes/fake_platform.hpp"
#include "sysaccess/ending.hpp"
#include "sysaccess/errorlog.hpp"
#include "sysaccess/regimes.hpp"

namespace tarvik {
namespace {

// It stands outside the tests because remember captures nothing and so can reach only
// namespace-scope state.
std::vector<Failure> skipped;
void remember(const Failure& f) { skipped.push_back(f); }

// Installs the recording sink for one test and takes it out again on every way out, including an
// ASSERT that returns early. The list is cleared on entry, so what an earlier test left behind
// cannot be counted.
struct SinkScope {
    SinkScope() {
        skipped.clear();
        setSkipSink(remember);
    }
    ~SinkScope() { setSkipSink(nullptr); }
};

// The mapping reads the exception in flight, so failureOf has to be called inside the catch block.
// A raise that returns normally yields number -1, which matches no row and so fails the test.
template <class Throw>
Failure mapped(Throw raise) {
    try {
        raise();
    } catch (...) {
        return failureOf(std::current_exception());
    }
    return Failure(-1, "nothing thrown");
}

TEST(Regimes, ForeignExceptionsMapToTheProgramsNumbers) {
    struct Case { Failure got; int32_t number; std::string description; };
    // The last two rows share number 51 but not their text: runtime_error carries its own
    // description, while a thrown int has none and gets the fixed one.
    const Case cases[] = {
        {mapped([] { throw Failure(70, "写入注册表时出错！"); }), 70, "写入注册表时出错！"},
        {mapped([] { throw std::bad_alloc(); }), 7, "内存不足"},
        {mapped([] { throw std::runtime_error("boom"); }), 51, "boom"},
        {mapped([] { throw 42; }), 51, "内部错误"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got.number(), c.number) << c.description;
        EXPECT_EQ(c.got.description(), c.description);
    }
}

TEST(Regimes, SkipTellsTheSinkAndGoesOnTrapStopsAtTheFirstFailure) {
    SinkScope sink;
    int ran = 0;
    // The sink receives the mapped Failure, so the bad_alloc shows up below as number 7.
    EXPECT_FALSE(attempt([&] { throw std::bad_alloc(); }));
    EXPECT_TRUE(attempt([&] { ++ran; }));
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0].number(), 7);

    std::vector<int32_t> handled;
    trap(
        [&] {
            ++ran;
            throw Failure(5, "拒绝访问。");
            ++ran;
        },
        [&](const Failure& f) { handled.push_back(f.number()); });
    // One increment comes from the successful attempt and one from the trapped body before its
    // throw. A value of 3 would mean the body went on after the failure.
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(handled, std::vector<int32_t>{5});
    EXPECT_EQ(skipped.size(), 1u) << "a trapped failure is the handler's, not the sink's";
}

TEST(Regimes, TheProgramsEndPassesThroughEveryRegime) {
    fake::Platform p;
    SinkScope sink;
    try {
        // Control reaches the next line only if attempt swallowed ProgramEnded as though it were
        // an ordinary failure.
        attempt([&] { endAfterMessage(p.services, kEndProfileWrite, "写入失败", kIconExclamation, "消息"); });
        ADD_FAILURE() << "the end was swallowed";
    } catch (const ProgramEnded& end) {
        EXPECT_EQ(end.exitCode, kEndProfileWrite);
    }
    bool handled = false;
    // Same rule for trap: the end must leave it without the handler being run.
    EXPECT_THROW(trap([&] { p.services.system.endProgram(0); }, [&](const Failure&) { handled = true; }),
                 ProgramEnded);
    EXPECT_FALSE(handled);
    EXPECT_TRUE(skipped.empty());
    ASSERT_EQ(p.system.messages.size(), 1u);
    EXPECT_EQ(p.system.messages[0].text, "写入失败");
    EXPECT_EQ(p.system.messages[0].icon, kIconExclamation);
    EXPECT_EQ(p.files.text(kErrorLogName), "") << "shown ends are not logged";
}

// Quiet, the message becomes a log block and its number the exit code; the host
// line is whatever the label holds at that moment, empty before there is one.
TEST(Regimes, AQuietEndLogsTheMessageInsteadOfShowingIt) {
    struct Case { int32_t number; std::string text; bool label; std::string logged; int exitCode; };
    // Line breaks in a message become single spaces in the log, and the doubled break before the
    // second part also leaves just one. In the last row the log still records number 0, although
    // the exit code becomes 51.
    const Case cases[] = {
        {kEndUnsupportedHost, "不支持您的操作系统！", true, "不支持您的操作系统！", 1002},
        {kEndProfileRead, "分析配置文件时错误！\n\n区域：General\n键：Owner", true,
         "分析配置文件时错误！ 区域：General 键：Owner", 1004},
        {kEndProfileWrite, "写入失败", false, "写入失败", 1003},
        {0, "没有号码", true, "没有号码", 51},  // 0 would tell the script all went well
    };
    const std::string rule = std::string(76, '-') + "\r\n";
    for (const auto& c : cases) {
        fake::Platform p;
        p.services.quiet = true;
        std::string label = "Windows XP 32bit [5.1]";
        // The session holds a pointer to the label, so it has to stay alive until endAfterMessage
        // has written the block.
        if (c.label) p.services.logHostText = &label;
        // Stays -1 if no end is thrown, which matches no expected exit code.
        int code = -1;
        try {
            endAfterMessage(p.services, c.number, c.text, kIconCritical, "警告");
        } catch (const ProgramEnded& end) {
            code = end.exitCode;
        }
        EXPECT_EQ(code, c.exitCode) << c.text;
        EXPECT_TRUE(p.system.messages.empty()) << c.text;
        EXPECT_EQ(p.files.text(kErrorLogName),
                  rule + "系统：" + (c.label ? label : "") +
                      "\r\n版本：2.0.17\r\n模式：装机模式\r\n时间：2026/3/5 9:07:02\r\n错误号码：" +
                      std::to_string(c.number) + "\r\n错误描述：" + c.logged + "\r\n" + rule)
            << c.text;
    }
}

TEST(Regimes, AQuietEndWhoseLogCannotBeWrittenStillEndsWithItsNumber) {
    fake::Platform p;
    p.services.quiet = true;
    // The fake looks names up in folded case, so the refusal must be entered that way too.
    p.files.refuseAppends.insert(fake::foldCase(kErrorLogName));
    try {
        endAfterMessage(p.services, kEndProfileWrite, "写入失败", kIconExclamation, "消息");
        ADD_FAILURE() << "no end";
    } catch (const ProgramEnded& end) {
        EXPECT_EQ(end.exitCode, kEndProfileWrite);
    }
    EXPECT_TRUE(p.system.messages.empty());
}

}  // namespace
}  // namespace tarvik
