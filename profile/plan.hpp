// What one apply writes, worked out whole from its inputs before the first write,
// and the writing of it: all of it, or, when a step fails, none of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sysaccess/registry.hpp"
#include "sysaccess/session.hpp"

namespace tarvik {

// A value under HKEY_LOCAL_MACHINE, in the view of every registry call of the run,
// as the apply leaves it: set to `value` (as Write_REG encodes it), or gone.
struct PlannedValue {
    std::string key;
    std::string name;
    std::optional<REG_Value> value;
};

// A file as the apply leaves it: exactly these bytes, or gone.
struct PlannedFile {
    std::string path;
    std::optional<std::vector<uint8_t>> bytes;
};

using PlannedStep = std::variant<PlannedValue, PlannedFile>;

struct ApplyPlan {
    // Made when missing before the first file is written; one that cannot be made
    // is passed over (a file in it then fails).
    std::vector<std::string> folders;
    // In the order they are written.
    std::vector<PlannedStep> steps;
};

// What is there now, read as applyPlan holds it before writing, to compare a plan
// with: a value's type and bytes (as encodeValue gives a planned one), nullopt
// when it or its key is not there; a file's bytes, nullopt when it is not there.
// A value or file that cannot be read throws, with the system's number.
std::optional<EncodedValue> storedValue(Session& os, const std::string& key, const std::string& name);
std::optional<std::vector<uint8_t>> storedFile(Session& os, const std::string& path);

// The description of a failure whose writes could not all be put back.
inline const char* const kLeftChangedText = "；未能复原：";

// First, without writing: every key of the plan opened for writing (or found
// missing, to be made), every value encoded, and what each step replaces held
// (the value as read, the file's bytes); a refusal there writes nothing. Then
// the folders and the steps in order. When one fails, everything written so far
// is put back in reverse order and the first failure is thrown, with its number;
// whatever could not be put back is named at the end of its description.
void applyPlan(Session& os, const ApplyPlan& plan);

}  // namespace tarvik
