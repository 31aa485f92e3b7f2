// One line of a control channel (`lumo studio --control FILE`): a JSON
// object naming a command in "cmd", with its members. Reading JSON is the
// loader's; what the members mean is the studio's.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "loader/DocumentEditor.h"

struct ControlLine {
    std::string cmd;
    // The members by kind; "value" also as a document value.
    std::map<std::string, double> numbers;
    std::map<std::string, std::string> strings;
    std::set<std::string> nulls;
    bool hasValue = false;
    DocumentValue value;

    bool HasNumber(const std::string& name) const { return numbers.count(name) != 0; }
};

// Reads `text`; false, with why in `error`, when it is not a JSON object
// with a string "cmd", or has a member of a kind no command takes (an
// object, an array but "value" as 2 to 4 numbers).
bool ParseControlLine(std::string_view text, ControlLine& line, std::string& error);
