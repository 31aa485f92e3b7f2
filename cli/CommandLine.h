// The parser every `lumo` command reads its arguments with. It knows nothing
// of any one command: what a command takes comes from the table in
// cli/CommandTable.cpp (its options, each with its argument, the type and
// range of its value, and its help; its operands). One set of rules holds
// for all of them:
//
//   - an argument that starts with "-" (and is not a negative number or "-"
//     alone) is an option; one the command does not take is a usage error;
//   - an option the command does not take is a usage error, with the
//     nearest of its options ("did you mean");
//   - an option that takes a value takes the next argument, whatever it is,
//     or the text after "=" in "--name=value"; a usage error when there is
//     none or it is not of the option's type (a number that is not finite,
//     a size or a number out of range, a word not among its words);
//   - of an option given twice, the later one holds;
//   - "--" ends the options: what follows is operands;
//   - "--help" and "-h" ask for the command's help, wherever they stand as
//     an option (not as an option's value, nor after "--"), whatever else
//     is wrong with the line.
//
// What a command checks beyond that (options that exclude each other) it
// checks itself, after the parse; a value on its own is the table's.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

// How an option's value or an operand is read.
enum class ArgumentType {
    Flag,         // no value
    Text,         // any text
    Folder,       // a folder's path
    File,         // a file's path (ValueRule::extensions says which, for completion)
    Number,       // a finite number (one a float holds), within the range
    Whole,        // a whole number within the range
    Size,         // "WxH", both sides whole numbers from 1 to the range's high end
    NumberList,   // "T,T,...": finite numbers, at least one
    NumberRange,  // "A-B": finite numbers within the range, A before B
    WholeRange,   // "A-B": whole numbers within the range, A not after B
};

struct ValueRule {
    ArgumentType type = ArgumentType::Flag;
    // What the value is, for the usage error "lumo: not NOUN RANGE: VALUE"
    // ("a frame rate", "a range of frames A-B (from 0, A not after B)").
    const char* noun = nullptr;
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
    bool aboveLow = false;  // the low end itself is out of range
    // A file's extensions, "mp4" or "svg|png|dot|gv"; nullptr: any file.
    const char* extensions = nullptr;
    // The words a value may be, separated by spaces, which the completion
    // offers: a Text value with words is one of them ("text json"); a Whole
    // value may also be one of them, or WORD:N with N in the range ("auto",
    // "auto:8"). nullptr: none.
    const char* words = nullptr;
};

struct OptionEntry {
    const char* name;      // "--size"
    const char* argument;  // "WxH" in the help; nullptr for a flag
    ValueRule value;
    const char* help;      // one paragraph, wrapped by whoever prints it
    const char* commands;  // the commands that take it, separated by spaces
};

struct OperandEntry {
    const char* command;
    const char* name;  // "FILE"
    ValueRule value;
    bool required = true;
    bool repeats = false;  // takes every operand from here on
};

// One argument as the parser read it: its text and, for the numeric types,
// its numbers (a Size's width and height, a range's two ends, a list's items).
struct ArgumentValue {
    std::string text;
    std::vector<double> numbers;
};

class CommandLine {
public:
    enum class Outcome { Run, Help, UsageError };

    // Reads `args` (the arguments after the command's name) for `command`.
    // On a usage error, Error() says what was wrong.
    Outcome Parse(const std::string& command, const std::vector<std::string>& args);

    const std::string& Error() const { return error; }

    bool Has(const char* option) const { return Find(option) != nullptr; }
    // The value of an option, or `fallback` when it was not given.
    std::string Text(const char* option, const std::string& fallback = std::string()) const;
    double Number(const char* option, double fallback) const;
    // An option's value as read (empty when it was not given).
    const ArgumentValue& Value(const char* option) const;
    // The numbers of an option's value (empty when it was not given).
    const std::vector<double>& Numbers(const char* option) const;

    const std::vector<ArgumentValue>& Operands() const { return operands; }
    // The text of operand `index`, or "" when there are not that many.
    std::string Operand(size_t index) const;

    // Whether `text` reads as a value of `rule`; its numbers go to `value`.
    static bool ReadValue(const ValueRule& rule, const std::string& text, ArgumentValue& value);
    // "a size from 1x1 to 4096x4096", "a frame rate above 0 and up to 1000".
    static std::string Expected(const ValueRule& rule);
    // The options `command` takes, by name, "--help" among them.
    static std::vector<std::string> OptionNames(const std::string& command);

private:
    static std::string NumberExpected(const ValueRule& rule, std::string text);
    const ArgumentValue* Find(const char* option) const;

    std::vector<std::pair<std::string, ArgumentValue>> options;
    std::vector<ArgumentValue> operands;
    std::string error;
};
