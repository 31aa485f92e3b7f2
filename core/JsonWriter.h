// The one way lumo writes JSON (findings, the command table, the reference,
// a session's events, a profile's trace): RapidJSON's writer behind a small
// interface, so that every value written parses. Strings are written as
// valid UTF-8 whatever bytes they hold: a byte that is not part of a UTF-8
// sequence becomes U+FFFD. Numbers that are not finite are written as null.
//
//   JsonWriter json;
//   json.BeginObject().Key("frames").Int(12).Key("errors").Int(0).EndObject();
//   std::puts(json.Text().c_str());   // {"frames":12,"errors":0}
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class JsonWriter {
public:
    enum class Layout {
        kCompact,  // on one line
        kIndented, // members and items on lines of their own, indented by two
    };

    explicit JsonWriter(Layout layout = Layout::kCompact);
    ~JsonWriter();
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    JsonWriter& Key(std::string_view name);

    JsonWriter& String(std::string_view text);
    // A string, or null when `text` is null.
    JsonWriter& String(const char* text);
    // A string, or null when it is empty.
    JsonWriter& StringOrNull(std::string_view text);
    JsonWriter& Int(int64_t number);
    // A whole number, or null when it is 0 or less (a line or column unknown).
    JsonWriter& PositiveOrNull(int64_t number);
    // The shortest text that reads back as `number`; `decimals` caps the
    // digits after the point.
    JsonWriter& Number(double number, std::optional<int> decimals = std::nullopt);
    // The shortest text that reads back as the float `number`.
    JsonWriter& Float(float number);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();

    // Whether the value written so far is whole (every object and array closed).
    bool Complete() const;
    // The text written so far.
    std::string Text() const;
    // Empties the writer for a new value.
    void Reset();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
