// The three failure regimes and the one mapping of foreign exceptions.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <vector>

#include "fakes/fake_platform.hpp"
#include "sysaccess/regimes.hpp"

namespace tarvik {
namespace {

std::vector<Failure> skipped;
void remember(const Failure& f) { skipped.push_back(f); }

struct SinkScope {
    SinkScope() {
        skipped.clear();
        setSkipSink(remember);
    }
    ~SinkScope() { setSkipSink(nullptr); }
};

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
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(handled, std::vector<int32_t>{5});
    EXPECT_EQ(skipped.size(), 1u) << "a trapped failure is the handler's, not the sink's";
}

TEST(Regimes, TheProgramsEndPassesThroughEveryRegime) {
    fake::Platform p;
    SinkScope sink;
    EXPECT_THROW(attempt([&] { endAfterMessage(p.services, "写入失败", kIconExclamation, "消息"); }),
                 ProgramEnded);
    bool handled = false;
    EXPECT_THROW(trap([&] { p.services.system.endProgram(); }, [&](const Failure&) { handled = true; }),
                 ProgramEnded);
    EXPECT_FALSE(handled);
    EXPECT_TRUE(skipped.empty());
    ASSERT_EQ(p.system.messages.size(), 1u);
    EXPECT_EQ(p.system.messages[0].text, "写入失败");
    EXPECT_EQ(p.system.messages[0].icon, kIconExclamation);
}

}  // namespace
}  // namespace tarvik
