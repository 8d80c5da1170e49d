#include "sysaccess/commandline.hpp"

#include <string_view>

#include "sysaccess/text.hpp"

namespace tarvik {

namespace {

const char* const kTargetSwitch = "-TARGET:";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

struct Word {
    size_t begin = 0, end = 0;  // in the raw text, quotes included
    std::string text;           // quotes taken out
};

// Words split at blanks outside quotes; an unclosed quote runs to the end.
std::vector<Word> words(const std::string& raw) {
    std::vector<Word> out;
    Word word;
    bool quoted = false, inWord = false;
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (!quoted && isBlank(c)) {
            if (inWord) {
                word.end = i;
                out.push_back(std::move(word));
            }
            word = Word{};
            inWord = false;
            continue;
        }
        if (!inWord) word.begin = i;
        inWord = true;
        if (c == '"') quoted = !quoted;
        else word.text += c;
    }
    if (inWord) {
        word.end = raw.size();
        out.push_back(std::move(word));
    }
    return out;
}

}  // namespace

Switches readCommandLine(const std::string& arguments) {
    Switches s;
    // The switches' text: the arguments without the targets' words. A word ends at
    // a blank or the end, so taking one out joins nothing into a switch.
    std::string rest;
    size_t kept = 0;
    for (const Word& word : words(arguments)) {
        if (!startsWithIgnoringCase(word.text, kTargetSwitch)) continue;
        s.targets.push_back(word.text.substr(std::string_view(kTargetSwitch).size()));
        rest += arguments.substr(kept, word.begin - kept);
        kept = word.end;
    }
    rest += arguments.substr(kept);

    size_t start = 0;
    while (start < rest.size() && isBlank(rest[start])) ++start;
    const std::string text = upperAscii(rest.substr(start)) + ' ';
    auto has = [&](const std::string& in, const char* word) { return in.find(word) != std::string::npos; };
    s.autoMode = text.compare(0, 5, "/AUTO") == 0;
    s.backup = has(text, " -BACKUP ");
    s.write = has(text, " -WRITE ");
    s.xml = has(text, " -XML ");
    s.del = has(text, " -DEL ");
    s.check = has(text, " -CHECK ");
    // -QUIET counts as the first word too: nothing may wait whatever else the line says.
    s.quiet = has(' ' + text, " -QUIET ");
    return s;
}

}  // namespace tarvik
