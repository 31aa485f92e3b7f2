/*
 * Parses one text line as a JSON object with RapidJSON and sorts its top-level members by kind
 * into the numbers, strings and nulls of a ControlLine, also converting "value" into a
 * DocumentValue. It returns false, with the reason in error, for a line that is not an object, has
 * a member of another kind, or lacks a string "cmd".
 */
#include "loader/ControlLine.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <string>

bool ParseControlLine(std::string_view text, ControlLine& line, std::string& error) {
    // The line is reset first, so a refused line leaves behind no members of an earlier one.
    line = ControlLine();
    rapidjson::Document json;
    // Iterative: a line nested deep cannot exhaust the stack.
    json.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (json.HasParseError()) {
        error = std::string("not JSON: ") + rapidjson::GetParseError_En(json.GetParseError()) + " at character " +
                std::to_string(json.GetErrorOffset() + 1);
        return false;
    }
    if (!json.IsObject()) {
        error = "not a JSON object";
        return false;
    }
    // Read through a const view: its iterators compare without ambiguity.
    const rapidjson::Value& object = json;
    for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member) {
        // The name is built with its length, so a name holding a zero byte is kept whole; a later
        // member with the same name replaces an earlier one in numbers or strings.
        const std::string name(member->name.GetString(), member->name.GetStringLength());
        const rapidjson::Value& value = member->value;
        if (name == "value") {
            line.hasValue = true;
            if (value.IsNumber()) {
                line.value = DocumentValue::Number(value.GetDouble());
            } else if (value.IsBool()) {
                line.value = DocumentValue::Bool(value.GetBool());
            } else if (value.IsString()) {
                line.value = DocumentValue::String(std::string(value.GetString(), value.GetStringLength()));
            } else if (value.IsArray() && value.Size() >= 2 && value.Size() <= 4) {
                double numbers[4] = {};
                for (rapidjson::SizeType i = 0; i < value.Size(); ++i) {
                    if (!value[i].IsNumber()) {
                        error = "\"value\": an array of 2 to 4 numbers holds something else";
                        return false;
                    }
                    numbers[i] = value[i].GetDouble();
                }
                line.value = DocumentValue::Vector(numbers, static_cast<int>(value.Size()));
            } else {
                error = "\"value\" is not a number, an array of 2 to 4 numbers, a string or a bool";
                return false;
            }
            // A numeric "value" is also stored in numbers, so HasNumber("value") finds it; other
            // kinds of "value" stay only in line.value.
            if (value.IsNumber()) line.numbers[name] = value.GetDouble();
        } else if (value.IsNumber()) {
            line.numbers[name] = value.GetDouble();
        } else if (value.IsString()) {
            line.strings[name] = std::string(value.GetString(), value.GetStringLength());
        } else if (value.IsNull()) {
            line.nulls.insert(name);
        } else {
            error = "member \"" + name + "\" is not a number, a string or null";
            return false;
        }
    }
    // A "cmd" that is a number or null lands in numbers or nulls and still counts as missing here.
    const auto cmd = line.strings.find("cmd");
    if (cmd == line.strings.end()) {
        error = "no \"cmd\" naming the command";
        return false;
    }
    line.cmd = cmd->second;
    return true;
}
