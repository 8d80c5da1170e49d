#include "sysaccess/commandline.hpp"

#include <algorithm>
#include <string_view>

#include "platform/text.hpp"

namespace tarvik {

namespace {

const char* const kTargetSwitch = "-TARGET:";

// Where a switch counts in the command text.
enum class Stands {
    First,     // its first characters (/AUTOMATIC counts)
    Word,      // anywhere, a blank on each side
    Anywhere,  // a word anywhere, the first one too
};

// The program's switches besides -TARGET:, the one list every rule reads.
struct SwitchWord {
    const char* word;
    bool Switches::*flag;
    Stands stands;
};
constexpr SwitchWord kSwitchWords[] = {
    {"/AUTO", &Switches::autoMode, Stands::First},
    {"-BACKUP", &Switches::backup, Stands::Word},
    {"-WRITE", &Switches::write, Stands::Word},
    {"-XML", &Switches::xml, Stands::Word},
    {"-DEL", &Switches::del, Stands::Word},
    {"-CHECK", &Switches::check, Stands::Word},
    // Nothing may wait whatever else the line says.
    {"-QUIET", &Switches::quiet, Stands::Anywhere},
};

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

// A dash or a slash first, ASCII or one that a word processor or a wide font
// puts in its place (hyphens and dashes U+2010-2015, minus U+2212, full-width
// U+FF0D and U+FF0F, division slash U+2215, fraction slash U+2044).
bool looksLikeSwitch(std::string_view word) {
    while (!word.empty() && word.front() == '"') word.remove_prefix(1);
    if (word.empty()) return false;
    if (word.front() == '-' || word.front() == '/') return true;
    for (std::string_view dash : {"\u2010", "\u2011", "\u2012", "\u2013", "\u2014", "\u2015", "\u2212",
                                  "\uFF0D", "\uFF0F", "\u2215", "\u2044"}) {
        if (word.starts_with(dash)) return true;
    }
    return false;
}

// Words of the command text as its switches are found: between blanks.
std::vector<std::string> blankWords(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) out.push_back(text.substr(at, end - at));
        at = end + 1;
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
    const std::string typed = rest.substr(start);
    const std::string text = upperAscii(typed) + ' ';
    for (const SwitchWord& sw : kSwitchWords) {
        const std::string word = sw.word;
        switch (sw.stands) {
        case Stands::First: s.*sw.flag = text.starts_with(word); break;
        case Stands::Word: s.*sw.flag = text.find(' ' + word + ' ') != std::string::npos; break;
        case Stands::Anywhere: s.*sw.flag = (' ' + text).find(' ' + word + ' ') != std::string::npos; break;
        }
    }
    for (const std::string& word : blankWords(typed)) {
        if (!looksLikeSwitch(word)) continue;
        bool known = false;
        for (const SwitchWord& sw : kSwitchWords) known = known || equalIgnoringCase(word, sw.word);
        if (!known) s.unknown.push_back(word);
    }
    return s;
}

std::string switchList() {
    std::string list;
    for (const SwitchWord& sw : kSwitchWords) list += std::string(sw.word) + ' ';
    return list + kTargetSwitch + "<文件夹>";
}

}  // namespace tarvik
