#include <functional>
#include <gtest/gtest.h>

#include "fakes/fake_platform.hpp"
#include "support/forwarding.hpp"
#include "support/test_steps.hpp"
#include "sysaccess/registry.hpp"

namespace tarvik {
namespace {

const std::string kKey = "SOFTWARE\\Tarvik\\Test";

// Copies by length, so embedded nuls survive. A bare literal containing a nul would already be cut
// when it turns into a string_view, which is why callers build such data as std::string.
std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }
std::string bytesText(std::initializer_list<uint8_t> b) { return {b.begin(), b.end()}; }

// Renders a value together with its kind, so that equal numbers of different width stay distinct:
// uint8_t 1 gives "u8 1" and int32_t 1 gives "i32 1". A comparison of these texts therefore checks
// the decoded type as well as the content.
std::string show(const REG_Value& v) {
    struct {
        std::string operator()(std::monostate) const { return "empty"; }
        std::string operator()(uint8_t x) const { return "u8 " + std::to_string(x); }
        std::string operator()(int16_t x) const { return "i16 " + std::to_string(x); }
        std::string operator()(int32_t x) const { return "i32 " + std::to_string(x); }
        std::string operator()(const std::string& s) const {
            std::string out = "text \"";
            // A nul is written out as backslash and zero, otherwise it would be invisible in a
            // failure message.
            for (char c : s) out += c == '\0' ? std::string("\\0") : std::string(1, c);
            return out + "\"";
        }
        std::string operator()(const std::vector<uint8_t>& b) const {
            std::string out = "bytes[" + std::to_string(b.size()) + "]";
            for (uint8_t x : b) out += " " + std::to_string(x);
            return out;
        }
        std::string operator()(Boolean) const { return "boolean"; }
        std::string operator()(Real) const { return "real"; }
    } visitor;
    return std::visit(visitor, v);
}

// Counts the queries and the buffer sizes they were given.
class CountingRegistry : public support::ForwardingRegistry {
public:
    using ForwardingRegistry::ForwardingRegistry;
    std::vector<uint32_t> querySizes;

protected:
    // Each wrapped key gets a reference to this registry's list, so the counts of all keys end up
    // in one place and the registry must outlive the keys it hands out.
    std::unique_ptr<RegistryKey> wrap(std::unique_ptr<RegistryKey> key) override {
        return std::make_unique<Counted>(std::move(key), querySizes);
    }

private:
    struct Counted : support::ForwardingKey {
        Counted(std::unique_ptr<RegistryKey> key, std::vector<uint32_t>& sizes)
            : ForwardingKey(std::move(key)), sizes(sizes) {}
        int32_t queryValue(std::string_view n, uint32_t& t, std::span<uint8_t> b, uint32_t& s) override {
            // The size is noted before forwarding, because s is passed on by reference and may
            // come back holding the size of the data instead of that of the buffer.
            sizes.push_back(s);
            EXPECT_EQ(b.size(), s);
            return ForwardingKey::queryValue(n, t, b, s);
        }
        std::vector<uint32_t>& sizes;
    };
};

class RegistryTest : public ::testing::Test {
protected:
    // Each test gets a fresh fixture, so it starts with this key present and with nothing left
    // over from other tests.
    RegistryTest() { p.registry.addKey(kKey); }
    fake::Platform p;
    // A reference, not a copy: setting os.OS_Bit changes the platform's own session. It must be
    // declared after p, since members are initialised in declaration order.
    Session& os = p.services;
};

TEST_F(RegistryTest, ReadDecodesEveryType) {
    struct Case { uint32_t type; std::string data; std::string expected; };
    // Nuls are added as a string of length one, because a nul inside a literal would end the text
    // when it is converted to std::string.
    const std::string nul(1, '\0');
    // Text loses its final terminator but keeps inner nuls, so the multi-string a, bc comes back
    // with one nul between its parts and none at the end. A DWORD with a single byte 02 reads as
    // 2, the absent high bytes counting as zero. The big-endian bytes 80 00 00 00 form 0x80000000,
    // which is -2147483648 as a signed number. Types without a decoding of their own, such as 6,
    // 11 and 42, come back as raw bytes.
    const Case cases[] = {
        {REG_SZ_TYPE, "abc" + nul, "text \"abc\""},
        {REG_SZ_TYPE, "a" + nul + "bc" + nul, "text \"a\\0bc\""},
        {REG_SZ_TYPE, nul, "text \"\""},
        {REG_EXPAND_SZ_TYPE, "%WINDIR%\\Fonts" + nul, "text \"C:\\Windows\\Fonts\""},
        {REG_EXPAND_SZ_TYPE, "%NOSUCHVAR%" + nul, "text \"%NOSUCHVAR%\""},
        {REG_MULTI_SZ_TYPE, "a" + nul + "bc" + nul + nul, "text \"a\\0bc\""},
        {REG_MULTI_SZ_TYPE, nul + nul, "text \"\""},
        {REG_DWORD_TYPE, bytesText({1, 0, 0, 0}), "i32 1"},
        {REG_DWORD_TYPE, bytesText({0xFF, 0xFF, 0xFF, 0xFF}), "i32 -1"},
        {REG_DWORD_TYPE, bytesText({0x02}), "i32 2"},
        {REG_DWORD_BIG_ENDIAN_TYPE, bytesText({0, 0, 0, 1}), "i32 1"},
        {REG_DWORD_BIG_ENDIAN_TYPE, bytesText({0x80, 0, 0, 0}), "i32 -2147483648"},
        {REG_BINARY_TYPE, bytesText({7, 0, 9}), "bytes[3] 7 0 9"},
        {11, bytesText({1, 2, 3, 4, 5, 6, 7, 8}), "bytes[8] 1 2 3 4 5 6 7 8"},
        {REG_NONE_TYPE, "x", "bytes[1] 120"},
        {6, "ab", "bytes[2] 97 98"},
        {42, "z", "bytes[1] 122"},
    };
    for (const auto& c : cases) {
        p.registry.set(kKey, "v", c.type, bytes(c.data));
        EXPECT_EQ(show(Read_REG(os, kHkeyLocalMachine, kKey, "v")), c.expected) << "type " << c.type;
    }
}

// Short or unterminated data reads as what is there instead of failing or losing
// its last character.
TEST_F(RegistryTest, ReadKeepsUnterminatedAndEmptyData) {
    struct Case { uint32_t type; std::string data; std::string expected; };
    const std::string nul(1, '\0');
    // The multi-string rows are the delicate ones. "ab" with one nul loses just that nul, and an
    // unterminated "a", nul, "bc" keeps its last part whole, yet a single byte "a" reads as empty
    // text. Empty data gives empty text or zero bytes according to its type, not the default used
    // for a missing value.
    const Case cases[] = {
        {REG_SZ_TYPE, "abc", "text \"abc\""},
        {REG_EXPAND_SZ_TYPE, "abc", "text \"abc\""},
        {REG_SZ_TYPE, "", "text \"\""},
        {REG_EXPAND_SZ_TYPE, "", "text \"\""},
        {REG_MULTI_SZ_TYPE, "", "text \"\""},
        {REG_MULTI_SZ_TYPE, "a", "text \"\""},
        {REG_MULTI_SZ_TYPE, "a" + nul + "bc", "text \"a\\0bc\""},
        {REG_MULTI_SZ_TYPE, "ab" + nul, "text \"ab\""},
        {REG_BINARY_TYPE, "", "bytes[0]"},
        {REG_NONE_TYPE, "", "bytes[0]"},
    };
    for (const auto& c : cases) {
        p.registry.set(kKey, "v", c.type, bytes(c.data));
        EXPECT_EQ(show(Read_REG(os, kHkeyLocalMachine, kKey, "v")), c.expected)
            << "type " << c.type << " size " << c.data.size();
    }
}

TEST_F(RegistryTest, ReadQueriesOnceUpTo1024BytesAndExactlyOnceMoreBeyond) {
    CountingRegistry counting(p.registry);
    Session counted = support::replaced(p.services, {.registry = &counting});
    for (size_t size : {1024u, 1025u, 5000u}) {
        // The stored value also holds a terminating nul, so size - 1 letters make exactly size
        // bytes. The odd letter in the middle would expose data that was shifted or stitched
        // together wrongly.
        std::string text(size - 1, 'x');
        text[size / 2] = 'm';
        p.registry.setText(kKey, "big", text);
        counting.querySizes.clear();
        EXPECT_EQ(Read_REG(counted, kHkeyLocalMachine, kKey, "big"), REG_Value(text)) << size;
        // The first query offers 1024 bytes. At 1024 the value just fits; at 1025 a second query
        // follows with exactly 1025, the size the first one reported.
        std::vector<uint32_t> expected{1024};
        if (size > 1024) expected.push_back(static_cast<uint32_t>(size));
        EXPECT_EQ(counting.querySizes, expected) << size;
    }
}

// A missing value and a missing key are treated alike, and neither raises a failure. Without a
// given default the result is the empty REG_Value; a given one comes back with its kind unchanged.
TEST_F(RegistryTest, MissingKeyOrValueGivesTheDefault) {
    EXPECT_EQ(Read_REG(os, kHkeyLocalMachine, kKey, "absent"), REG_Value());
    EXPECT_EQ(Read_REG(os, kHkeyLocalMachine, "SOFTWARE\\Nowhere", "v"), REG_Value());
    EXPECT_EQ(Read_REG(os, kHkeyLocalMachine, kKey, "absent", REG_Value(int32_t{7})), REG_Value(int32_t{7}));
}

TEST(RegistryEncoding, EncodesEveryKind) {
    fake::Ansi ansi;
    struct Case { REG_Value value; int32_t kind; uint32_t type; std::vector<uint8_t> data; };
    // Every integer widens to four little-endian bytes by its own signedness: uint8_t 200 becomes
    // C8 00 00 00, int16_t -1 becomes four FF bytes. For text the kind selects the type, 1 for
    // expandable and 2 for multi-string, while 0 and the unlisted 7 both give plain text. A
    // multi-string gets a single closing nul here, not two, and byte data gets none.
    const Case cases[] = {
        {uint8_t{200}, 0, REG_DWORD_TYPE, {200, 0, 0, 0}},
        {int16_t{1}, 0, REG_DWORD_TYPE, {1, 0, 0, 0}},
        {int16_t{-1}, 0, REG_DWORD_TYPE, {0xFF, 0xFF, 0xFF, 0xFF}},
        {int32_t{0x01020304}, 0, REG_DWORD_TYPE, {4, 3, 2, 1}},
        {std::string("OEMLOGO.BMP"), 0, REG_SZ_TYPE, bytes(std::string("OEMLOGO.BMP") + '\0')},
        {std::string(), 0, REG_SZ_TYPE, {0}},
        {std::string("a\0b", 3), 0, REG_SZ_TYPE, {'a', 0, 'b', 0}},
        {std::string("%x%"), 1, REG_EXPAND_SZ_TYPE, bytes(std::string("%x%") + '\0')},
        {std::string("m"), 2, REG_MULTI_SZ_TYPE, {'m', 0}},
        {std::string("m"), 7, REG_SZ_TYPE, {'m', 0}},
        {std::vector<uint8_t>{9, 8, 7}, 0, REG_BINARY_TYPE, {9, 8, 7}},
        {std::vector<uint8_t>{}, 0, REG_BINARY_TYPE, {}},
    };
    for (const auto& c : cases) {
        EncodedValue e = encodeValue(ansi, c.value, c.kind);
        EXPECT_EQ(e.type, c.type) << show(c.value);
        EXPECT_EQ(e.data, c.data) << show(c.value);
    }
}

// Long texts stay within 255 bytes, terminated, and never end in half a character.
TEST(RegistryEncoding, LongTextIsCutOnACharacterBoundaryAndTerminated) {
    fake::Ansi ansi;  // 0x81..0xFE lead a double-byte character
    const std::string dbcs = "\xB0\xA1";
    struct Case { std::string text; size_t textBytes; };
    // The limit of 255 includes the terminator, leaving 254 bytes for text. With 253 letters
    // before the double-byte character, a cut at 254 would keep only its lead byte, so the whole
    // character goes and 253 remain. With 252 letters it ends at exactly 254 and stays. The last
    // row shows that an inner nul does not end the text: 127 + 1 + 200 bytes are cut to 254 like
    // any other.
    const Case cases[] = {
        {std::string(300, 'x'), 254},
        {std::string(255, 'x'), 254},
        {std::string(254, 'x'), 254},
        {std::string(253, 'x') + dbcs, 253},
        {std::string(252, 'x') + dbcs + "y", 254},
        {std::string(252, 'x') + dbcs, 254},
        {std::string(127, 'x') + std::string(1, '\0') + std::string(200, 'y'), 254},
    };
    for (const auto& c : cases) {
        EncodedValue e = encodeValue(ansi, c.text, 0);
        ASSERT_EQ(e.data.size(), c.textBytes + 1) << c.text.size();
        EXPECT_EQ(e.data.back(), 0);
        EXPECT_EQ(std::string(e.data.begin(), e.data.end() - 1), c.text.substr(0, c.textBytes));
    }
}

TEST(RegistryEncoding, RefusesKindsTheRegistryCannotStore) {
    fake::Ansi ansi;
    // These three kinds have no registry form here. The refusal comes from the encoder itself,
    // with no key involved.
    for (const REG_Value& v : {REG_Value(), REG_Value(Boolean{true}), REG_Value(Real{1.5})}) {
        try {
            encodeValue(ansi, v, 0);
            ADD_FAILURE() << show(v);
        } catch (const Failure& f) {
            EXPECT_EQ(f.number(), 1001);
            EXPECT_EQ(f.description(), "不支持的值类型");
        }
    }
}

TEST_F(RegistryTest, WriteStoresEncodedValueAndMakesAMissingKey) {
    Write_REG(os, kHkeyLocalMachine, kKey, "logo", std::string("OEMLOGO.BMP"));
    Write_REG(os, kHkeyLocalMachine, kKey, "flag", int16_t{-1});
    ASSERT_NE(p.registry.find(kKey, "logo"), nullptr);
    EXPECT_EQ(p.registry.find(kKey, "logo")->type, REG_SZ_TYPE);
    // Eleven letters and the terminating nul.
    EXPECT_EQ(p.registry.find(kKey, "logo")->data.size(), 12u);
    EXPECT_EQ(p.registry.find(kKey, "flag")->data, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));

    // As Windows' Setup makes OEMInformation: a key that is not there is made.
    Write_REG(os, kHkeyLocalMachine, "SOFTWARE\\Nowhere", "v", std::string("x"));
    ASSERT_NE(p.registry.find("SOFTWARE\\Nowhere", "v"), nullptr);
    // A kind the registry cannot store makes nothing.
    EXPECT_THROW(Write_REG(os, kHkeyLocalMachine, "SOFTWARE\\Other", "v", Boolean{true}), Failure);
    // Holds only if the value is encoded before the key is created; in the reverse order a refused
    // kind would leave an empty key behind.
    EXPECT_FALSE(p.registry.keys.count(fake::foldCase("SOFTWARE\\Other")));
}

// A key whose security refuses writing is a numbered failure for every change,
// never a key passed over as if it were missing.
TEST_F(RegistryTest, AKeyThatRefusesWritingGives70) {
    p.registry.setText(kKey, "kept", "old");
    // The lock covers writing only, so the read at the end of the test can still open the key and
    // show that the old value survived all four attempts.
    p.registry.lockedKeys.insert(fake::foldCase(kKey));
    struct Case { const char* what; std::function<void()> change; const char* text; };
    const Case cases[] = {
        {"write", [&] { Write_REG(os, kHkeyLocalMachine, kKey, "kept", std::string("new")); },
         "写入注册表时出错！"},
        {"create", [&] { createRegistryKey(os, kHkeyLocalMachine, kKey); }, "写入注册表时出错！"},
        {"delete", [&] { Delete_REG(os, kHkeyLocalMachine, kKey, "kept"); }, "删除注册表时出错！"},
        {"delete if present", [&] { deleteValueIfPresent(os, kHkeyLocalMachine, kKey, "kept"); },
         "删除注册表时出错！"},
    };
    for (const Case& c : cases) {
        try {
            c.change();
            ADD_FAILURE() << c.what;
        } catch (const Failure& f) {
            EXPECT_EQ(f.number(), 70) << c.what;
            EXPECT_EQ(f.description(), c.text) << c.what;
        }
    }
    EXPECT_EQ(Read_REG(os, kHkeyLocalMachine, kKey, "kept"), REG_Value(std::string("old")));
}

TEST_F(RegistryTest, WriteFailuresAreNumberedAndChangeNothing) {
    p.registry.setText(kKey, "kept", "old");
    try {
        Write_REG(os, kHkeyLocalMachine, kKey, "kept", Boolean{true});
        ADD_FAILURE();
    } catch (const Failure& f) {
        EXPECT_EQ(f.number(), 1001);
    }
    EXPECT_EQ(Read_REG(os, kHkeyLocalMachine, kKey, "kept"), REG_Value(std::string("old")));
    // An unsupported kind fails before any write reaches the registry. The second half differs:
    // there the value encodes well and the registry itself refuses it.
    EXPECT_TRUE(p.registry.writeLog.empty());

    p.registry.refuseWrites.insert("kept");
    try {
        Write_REG(os, kHkeyLocalMachine, kKey, "kept", std::string("new"));
        ADD_FAILURE();
    } catch (const Failure& f) {
        EXPECT_EQ(f.number(), 70);
        EXPECT_EQ(f.description(), "写入注册表时出错！");
    }
    EXPECT_EQ(Read_REG(os, kHkeyLocalMachine, kKey, "kept"), REG_Value(std::string("old")));
}

TEST_F(RegistryTest, DeleteRemovesTheValueAndReportsARefusal) {
    p.registry.setText(kKey, "gone", "x");
    Delete_REG(os, kHkeyLocalMachine, kKey, "gone");
    EXPECT_EQ(p.registry.find(kKey, "gone"), nullptr);
    // Delete_REG passes quietly over a key that does not exist, but a missing value inside an
    // existing key is a failure, as the next call shows. Callers that accept a missing value use
    // deleteValueIfPresent.
    Delete_REG(os, kHkeyLocalMachine, "SOFTWARE\\Nowhere", "gone");
    try {
        Delete_REG(os, kHkeyLocalMachine, kKey, "gone");
        ADD_FAILURE();
    } catch (const Failure& f) {
        EXPECT_EQ(f.number(), 70);
        EXPECT_EQ(f.description(), "删除注册表时出错！");
    }
}

TEST_F(RegistryTest, AKeyIsMadeInTheNativeView) {
    const std::string made = "SOFTWARE\\Made";
    for (const auto& [bits, view] : {std::pair<int16_t, uint32_t>{64, 256}, {32, 512}}) {
        os.OS_Bit = bits;
        p.registry.openedWith.clear();
        p.registry.keys.erase(fake::foldCase(made));
        createRegistryKey(os, kHkeyLocalMachine, made);
        createRegistryKey(os, kHkeyLocalMachine, made);  // one that is there is no failure
        EXPECT_TRUE(p.registry.keys.count(fake::foldCase(made)));
        p.registry.keys.erase(fake::foldCase(made));
        Write_REG(os, kHkeyLocalMachine, made, "v", int32_t{1});
        EXPECT_NE(p.registry.find(made, "v"), nullptr);
        EXPECT_EQ(p.registry.openedWith, (std::vector<uint32_t>{0x3Fu + view, 0x3Fu + view,
                                                                0x3Fu + view}));
    }
    p.registry.refuseCreates = true;
    for (auto make : std::vector<std::function<void()>>{
             [&] { createRegistryKey(os, kHkeyLocalMachine, "SOFTWARE\\Refused"); },
             [&] { Write_REG(os, kHkeyLocalMachine, "SOFTWARE\\Refused", "v", int32_t{1}); }}) {
        try {
            make();
            ADD_FAILURE();
        } catch (const Failure& f) {
            EXPECT_EQ(f.number(), 70);
            EXPECT_EQ(f.description(), "写入注册表时出错！");
        }
    }
}

TEST_F(RegistryTest, DeletingWhatIsNotThereIsNoFailureButARefusalIs) {
    p.registry.setText(kKey, "gone", "x");
    deleteValueIfPresent(os, kHkeyLocalMachine, kKey, "gone");
    EXPECT_EQ(p.registry.find(kKey, "gone"), nullptr);
    // The value is gone by now, so this call meets an existing key without the value and the next
    // one meets no key at all.
    deleteValueIfPresent(os, kHkeyLocalMachine, kKey, "gone");
    deleteValueIfPresent(os, kHkeyLocalMachine, "SOFTWARE\\Nowhere", "gone");
    // Deleting must not create the key on the way, as writing would.
    EXPECT_FALSE(p.registry.keys.count(fake::foldCase("SOFTWARE\\Nowhere")));

    p.registry.setText(kKey, "kept", "x");
    p.registry.refuseWrites.insert("kept");
    try {
        deleteValueIfPresent(os, kHkeyLocalMachine, kKey, "kept");
        ADD_FAILURE();
    } catch (const Failure& f) {
        EXPECT_EQ(f.number(), 70);
        EXPECT_EQ(f.description(), "删除注册表时出错！");
    }
    // The refused value is still there, so the failure was not raised after a deletion that had in
    // fact happened.
    EXPECT_NE(p.registry.find(kKey, "kept"), nullptr);
}

TEST_F(RegistryTest, EveryOperationOpensItsKeyInTheNativeView) {
    struct Case { int16_t bits; int16_t view; };
    for (const Case c : {Case{64, 256}, Case{32, 512}}) {
        os.OS_Bit = c.bits;
        // Cleared so that the view found after the read can only have been set by the read itself.
        os.REG_View = 0;
        p.registry.openedWith.clear();
        Read_REG(os, kHkeyLocalMachine, kKey, "v");
        EXPECT_EQ(os.REG_View, c.view);
        Write_REG(os, kHkeyLocalMachine, kKey, "v", int32_t{1});
        Delete_REG(os, kHkeyLocalMachine, kKey, "v");
        // In call order: reading asks for 0x20019, writing and deleting for 0x3F, each with the
        // view added. On 64-bit the read therefore opens with 0x20119. A read that asked for write
        // access would fail on keys the user may only read.
        std::vector<uint32_t> expected{0x20019u + c.view, 0x3Fu + c.view, 0x3Fu + c.view};
        EXPECT_EQ(p.registry.openedWith, expected) << c.bits;
    }
}

TEST_F(RegistryTest, UnknownBitnessFailsBeforeAnyKeyIsOpened) {
    // Both results equal 16384 divided by the bitness: 16384 / 64 = 256 and 16384 / 32 = 512. A
    // bitness of 0 gives the division-by-zero failure, number 11.
    EXPECT_EQ(viewFlag(64), 256);
    EXPECT_EQ(viewFlag(32), 512);
    os.OS_Bit = 0;
    auto expectDivisionByZero = [](auto&& call) {
        try {
            call();
            ADD_FAILURE();
        } catch (const Failure& f) {
            EXPECT_EQ(f.number(), 11);
            EXPECT_EQ(f.description(), "除数为零");
        }
    };
    expectDivisionByZero([&] { Read_REG(os, kHkeyLocalMachine, kKey, "v"); });
    expectDivisionByZero([&] { Write_REG(os, kHkeyLocalMachine, kKey, "v", int32_t{1}); });
    expectDivisionByZero([&] { Delete_REG(os, kHkeyLocalMachine, kKey, "v"); });
    // The view has to be settled before the key is opened, so none of the three failed calls
    // leaves an entry.
    EXPECT_TRUE(p.registry.openedWith.empty());
}

TEST(RegistryHelpers, SwapDwordReversesTheBytes) {
    EXPECT_EQ(Swap_DWORD(0x04030201), 0x01020304);
    // The result has its top bit set and is negative as int32_t, hence the cast. The next row
    // starts from a negative number, whose sign must not spread into the other bytes: 80 FF 00 01
    // turns into 01 00 FF 80.
    EXPECT_EQ(Swap_DWORD(0x000000FF), static_cast<int32_t>(0xFF000000u));
    EXPECT_EQ(Swap_DWORD(static_cast<int32_t>(0x80FF0001u)), 0x0100FF80);
    EXPECT_EQ(Swap_DWORD(-1), -1);
}

// Reports a size larger than the expansion uses, as the ANSI entry point may.
struct GenerousSystem : fake::System {
    std::vector<uint32_t> capacities;
    uint32_t expandEnvironmentStrings(std::string_view s, char* d, uint32_t capacity) override {
        capacities.push_back(capacity);
        uint32_t used = fake::System::expandEnvironmentStrings(s, d, capacity);
        // Only the question for the size, asked with capacity 0, is answered two too high; the
        // expansion itself reports what it really used.
        return capacity == 0 ? used + 2 : used;
    }
};

TEST(RegistryHelpers, ExpandEnvAsksForTheSizeThenExpandsIntoIt) {
    fake::Platform p;
    EXPECT_EQ(Expand_ENV(p.services, "plain text"), "plain text");
    EXPECT_EQ(Expand_ENV(p.services, "%TEMP%\\x"), "C:\\Temp\\x");

    GenerousSystem system;
    // Stored in lower case and asked for in upper case, since variable names do not depend on
    // case.
    system.env["windir"] = "C:\\Windows";
    Session os = support::replaced(p.services, {.system = &system});
    std::string expanded = Expand_ENV(os, "%WINDIR%");
    // The ten letters of the path and their nul need 11 bytes, and the inflated answer makes that
    // 13. Expand_ENV drops one byte for the terminator and returns the other 12, so two nuls trail
    // the path. Code that shows or compares such a result has to go through valueText, which stops
    // at the first nul.
    EXPECT_EQ(expanded, std::string("C:\\Windows\0\0", 12));
    EXPECT_EQ(system.capacities, (std::vector<uint32_t>{0, 13}));
    EXPECT_EQ(valueText(expanded), "C:\\Windows");
}

TEST(RegistryHelpers, ValueTextShowsTextUpToItsFirstNulAndNumbersInDecimal) {
    struct Case { REG_Value value; std::string expected; };
    // The explicit length 4 keeps the inner nul in the value, so the row really tests the cut.
    // Byte data and the empty value have no text form and give an empty string, not a failure.
    const Case cases[] = {
        {std::string("a\0bc", 4), "a"},
        {std::string("abc"), "abc"},
        {int32_t{-5}, "-5"},
        {int16_t{1}, "1"},
        {uint8_t{255}, "255"},
        {std::vector<uint8_t>{65, 66}, ""},
        {REG_Value(), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(valueText(c.value), c.expected) << show(c.value);
}

}  // namespace
}  // namespace tarvik
