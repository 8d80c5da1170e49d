// The Wine tests' driver: the platform set up as the entry sets it up, then
// named steps run on it; each step prints one JSON object on a line of its own.
// The steps live in files by area, each adding its own to the one table.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "form/form.hpp"
#include "sysaccess/session.hpp"
#include "tests/wine/json.hpp"

namespace tarvik::driver {

// One JSON object, UTF-8, written as one line.
class Record {
public:
    explicit Record(std::string_view step);
    Record& text(std::string_view key, std::string_view value);
    Record& number(std::string_view key, int64_t value);
    Record& flag(std::string_view key, bool value);
    // A value already in JSON (an array, an object, null).
    Record& json(std::string_view key, std::string_view value);
    Record& failure(const Failure& failure);
    void write() const;

private:
    std::string body_;
};

using harness::quoted;
std::string hex(std::string_view bytes);
std::string numberPair(int64_t first, int64_t second);
// [width, height] of a picture, null for none.
std::string pictureSize(const PictureRef& picture);

struct Context {
    Session& os;
    Tarvik& w;
};

using Arguments = std::span<const std::string>;
using Run = void (*)(Context& context, Arguments arguments, Record& out);

inline constexpr int kAllThatFollow = -1;

struct Step {
    std::string_view name;
    int arguments;  // how many of the command line's words follow it, or kAllThatFollow
    Run run;
};

// A file of steps adds them with one static object of this type.
struct Steps {
    Steps(std::initializer_list<Step> steps);
};

const Step* findStep(std::string_view name);

}  // namespace tarvik::driver
