/*
 * Turns a command's argument list into option values and operand values, checked against the rule
 * rows that CommandTable.cpp holds. Parse walks the arguments once. It looks each option up with
 * FindOption, reads each value with ReadValue and keeps the first problem in error, then hands the
 * collected operand texts to the command's operand rows in table order. The accessors read what
 * the last Parse stored, and each new Parse clears it first. Expected and NumberExpected build the
 * "not ..." phrase of a usage error from the same rule the value failed.
 */
#include "cli/CommandLine.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "cli/CommandTable.h"
#include "core/EditDistance.h"

namespace {

constexpr const char* kEndOfOptions = "--";
// The separators of a size, a range and a list.
constexpr char kSizeSeparator = 'x';
constexpr char kRangeSeparator = '-';
constexpr char kListSeparator = ',';
// "--name=value": an option and its value in one argument.
constexpr char kValueSeparator = '=';
// The same text as kEndOfOptions but used as a prefix test; Parse handles a bare "--" before it
// ever reaches this test.
constexpr const char* kLongPrefix = "--";
// "auto:K": a word of a whole number's rule with a number after it.
constexpr char kWordNumberSeparator = ':';

// Parse checks these before any table lookup, so neither needs a row in the option table.
bool AsksForHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// "-1" and "-.5" are negative numbers (a time), "-" alone a name: operands.
bool IsOption(const std::string& arg) {
    // The size test keeps arg[1] in bounds. A value such as "-2" that follows an option never
    // reaches this test, because Parse takes it directly as that option's value.
    return arg.size() > 1 && arg[0] == '-' && !std::isdigit(static_cast<unsigned char>(arg[1])) && arg[1] != '.';
}

// A finite number, one that a float holds too (the engine's times are floats).
bool ReadNumber(const std::string& text, double& number) {
    // strtod would skip leading white space itself, so it is refused here; otherwise " 5" would
    // read as 5.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    number = std::strtod(text.c_str(), &end);
    // The whole text must be consumed, so "2.5s" stops at "s" and fails. isfinite refuses the
    // "inf" and "nan" that strtod accepts, and the FLT_MAX bound refuses "1e300", which is finite
    // as a double but not as a float.
    return end != text.c_str() && *end == 0 && std::isfinite(number) && std::fabs(number) <= FLT_MAX;
}

bool ReadWhole(const std::string& text, double& number) {
    // Only a digit or a sign may start the text, because strtoll would otherwise skip white space;
    // "+7" and "-7" pass this test.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' || text[0] == '+'))
        return false;
    char* end = nullptr;
    // errno is cleared so that a stale value cannot fail the check below; strtoll sets ERANGE on
    // overflow, for example on twenty nines.
    errno = 0;
    const long long whole = std::strtoll(text.c_str(), &end, 10);
    // The number is held as a double like every other number, so the same InRange and the same
    // double bounds serve both types.
    number = static_cast<double>(whole);
    return end != text.c_str() && *end == 0 && errno == 0;
}

bool InRange(const ValueRule& rule, double number) {
    // The high end is always inclusive and the low end is exclusive only with aboveLow: with low 0
    // and aboveLow, 0 is refused and 0.5 accepted. The bounds default to infinities, so an unset
    // bound never refuses a finite value.
    return (rule.aboveLow ? number > rule.low : number >= rule.low) && number <= rule.high;
}

// "A-B" split at the first separator after the first character (so that a
// negative A is read, to be refused by the range).
bool SplitRange(const std::string& text, std::string& first, std::string& second) {
    // Starting the search at 1 skips a leading sign: "-3-5" splits into "-3" and "5", and "3--5"
    // into "3" and "-5". A text with no separator after its first character, such as "7", is not a
    // range.
    const size_t dash = text.find(kRangeSeparator, 1);
    if (dash == std::string::npos) return false;
    first = text.substr(0, dash);
    second = text.substr(dash + 1);
    return true;
}

// The words of a rule's space-separated list.
std::vector<std::string> Words(const ValueRule& rule) {
    std::vector<std::string> words;
    if (rule.words == nullptr) return words;
    const std::string list = rule.words;
    for (size_t start = 0; start < list.size();) {
        size_t end = list.find(' ', start);
        if (end == std::string::npos) end = list.size();
        // Empty pieces from doubled or trailing spaces are skipped, so "text  json " gives exactly
        // text and json.
        if (end > start) words.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

std::string Format(double number) {
    char text[32];
    // %.15g drops trailing zeros and a bare decimal point, so 4096 prints as "4096" and 0.5 as
    // "0.5".
    std::snprintf(text, sizeof text, "%.15g", number);
    return text;
}

}  // namespace

// value.text is set even when the text is refused. numbers stays empty for a word and for Flag,
// Text, Folder and File values.
bool CommandLine::ReadValue(const ValueRule& rule, const std::string& text, ArgumentValue& value) {
    value.text = text;
    value.numbers.clear();
    double a = 0.0;
    // A word stands for itself; after a word of a whole number's rule may
    // come ":N", a number of the rule's range.
    for (const std::string& word : Words(rule)) {
        if (text == word) return true;
        // Take the word "auto". "auto:8" gives numbers {8}. "auto:" is too short for this test, so
        // it falls through to ReadWhole, which refuses it. "auto:-1" reads -1 and then fails a
        // range that starts at 0.
        if (rule.type == ArgumentType::Whole && text.size() > word.size() + 1 && text.compare(0, word.size(), word) == 0 &&
            text[word.size()] == kWordNumberSeparator) {
            if (!ReadWhole(text.substr(word.size() + 1), a) || !InRange(rule, a)) return false;
            value.numbers = {a};
            return true;
        }
    }
    // A Text value with words must be one of those words. A Whole value with words may also be a
    // plain number, which the switch below reads.
    if (rule.words != nullptr && rule.type == ArgumentType::Text) return false;
    double b = 0.0;
    std::string first;
    std::string second;
    switch (rule.type) {
        case ArgumentType::Flag:
        case ArgumentType::Text:
        case ArgumentType::Folder:
        case ArgumentType::File:
            // These texts are accepted as they are; a File rule's extensions play no part in
            // reading.
            return true;
        case ArgumentType::Number:
            if (!ReadNumber(text, a) || !InRange(rule, a)) return false;
            value.numbers = {a};
            return true;
        case ArgumentType::Whole:
            if (!ReadWhole(text, a) || !InRange(rule, a)) return false;
            value.numbers = {a};
            return true;
        case ArgumentType::Size: {
            const size_t x = text.find(kSizeSeparator);
            if (x == std::string::npos || !ReadWhole(text.substr(0, x), a) || !ReadWhole(text.substr(x + 1), b))
                return false;
            // Only the high end bounds a size, and each side must be at least 1 whatever low says.
            // "64x48" gives {64, 48}; "64x" fails on the empty side, and "8x8x8" fails because
            // "8x8" is not a whole number.
            if (a < 1 || b < 1 || a > rule.high || b > rule.high) return false;
            value.numbers = {a, b};
            return true;
        }
        case ArgumentType::NumberList:
            // Each comma-separated item is read and range-checked in turn: "0,2.5" gives {0, 2.5}.
            // An empty item, as in "1,,2" or after a trailing comma, fails. The loop leaves only
            // through a return.
            for (size_t start = 0;;) {
                const size_t comma = text.find(kListSeparator, start);
                if (!ReadNumber(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), a) ||
                    !InRange(rule, a))
                    return false;
                value.numbers.push_back(a);
                if (comma == std::string::npos) return true;
                start = comma + 1;
            }
        case ArgumentType::NumberRange:
            // A must be strictly below B: "4-8" passes and "4-4" fails.
            if (!SplitRange(text, first, second) || !ReadNumber(first, a) || !ReadNumber(second, b) ||
                !InRange(rule, a) || !InRange(rule, b) || !(a < b))
                return false;
            value.numbers = {a, b};
            return true;
        case ArgumentType::WholeRange:
            // Unlike NumberRange, equal ends pass here, so "5-5" is a single frame.
            if (!SplitRange(text, first, second) || !ReadWhole(first, a) || !ReadWhole(second, b) ||
                !InRange(rule, a) || !InRange(rule, b) || a > b)
                return false;
            value.numbers = {a, b};
            return true;
    }
    // Reached only by an ArgumentType value that none of the cases names.
    return false;
}

std::string CommandLine::Expected(const ValueRule& rule) {
    std::vector<std::string> words;
    for (const std::string& word : Words(rule)) {
        words.push_back(word);
        // Each word of a Whole rule is followed by its WORD:N form, so the words "auto" give the
        // list "auto", "auto:N".
        if (rule.type == ArgumentType::Whole) words.push_back(word + kWordNumberSeparator + "N");
    }
    std::string alternatives;
    for (size_t i = 0; i < words.size(); ++i)
        alternatives += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    // A Text rule with words is described by its words alone, for example "text or json".
    if (rule.type == ArgumentType::Text && !words.empty()) return alternatives;
    std::string text = rule.noun != nullptr ? rule.noun : "a value";
    // A numeric rule with words puts the range phrase first, for example "a number of frames from
    // 0 to ..., auto or auto:N".
    if (!words.empty()) return NumberExpected(rule, text) + ", " + alternatives;
    return NumberExpected(rule, text);
}

std::string CommandLine::NumberExpected(const ValueRule& rule, std::string text) {
    // A size ignores low because ReadValue requires at least 1 on each side; with high 64 this
    // gives "from 1x1 to 64x64".
    if (rule.type == ArgumentType::Size) return text + " from 1x1 to " + Format(rule.high) + "x" + Format(rule.high);
    // Lists and ranges get the noun alone, so their nouns have to spell out their own ranges.
    if (rule.type != ArgumentType::Number && rule.type != ArgumentType::Whole) return text;
    const bool low = std::isfinite(rule.low);
    const bool high = std::isfinite(rule.high);
    // An infinite bound is left out of the phrase. Low 0 with aboveLow and no high gives "above
    // 0", low 0 with high 10 gives "from 0 to 10", and low 0 alone gives "from 0 on".
    if (low && rule.aboveLow) {
        text += " above " + Format(rule.low);
        if (high) text += " and up to " + Format(rule.high);
    } else if (low) {
        text += " from " + Format(rule.low) + (high ? " to " + Format(rule.high) : " on");
    } else if (high) {
        text += " up to " + Format(rule.high);
    }
    return text;
}

CommandLine::Outcome CommandLine::Parse(const std::string& command, const std::vector<std::string>& args) {
    // Every call starts from empty state, so one CommandLine can parse several argument lists in
    // turn.
    options.clear();
    operands.clear();
    error.clear();
    bool help = false;
    bool optionsEnded = false;
    std::vector<std::string> operandTexts;
    // The first problem is the one told; the rest of the line is still read
    // for a "--help".
    auto fail = [this](const std::string& problem) {
        if (error.empty()) error = problem;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // After "--", every argument is an operand, "--help" and "-x" included.
        if (optionsEnded || !IsOption(arg)) {
            operandTexts.push_back(arg);
            continue;
        }
        if (arg == kEndOfOptions) {
            optionsEnded = true;
            continue;
        }
        if (AsksForHelp(arg)) {
            help = true;
            continue;
        }
        // "--name=value" is "--name value".
        std::string name = arg;
        std::optional<std::string> joined;
        // Only a long option is split at "=": "--size=64x48" gives name "--size" and value
        // "64x48", and "--graph=" gives an empty value. "-h=1" stays whole and is then looked up
        // as an unknown option.
        if (const size_t equals = arg.find(kValueSeparator); arg.starts_with(kLongPrefix) && equals != std::string::npos) {
            name = arg.substr(0, equals);
            joined = arg.substr(equals + 1);
        }
        const OptionEntry* option = FindOption(command, name);
        if (option == nullptr) {
            // An unknown option consumes no value, so the argument after it is read as an operand.
            fail("unknown option " + name + DidYouMean(ClosestNames(name, OptionNames(command))));
        } else if (option->value.type == ArgumentType::Flag && joined) {
            fail(name + " takes no value");
        } else if (option->value.type != ArgumentType::Flag && !joined && i + 1 == args.size()) {
            fail(name + " needs a value (" + option->argument + ")");
        } else {
            ArgumentValue value;
            if (option->value.type != ArgumentType::Flag) {
                // args[++i] consumes the value so the loop skips it; "--from -1" takes "-1" here,
                // and the range then refuses it.
                const std::string text = joined ? *joined : args[++i];
                if (!ReadValue(option->value, text, value)) fail("not " + Expected(option->value) + ": " + text);
            }
            // A later one wins, so that a script can add to a line it was given.
            std::erase_if(options, [option](const auto& given) { return given.first == option->name; });
            options.emplace_back(option->name, value);
        }
    }
    // Help is decided before the operands are checked, so "render --help" with no FILE still gives
    // Help, and any error recorded so far is left unreported.
    if (help) return Outcome::Help;

    size_t next = 0;
    // ::Operands is the table's free function, not the member Operands() of the same name. Rows
    // are taken in table order, and each reads from where the previous row stopped.
    for (const OperandEntry& rule : ::Operands()) {
        if (command != rule.command) continue;
        // For example, "eval f.lumo" fills FILE and then records "missing NAME"; the loop below
        // reads nothing for that row.
        if (next == operandTexts.size() && rule.required) fail(std::string("missing ") + rule.name);
        // A repeating row takes every remaining operand; a row that does not repeat takes at most
        // one.
        do {
            if (next == operandTexts.size()) break;
            ArgumentValue value;
            if (!ReadValue(rule.value, operandTexts[next], value))
                fail("not " + Expected(rule.value) + ": " + operandTexts[next]);
            operands.push_back(value);
            ++next;
        } while (rule.repeats);
    }
    // Operands that no row took are an error, reported by the first of them.
    if (next < operandTexts.size()) fail("unexpected argument " + operandTexts[next]);
    return error.empty() ? Outcome::Run : Outcome::UsageError;
}

std::vector<std::string> CommandLine::OptionNames(const std::string& command) {
    // "--help" heads the list so that a misspelt "--hlep" can still be matched to it; the other
    // names follow in table order.
    std::vector<std::string> names = {"--help"};
    for (const OptionEntry& option : Options())
        if (TakesOption(option, command)) names.push_back(option.name);
    return names;
}

const ArgumentValue* CommandLine::Find(const char* option) const {
    // The search is linear in the order given. Names in options are unique, because Parse erases
    // an earlier entry before adding a new one.
    for (const auto& [name, value] : options) {
        if (name == option) return &value;
    }
    return nullptr;
}

std::string CommandLine::Text(const char* option, const std::string& fallback) const {
    const ArgumentValue* value = Find(option);
    return value != nullptr ? value->text : fallback;
}

double CommandLine::Number(const char* option, double fallback) const {
    const ArgumentValue* value = Find(option);
    // An option given as a word, such as "--preroll auto", has no numbers, so the fallback is
    // returned even though Has is true.
    return value != nullptr && !value->numbers.empty() ? value->numbers[0] : fallback;
}

const ArgumentValue& CommandLine::Value(const char* option) const {
    // The static empty value lets a caller take a reference without a null check. References into
    // options last only until the next Parse.
    static const ArgumentValue kNone;
    const ArgumentValue* value = Find(option);
    return value != nullptr ? *value : kNone;
}

const std::vector<double>& CommandLine::Numbers(const char* option) const {
    static const std::vector<double> kNone;
    const ArgumentValue* value = Find(option);
    return value != nullptr ? value->numbers : kNone;
}

std::string CommandLine::Operand(size_t index) const {
    // The index counts the operands as read, in order, not the raw arguments.
    return index < operands.size() ? operands[index].text : std::string();
}
